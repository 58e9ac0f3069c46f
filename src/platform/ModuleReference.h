// The library's reference on its own module, and whether the process is exiting.
//
// The platform calls the library's callback objects on threads of its own, and a host may unload
// the library by FreeLibrary while it could still do so: without a teardown, or after a teardown
// that had to leave a callback object registered. The library's code must stay mapped for those
// calls, so it holds a reference on its own module from a successful initialisation until a
// teardown has drained every call, and for good once a callback object had to be left alive.
#pragma once

namespace ardune::platform {

// Takes the library's reference on its own module, unless it already holds one.
void HoldOwnModule() noexcept;

// Gives that reference back, unless it is kept for good: at once, so that the host's FreeLibrary
// unloads the library. Inside a host DLL's DllMain, where FreeLibrary must not be called, the
// module is let go of afterwards instead, off the caller's stack; a host that unloads the library
// next finds it unloaded a moment later.
void ReleaseOwnModule() noexcept;

// A callback object had to be left registered with the platform: the module stays loaded until
// the process ends, whatever the host does.
void KeepOwnModuleForGood() noexcept;

// The process is exiting (ExitProcess, or the end of main): every other thread has been ended,
// wherever it was, and the locks it held stay held.
bool ProcessIsExiting() noexcept;

}  // namespace ardune::platform
