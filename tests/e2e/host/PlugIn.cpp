/*
 * Loads a DLL by name and calls its initialiser through the export table.
 */
#include "PlugIn.h"

#include "Check.h"

namespace e2e {

HMODULE LoadPlugInAndInitialise() {
    using PlugInInit = int (*)();
    const HMODULE plugIn = LoadLibraryW(L"ArduneExitHelper.dll");
    if (!Check(plugIn != nullptr, "LoadLibrary of the plug-in DLL")) {
        return nullptr;
    }
    const auto init = reinterpret_cast<PlugInInit>(
        reinterpret_cast<void*>(GetProcAddress(plugIn, "ExitHelper_Init")));
    // A failed initialisation still returns the module, leaving its unloading to the caller.
    Check(init != nullptr && init() == 1, "the plug-in initialises the library");
    return plugIn;
}

}  // namespace e2e
