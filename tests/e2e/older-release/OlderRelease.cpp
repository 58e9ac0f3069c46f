// A stand-in for an Ardune.dll older than the examples were written for: every export of the
// header, by the library's own .def, and none of them working but Ardune_GetVersion, which
// answers 0.1.9. (An older DLL lacked the functions of every device by its id and of every
// application; here they answer 0, as the rest do, for the .def names them all.) An example that
// asks for its version refuses it before anything else; one that did not ask would go on and fail
// for another reason, which its test tells apart.
#include "Ardune.h"

namespace {

constexpr int kOlderVersion = 0x000109;
// What every other export answers: nothing works, as in a library that could not start.
constexpr int kRefused = 0;

}  // namespace

extern "C" {

int ARDUNE_CALL Ardune_Init(void) {
    return kRefused;
}
int ARDUNE_CALL Ardune_InitEx(void*, unsigned int, unsigned int) {
    return kRefused;
}
void ARDUNE_CALL Ardune_DeInit(void) {}
int ARDUNE_CALL Ardune_GetMute(int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_SetMute(int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetVolumeLevel(unsigned int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_SetVolumeLevel(unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_VolumeLevelStepUp(void) {
    return kRefused;
}
int ARDUNE_CALL Ardune_VolumeLevelStepDown(void) {
    return kRefused;
}
int ARDUNE_CALL Ardune_Register(void*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_Unregister(void*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_OnDefaultDeviceChanged(void) {
    return kRefused;
}
int ARDUNE_CALL Ardune_DeviceChanged(void) {
    return 1;
}
int ARDUNE_CALL Ardune_OnDeviceRemoved(void) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetMicrophoneMute(int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_SetMicrophoneMute(int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetMicrophoneVolumeLevel(unsigned int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_SetMicrophoneVolumeLevel(unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_RegisterMicrophone(void*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_UnregisterMicrophone(void*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetDeviceName(int, ARDUNE_WCHAR*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetLastResult(void) {
    return ARDUNE_E_NOT_INITIALISED;
}
int ARDUNE_CALL Ardune_GetVersion(void) {
    return kOlderVersion;
}
int ARDUNE_CALL Ardune_GetDefaultDeviceId(int, ARDUNE_WCHAR*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetDeviceMute(const ARDUNE_WCHAR*, int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetDeviceNameById(const ARDUNE_WCHAR*, ARDUNE_WCHAR*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetDeviceVolumeLevel(const ARDUNE_WCHAR*, unsigned int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_ListDevices(int, ARDUNE_WCHAR*, unsigned int, unsigned int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_RegisterDevice(const ARDUNE_WCHAR*, void*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_RegisterDeviceChanges(void*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_SetDeviceMute(const ARDUNE_WCHAR*, int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_SetDeviceVolumeLevel(const ARDUNE_WCHAR*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_UnregisterDevice(const ARDUNE_WCHAR*, void*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_UnregisterDeviceChanges(void*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetApplicationMute(unsigned int, int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetApplicationName(unsigned int, ARDUNE_WCHAR*, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_GetApplicationVolumeLevel(unsigned int, unsigned int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_ListApplications(unsigned int*, unsigned int, unsigned int*) {
    return kRefused;
}
int ARDUNE_CALL Ardune_RegisterApplications(void*, unsigned int, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_SetApplicationMute(unsigned int, int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_SetApplicationVolumeLevel(unsigned int, unsigned int) {
    return kRefused;
}
int ARDUNE_CALL Ardune_UnregisterApplications(void*, unsigned int, unsigned int) {
    return kRefused;
}
}
