// The module entry point. Every load and unload goes on; what it does besides is give back, when
// the module is unloaded, what the statically linked run time kept for that load. It makes no COM
// call: the loader's lock forbids those here, and the host tears the library down with
// Ardune_DeInit. While the library is initialised it holds a reference on its own module
// (platform/ModuleReference.h), so this runs only once the platform can no longer call in.
#include "platform/Platform.h"
#include "platform/RunTimeLifetime.h"
#include "platform/ThreadResult.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_THREAD_DETACH) {
        ardune::platform::EndRunTimeThread();
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary. At process exit (reserved set) the process gives everything
        // back itself, and the threads that the run time's values belong to have been ended.
        ardune::platform::ReleaseThreadResults();
        ardune::platform::ReleaseRunTimeForUnload();
    }
    return TRUE;
}
