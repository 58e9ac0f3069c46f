#include "sync/RunningCalls.h"

#include "sync/Pause.h"

namespace ardune {

CallsInFlight& RunningCalls::Calls() noexcept {
    static CallsInFlight calls;
    return calls;
}

void RunningCalls::WaitUntilNone() noexcept {
    while (Calls().Running() != 0) {
        PauseBeforeLookingAgain();
    }
}

void RunningCalls::WaitForEarlierCalls() noexcept {
    Calls().WaitForEarlierCalls(PauseBeforeLookingAgain);
}

}  // namespace ardune
