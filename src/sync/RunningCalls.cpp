/*
 * Polls the module's one shared count of running calls until none, or none of the earlier phase,
 * is left or the deadline passes.
 */
#include "sync/RunningCalls.h"

#include "sync/Pause.h"

namespace ardune {

CallsInFlight& RunningCalls::Calls() noexcept {
    static CallsInFlight calls;
    return calls;
}

void RunningCalls::WaitUntilNone() noexcept {
    WaitUntilNone(Deadline::Never());
}

bool RunningCalls::WaitUntilNone(const Deadline& deadline) noexcept {
    while (Calls().Running() != 0) {
        // Asked only after a non-zero count, so an empty count answers true even past the
        // deadline.
        if (!deadline.PauseBeforeLookingAgain()) {
            return false;
        }
    }
    return true;
}

bool RunningCalls::WaitForEarlierCalls(const Deadline& deadline) noexcept {
    return Calls().WaitForEarlierCallsWhile(
        [&deadline] { return deadline.PauseBeforeLookingAgain(); });
}

}  // namespace ardune
