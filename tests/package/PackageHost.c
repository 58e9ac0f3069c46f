/* A console host linked against an installed package: it calls the exports whose answers do not
 * depend on the machine's audio, and exits 0 only when every answer is the documented one. Built
 * twice by the package check: once by a MinGW linker through the CMake package, and once by a
 * Microsoft-style linker against Ardune.lib with no C run time, where the entry point below
 * ends the process itself (the audio system's threads would keep it alive past a return). */
#include "Ardune.h"

int PackageHostMain(void);

int PackageHostMain(void) {
    unsigned int level = 1234u;
    int failures = 0;
    failures += Ardune_DeviceChanged() != 1;
    failures += Ardune_OnDeviceRemoved() != 0;
    failures += Ardune_GetVolumeLevel(&level) != 0 || level != 1234u;
    failures += Ardune_Init() != 1;
    failures += Ardune_OnDeviceRemoved() != 1;
    failures += Ardune_GetVolumeLevel((unsigned int*)0) != 0;
    Ardune_DeInit();
    failures += Ardune_OnDeviceRemoved() != 0;
    return failures;
}

#ifdef ARDUNE_NO_C_RUN_TIME
__declspec(dllimport) void __stdcall ExitProcess(unsigned int exitCode);
void PackageHostEntry(void);

void PackageHostEntry(void) {
    ExitProcess((unsigned int)PackageHostMain());
}
#else
int main(void) {
    return PackageHostMain();
}
#endif
