// A host DLL as plug-ins are written: it links the library (through its import library, so the
// loader ends it before the library) and tears the library down from its own DllMain, when it is
// unloaded and when the process exits. Once Ardune_DeInit has returned at the exit, it signals
// the event named ArduneExitHelper.<process id>, which the process that started this one made;
// when it is unloaded, it signals ArduneExitHelper.Unloading.<process id>, if the host made it,
// just before Ardune_DeInit, inside the loader's lock.
#include <windows.h>

#include "Ardune.h"

extern "C" __declspec(dllexport) int ExitHelper_Init() {
    return Ardune_Init();
}

namespace {

// Signals the event named `prefix` and this process's id, when there is one.
void SignalNamed(const wchar_t* prefix) {
    wchar_t name[64];
    wsprintfW(name, L"%s%lu", prefix, GetCurrentProcessId());
    const HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (event != nullptr) {
        SetEvent(event);
        CloseHandle(event);
    }
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason != DLL_PROCESS_DETACH) {
        return TRUE;
    }
    if (reserved == nullptr) {
        SignalNamed(L"ArduneExitHelper.Unloading.");
    }
    Ardune_DeInit();
    if (reserved != nullptr) {
        SignalNamed(L"ArduneExitHelper.");
    }
    return TRUE;
}
