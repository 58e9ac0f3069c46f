// A host DLL as plug-ins are written: it links the library (through its import library, so the
// loader ends it before the library) and tears the library down from its own DllMain, when it is
// unloaded and when the process exits. Once Ardune_DeInit has returned at the exit, it signals
// the event named ArduneExitHelper.<process id>, which the process that started this one made.
#include <windows.h>

#include "Ardune.h"

extern "C" __declspec(dllexport) int ExitHelper_Init() {
    return Ardune_Init();
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason != DLL_PROCESS_DETACH) {
        return TRUE;
    }
    Ardune_DeInit();
    if (reserved != nullptr) {
        wchar_t name[64];
        wsprintfW(name, L"ArduneExitHelper.%lu", GetCurrentProcessId());
        const HANDLE returned = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
        if (returned != nullptr) {
            SetEvent(returned);
            CloseHandle(returned);
        }
    }
    return TRUE;
}
