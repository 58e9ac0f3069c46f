// The pause of every polling wait in the library: the teardown's waits for calls to return, and
// the release work's wait for the calls that began before it took its references. What they wait
// for returns quickly (a call through an export, or one of the platform's into a callback
// object), so they look again after a millisecond rather than sleep on an event that every call
// would have to signal.
#pragma once

#include "platform/Platform.h"

namespace ardune {

inline void PauseBeforeLookingAgain() noexcept {
    constexpr DWORD kPollMilliseconds = 1;
    Sleep(kPollMilliseconds);
}

// The end of the time that the teardown gives the calls in flight, in all: a call that needs
// what the teardown's caller holds (the loader's lock, inside a DllMain) would otherwise keep it
// waiting for good.
class Deadline {
  public:
    explicit Deadline(DWORD milliseconds) noexcept : end(GetTickCount64() + milliseconds) {}
    // For an owner that may wait as long as the calls take.
    static Deadline Never() noexcept { return Deadline(Unbounded{}); }

    bool Passed() const noexcept { return GetTickCount64() >= end; }

    // Pauses as PauseBeforeLookingAgain does, for a wait that looks again: false, without a
    // pause, once the deadline has passed.
    bool PauseBeforeLookingAgain() const noexcept {
        if (Passed()) {
            return false;
        }
        ardune::PauseBeforeLookingAgain();
        return true;
    }

  private:
    struct Unbounded {};
    explicit Deadline(Unbounded) noexcept : end(~ULONGLONG{0}) {}

    ULONGLONG end;
};

}  // namespace ardune
