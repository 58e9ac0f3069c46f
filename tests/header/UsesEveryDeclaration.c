/* A host's use of the header: every declaration called with the types a host has at hand. It
 * must compile without a warning in every C and C++ standard the script asks for; it is compiled,
 * never linked. */
#include "Ardune.h"

int UseEveryDeclaration(void* window);

/* Every bit of the message identifier, as an unsigned int: a host passes it where a UINT goes. */
typedef char
    AllMessagesIsEveryBit[(ARDUNE_ALL_MESSAGES == 0xFFFFFFFFu && ARDUNE_ALL_MESSAGES > 0) ? 1 : -1];

/* The name's buffer: a UTF-16 code unit wide on Windows, in C (unsigned short) and in C++
 * (wchar_t) alike. */
typedef char DeviceNameCapacityIsEnough[(ARDUNE_DEVICE_NAME_CAPACITY >= 256u) ? 1 : -1];
#if defined(_WIN32)
typedef char WideCharacterIsUtf16[(sizeof(ARDUNE_WCHAR) == 2) ? 1 : -1];
#endif

/* The result codes are ints, negative as HRESULT failures are, and compare with the last result. */
static int IsLibrarysOwnReason(int reason) {
    return reason == ARDUNE_E_NOT_INITIALISED || reason == ARDUNE_E_HAND_OFF_PENDING ||
           reason == ARDUNE_E_NOTHING_TO_TAKE_OVER || reason == ARDUNE_E_NULL_PLACE ||
           reason == ARDUNE_E_LEVEL_TOO_HIGH || reason == ARDUNE_E_BUFFER_TOO_SMALL ||
           reason == ARDUNE_E_NO_MEMORY || reason == ARDUNE_E_TIMEOUT ||
           reason == ARDUNE_E_REBUILDING;
}

int UseEveryDeclaration(void* window) {
    unsigned int level = 0;
    int mute = 0;
    ARDUNE_WCHAR name[ARDUNE_DEVICE_NAME_CAPACITY];
    int ok = Ardune_Init();
    ok &= Ardune_InitEx(window, 0x8001u, 0u);
    ok &= Ardune_GetMute(&mute);
    ok &= Ardune_SetMute(mute ? 0 : 1);
    ok &= Ardune_GetVolumeLevel(&level);
    ok &= Ardune_SetVolumeLevel(level);
    ok &= Ardune_VolumeLevelStepUp();
    ok &= Ardune_VolumeLevelStepDown();
    ok &= Ardune_Register(window, 0x8002u);
    ok &= Ardune_Unregister(window, ARDUNE_ALL_MESSAGES);
    ok &= Ardune_DeviceChanged();
    ok &= Ardune_OnDefaultDeviceChanged();
    ok &= Ardune_OnDeviceRemoved();
    ok &= Ardune_GetMicrophoneMute(&mute);
    ok &= Ardune_SetMicrophoneMute(mute ? 0 : 1);
    ok &= Ardune_GetMicrophoneVolumeLevel(&level);
    ok &= Ardune_SetMicrophoneVolumeLevel(level);
    ok &= Ardune_RegisterMicrophone(window, 0x8003u);
    ok &= Ardune_UnregisterMicrophone(window, ARDUNE_ALL_MESSAGES);
    ok &= Ardune_GetDeviceName(0, name, ARDUNE_DEVICE_NAME_CAPACITY);
    ok &= Ardune_GetDeviceName(1, name, sizeof name / sizeof name[0]);
    ok &= IsLibrarysOwnReason(Ardune_GetLastResult()) || Ardune_GetLastResult() == 0;
    ok &= Ardune_GetVersion() >= 0x000200;
    Ardune_DeInit();
    return ok;
}
