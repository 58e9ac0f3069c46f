/* The counterpart of StdcallDeclaration.c: the same pointers, declared cdecl, compile; and every
 * export, old and new, has exactly the type that a host declares for it. */
#include "Ardune.h"

int(__cdecl* const getMute)(int*) = Ardune_GetMute;
int(__cdecl* const getMicrophoneMute)(int*) = Ardune_GetMicrophoneMute;

int(__cdecl* const init)(void) = Ardune_Init;
int(__cdecl* const initEx)(void*, unsigned int, unsigned int) = Ardune_InitEx;
void(__cdecl* const deInit)(void) = Ardune_DeInit;
int(__cdecl* const setMute)(int) = Ardune_SetMute;
int(__cdecl* const getVolumeLevel)(unsigned int*) = Ardune_GetVolumeLevel;
int(__cdecl* const setVolumeLevel)(unsigned int) = Ardune_SetVolumeLevel;
int(__cdecl* const stepUp)(void) = Ardune_VolumeLevelStepUp;
int(__cdecl* const stepDown)(void) = Ardune_VolumeLevelStepDown;
int(__cdecl* const registerWindow)(void*, unsigned int) = Ardune_Register;
int(__cdecl* const unregisterWindow)(void*, unsigned int) = Ardune_Unregister;
int(__cdecl* const deviceChanged)(void) = Ardune_DeviceChanged;
int(__cdecl* const onDefaultDeviceChanged)(void) = Ardune_OnDefaultDeviceChanged;
int(__cdecl* const onDeviceRemoved)(void) = Ardune_OnDeviceRemoved;
int(__cdecl* const setMicrophoneMute)(int) = Ardune_SetMicrophoneMute;
int(__cdecl* const getMicrophoneVolumeLevel)(unsigned int*) = Ardune_GetMicrophoneVolumeLevel;
int(__cdecl* const setMicrophoneVolumeLevel)(unsigned int) = Ardune_SetMicrophoneVolumeLevel;
int(__cdecl* const registerMicrophone)(void*, unsigned int) = Ardune_RegisterMicrophone;
int(__cdecl* const unregisterMicrophone)(void*, unsigned int) = Ardune_UnregisterMicrophone;
/* unsigned short is what a C host on Windows has as WCHAR. */
int(__cdecl* const getDeviceName)(int, unsigned short*, unsigned int) = Ardune_GetDeviceName;
int(__cdecl* const getLastResult)(void) = Ardune_GetLastResult;
int(__cdecl* const getVersion)(void) = Ardune_GetVersion;
