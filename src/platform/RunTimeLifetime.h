// What the statically linked C++ run time of the DLL keeps for one load of the module, given back
// when the module is unloaded, so that a host that loads and unloads the library over and over
// uses up nothing. Called by the module entry point only.
#pragma once

namespace ardune::platform {

// A thread of the process is ending: what the run time keeps for that thread goes with it.
void EndRunTimeThread() noexcept;

// The module is being unloaded by FreeLibrary (not at process exit): gives back the run time's
// thread-local slots and its emergency exception memory.
void ReleaseRunTimeForUnload() noexcept;

}  // namespace ardune::platform
