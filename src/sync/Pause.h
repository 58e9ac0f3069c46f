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

}  // namespace ardune
