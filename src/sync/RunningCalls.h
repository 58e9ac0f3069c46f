// RunningCalls: the platform's calls running in the library's callback objects right now, across
// the whole module: every method of every callback object counts, the IUnknown ones included. The
// teardown waits for them before it gives back what those calls use, and the module is given back
// only once none is running (ModuleLifetime), so that a host that unloads the library never
// unloads code that a platform thread is still executing, even where unregistering does not wait.
#pragma once

#include "sync/CallsInFlight.h"
#include "sync/Pause.h"

namespace ardune {

class RunningCalls {
  public:
    // Returns once no call is running. Calls that start meanwhile are waited for too: for when
    // no callback object is left for the platform to call.
    static void WaitUntilNone() noexcept;
    // The same, but only until the deadline: false when a call was still running then.
    static bool WaitUntilNone(const Deadline& deadline) noexcept;
    // Returns once every call that began before it has returned: for when what later calls would
    // reach has been cut off already, while the platform may still be calling. False when one
    // was still running at the deadline.
    static bool WaitForEarlierCalls(const Deadline& deadline) noexcept;

    // Counts the calling method for its scope.
    class Counted {
      public:
        Counted() noexcept : call(Calls()) {}
        Counted(const Counted&) = delete;
        Counted& operator=(const Counted&) = delete;

      private:
        const CallsInFlight::Call call;
    };

  private:
    static CallsInFlight& Calls() noexcept;
};

}  // namespace ardune
