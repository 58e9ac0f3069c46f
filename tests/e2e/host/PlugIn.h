// The suite's plug-in DLL, ArduneExitHelper.dll: it links the library through its import library
// and tears it down from its own DllMain.
#pragma once

#include <windows.h>

namespace e2e {

// Loads the plug-in and has it initialise the library, each step a check; null when the plug-in
// could not be loaded.
HMODULE LoadPlugInAndInitialise();

}  // namespace e2e
