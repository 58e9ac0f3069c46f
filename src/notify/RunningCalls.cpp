#include "notify/RunningCalls.h"

#include "platform/Platform.h"

namespace ardune {

namespace {

// Callbacks return quickly; the teardown looks again this often until they have.
constexpr DWORD kPollMilliseconds = 1;

void Pause() {
    Sleep(kPollMilliseconds);
}

}  // namespace

CallsInFlight& RunningCalls::Calls() noexcept {
    static CallsInFlight calls;
    return calls;
}

void RunningCalls::WaitUntilNone() noexcept {
    while (Calls().Running() != 0) {
        Pause();
    }
}

void RunningCalls::WaitForEarlierCalls() noexcept {
    Calls().WaitForEarlierCalls(Pause);
}

}  // namespace ardune
