/* A host's use of the header: every declaration called with the types a host has at hand. It
 * must compile without a warning in every C and C++ standard the script asks for; it is compiled,
 * never linked. */
#include "Ardune.h"

int UseEveryDeclaration(void* window);

/* Every bit of the message identifier, as an unsigned int: a host passes it where a UINT goes. */
typedef char
    AllMessagesIsEveryBit[(ARDUNE_ALL_MESSAGES == 0xFFFFFFFFu && ARDUNE_ALL_MESSAGES > 0) ? 1 : -1];

int UseEveryDeclaration(void* window) {
    unsigned int level = 0;
    int mute = 0;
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
    Ardune_DeInit();
    return ok;
}
