// RunningCalls: how many of the platform's calls are running in the library's callback objects
// right now, across the whole module. The teardown waits for none to be running before it
// returns, so that a host that unloads the library next never unloads code that a platform
// thread is still executing, even where unregistering a callback does not wait for its calls.
#pragma once

#include "platform/Platform.h"

namespace ardune {

class RunningCalls {
  public:
    static void Enter() noexcept;
    static void Leave() noexcept;
    // Returns once no call is running. Calls that start meanwhile are waited for too.
    static void WaitUntilNone() noexcept;
};

}  // namespace ardune
