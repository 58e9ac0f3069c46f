// The module entry point. It lets every load and unload go on and does nothing else: the host
// tears the library down with Ardune_DeInit before it unloads it, and the loader's lock forbids
// the COM calls that a teardown would make here.
#include "platform/Platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
