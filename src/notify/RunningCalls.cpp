#include "notify/RunningCalls.h"

namespace ardune {

namespace {

LONG volatile running = 0;

// Callbacks return quickly; the teardown looks again this often until they have.
constexpr DWORD kPollMilliseconds = 1;

}  // namespace

void RunningCalls::Enter() noexcept {
    InterlockedIncrement(&running);
}

void RunningCalls::Leave() noexcept {
    InterlockedDecrement(&running);
}

void RunningCalls::WaitUntilNone() noexcept {
    // Read with an interlocked no-op, so that the read is ordered like the changes.
    while (InterlockedCompareExchange(&running, 0, 0) != 0) {
        Sleep(kPollMilliseconds);
    }
}

}  // namespace ardune
