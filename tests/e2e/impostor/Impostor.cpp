// A DLL with the library's export names built wrong on purpose: every function that takes
// arguments is stdcall, so it removes them itself, and two ordinals are swapped in each group of
// exports (3 and 4 of the first fourteen, 21 and 22 of the nine added next, 25 and 27 of the
// eleven of every device, 37 and 40 of the eight of every application). The end-to-end host's
// self-check loads it to show that its checks catch both faults.
#define WRONG __stdcall

extern "C" {
void __cdecl Ardune_DeInit() {}
int __cdecl Ardune_DeviceChanged() {
    return 1;
}
int WRONG Ardune_GetMute(int*) {
    return 0;
}
int WRONG Ardune_GetVolumeLevel(unsigned int*) {
    return 0;
}
int __cdecl Ardune_Init() {
    return 0;
}
int WRONG Ardune_InitEx(void*, unsigned int, unsigned int) {
    return 0;
}
int __cdecl Ardune_OnDefaultDeviceChanged() {
    return 0;
}
int __cdecl Ardune_OnDeviceRemoved() {
    return 0;
}
int WRONG Ardune_Register(void*, unsigned int) {
    return 0;
}
int WRONG Ardune_SetMute(int) {
    return 0;
}
int WRONG Ardune_SetVolumeLevel(unsigned int) {
    return 0;
}
int WRONG Ardune_Unregister(void*, unsigned int) {
    return 0;
}
int __cdecl Ardune_VolumeLevelStepDown() {
    return 0;
}
int __cdecl Ardune_VolumeLevelStepUp() {
    return 0;
}
int WRONG Ardune_GetDeviceName(int, wchar_t*, unsigned int) {
    return 0;
}
int __cdecl Ardune_GetLastResult() {
    return 0;
}
int WRONG Ardune_GetMicrophoneMute(int*) {
    return 0;
}
int WRONG Ardune_GetMicrophoneVolumeLevel(unsigned int*) {
    return 0;
}
int __cdecl Ardune_GetVersion() {
    return 0;
}
int WRONG Ardune_RegisterMicrophone(void*, unsigned int) {
    return 0;
}
int WRONG Ardune_SetMicrophoneMute(int) {
    return 0;
}
int WRONG Ardune_SetMicrophoneVolumeLevel(unsigned int) {
    return 0;
}
int WRONG Ardune_UnregisterMicrophone(void*, unsigned int) {
    return 0;
}
int WRONG Ardune_GetDefaultDeviceId(int, wchar_t*, unsigned int) {
    return 0;
}
int WRONG Ardune_GetDeviceMute(const wchar_t*, int*) {
    return 0;
}
int WRONG Ardune_GetDeviceNameById(const wchar_t*, wchar_t*, unsigned int) {
    return 0;
}
int WRONG Ardune_GetDeviceVolumeLevel(const wchar_t*, unsigned int*) {
    return 0;
}
int WRONG Ardune_ListDevices(int, wchar_t*, unsigned int, unsigned int*) {
    return 0;
}
int WRONG Ardune_RegisterDevice(const wchar_t*, void*, unsigned int) {
    return 0;
}
int WRONG Ardune_RegisterDeviceChanges(void*, unsigned int) {
    return 0;
}
int WRONG Ardune_SetDeviceMute(const wchar_t*, int) {
    return 0;
}
int WRONG Ardune_SetDeviceVolumeLevel(const wchar_t*, unsigned int) {
    return 0;
}
int WRONG Ardune_UnregisterDevice(const wchar_t*, void*, unsigned int) {
    return 0;
}
int WRONG Ardune_UnregisterDeviceChanges(void*, unsigned int) {
    return 0;
}
int WRONG Ardune_GetApplicationMute(unsigned int, int*) {
    return 0;
}
int WRONG Ardune_GetApplicationName(unsigned int, wchar_t*, unsigned int) {
    return 0;
}
int WRONG Ardune_GetApplicationVolumeLevel(unsigned int, unsigned int*) {
    return 0;
}
int WRONG Ardune_ListApplications(unsigned int*, unsigned int, unsigned int*) {
    return 0;
}
int WRONG Ardune_RegisterApplications(void*, unsigned int, unsigned int) {
    return 0;
}
int WRONG Ardune_SetApplicationMute(unsigned int, int) {
    return 0;
}
int WRONG Ardune_SetApplicationVolumeLevel(unsigned int, unsigned int) {
    return 0;
}
int WRONG Ardune_UnregisterApplications(void*, unsigned int, unsigned int) {
    return 0;
}
}
