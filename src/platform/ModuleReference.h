// The library's references on its own module, and whether the process is exiting.
//
// These are the platform's half of ModuleLifetime (sync/ModuleLifetime.h), which decides when a
// reference is taken and when it goes back: while the library is initialised, and while any of
// its callback objects lives, since the platform may call one, or give back its last reference on
// one, after a teardown and the host's FreeLibrary.
#pragma once

namespace ardune::platform {

// Takes one reference on the library's own module: false when none could be taken.
bool TakeOwnModule() noexcept;

// Gives one such reference back with FreeLibrary, on the calling thread. Only for callers whose
// own code cannot be unmapped by it: a host thread that came in through an export, whose host
// holds a reference of its own, or pool work, which holds one of its own (platform/ThreadPool.h).
void GiveBackOwnModule() noexcept;

// The process is exiting (ExitProcess, or the end of main): every other thread has been ended,
// wherever it was, and the locks it held stay held.
bool ProcessIsExiting() noexcept;

}  // namespace ardune::platform
