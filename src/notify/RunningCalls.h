// RunningCalls: how many of the platform's calls are running in the library's callback objects
// right now, across the whole module: every method of every callback object counts, the IUnknown
// ones included. The teardown waits for none to be running before it gives back what those calls
// use, and again before it returns, so that a host that unloads the library next never unloads
// code that a platform thread is still executing, even where unregistering does not wait.
#pragma once

#include "platform/Platform.h"

namespace ardune {

class RunningCalls {
  public:
    static void Enter() noexcept;
    static void Leave() noexcept;
    // Returns once no call is running. Calls that start meanwhile are waited for too.
    static void WaitUntilNone() noexcept;

    // Counts the calling method for its whole scope.
    class Counted {
      public:
        Counted() noexcept { Enter(); }
        ~Counted() { Leave(); }
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;
    };
};

}  // namespace ardune
