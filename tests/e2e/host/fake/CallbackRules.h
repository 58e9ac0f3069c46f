// The platform's rules for what a client may do inside the calls that it receives, which the fake
// checks as the DLL runs. A report of the fake's that calls into the DLL marks its thread for the
// length of the call; the platform forbids, and the fake records as a breach:
// - registering or unregistering session notifications of either kind (a session manager's
//   IAudioSessionNotification, a session control's IAudioSessionEvents) inside a session callback,
//   where the platform holds the lock that those calls need;
// - the last Release of a session object (a session manager, a session enumerator, a session
//   control) inside any callback of the platform's.
// A breach is recorded rather than failed at once, so that a scenario that makes one on purpose can
// take it back; FakeAudio fails the scenario on every breach that is left.
#pragma once

#include <string>
#include <vector>

namespace e2e {

enum class CallbackKind { Device, Volume, Session };

// Marks the calling thread as inside a callback of that kind until it is destroyed.
class InsideCallback {
  public:
    explicit InsideCallback(CallbackKind kind);
    ~InsideCallback();
    InsideCallback(const InsideCallback&) = delete;
    InsideCallback& operator=(const InsideCallback&) = delete;

  private:
    const CallbackKind kind;
};

bool InsideAnyCallback();
bool InsideSessionCallback();

void RecordBreach(const std::string& what);
// The breaches recorded so far, which are forgotten.
std::vector<std::string> TakeBreaches();

}  // namespace e2e
