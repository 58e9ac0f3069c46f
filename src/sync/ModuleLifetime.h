// ModuleLifetime: what keeps the library's code mapped. The platform calls the library's callback
// objects on threads of its own, may still hold one after the library let it go, and may give
// back its last reference on it late: after a teardown, and after the host's FreeLibrary. So, as
// a COM server keeps its DLL loaded while any of its objects lives, the library holds a reference
// on its own module while it is initialised and while any of its callback objects lives, and
// gives it back only once neither is left:
//
// - when the teardown lets go last, it gives the reference back at once, with FreeLibrary: it
//   runs inside an export, so the host holds a reference of its own and the code stays mapped
//   until the host's FreeLibrary (inside a DllMain as well; see docs/threading.md);
// - when the last callback object goes last, in its final Release, whose code is still on the
//   platform's stack, it hands the reference to work on a thread of the pool, which gives it back
//   once no platform call is running in the library and the pool lets go of its own reference
//   (platform/ThreadPool.h) once no code of the library is on that thread's stack;
// - when that work cannot be submitted, or a wait ran out, the module stays loaded for good,
//   which is always safe.
#pragma once

#include "sync/Pause.h"

namespace ardune {

class ModuleLifetime {
  public:
    // A successful initialisation begins: before its first callback object is made. Every call
    // is matched by one of LetGoAfterTeardown.
    static void HoldWhileInitialised() noexcept;

    // The teardown, or an initialisation that failed, lets go: the reference goes back at once
    // when no callback object lives and no platform call is running in the library, within the
    // teardown's deadline; else it goes with the last object, or (the deadline passed) never.
    static void LetGoAfterTeardown(const Deadline& deadline) noexcept;

    // Something the platform may still call was left to it: the module stays loaded until the
    // process ends, whatever the host does.
    static void KeepForGood() noexcept;

    // Counts one callback object for its whole life, from its construction to its destruction.
    class LiveObject {
      public:
        LiveObject() noexcept;
        ~LiveObject();
        LiveObject(const LiveObject&) = delete;
        LiveObject& operator=(const LiveObject&) = delete;
    };

  private:
    static void Keep() noexcept;
    // For a caller that was to give a reference back and cannot: it stays, for good.
    static void KeepHeldReferenceForGood() noexcept;
    static void HandToThreadPool() noexcept;
    static void GiveBackFromThreadPool(void* unused) noexcept;
};

}  // namespace ardune
