// The 14 exported functions. Each checks the module's state and hands the work to the controller;
// the results are the controller's.
#include "Ardune.h"
#include "api/ModuleState.h"

using ardune::Module;
using ardune::NotifyTarget;
using ardune::VolumeControl;

namespace {

constexpr unsigned int kHighestLevel = 100;

HWND AsWindow(void* window) {
    return static_cast<HWND>(window);
}

}  // namespace

extern "C" {

ARDUNE_API int ARDUNE_CALL Ardune_Init(void) {
    return Module().Initialise(nullptr);
}

ARDUNE_API int ARDUNE_CALL Ardune_InitEx(void* targetWindow, unsigned int defaultDeviceMessage,
                                         unsigned int reservedMessage) {
    const NotifyTarget target{AsWindow(targetWindow), defaultDeviceMessage, reservedMessage};
    return Module().Initialise(&target);
}

ARDUNE_API void ARDUNE_CALL Ardune_DeInit(void) {
    Module().TearDown();
}

ARDUNE_API int ARDUNE_CALL Ardune_GetMute(int* mute) {
    if (mute == nullptr) {
        return 0;
    }
    return Module().WithController([mute](VolumeControl& c) { return c.GetMuteState(mute); });
}

ARDUNE_API int ARDUNE_CALL Ardune_SetMute(int mute) {
    return Module().WithController([mute](VolumeControl& c) { return c.SetMuteState(mute); });
}

ARDUNE_API int ARDUNE_CALL Ardune_GetVolumeLevel(unsigned int* level) {
    if (level == nullptr) {
        return 0;
    }
    return Module().WithController([level](VolumeControl& c) { return c.GetVolumeLevel(level); });
}

ARDUNE_API int ARDUNE_CALL Ardune_SetVolumeLevel(unsigned int level) {
    if (level > kHighestLevel) {
        return 0;
    }
    return Module().WithController([level](VolumeControl& c) { return c.SetVolumeLevel(level); });
}

ARDUNE_API int ARDUNE_CALL Ardune_VolumeLevelStepUp(void) {
    return Module().WithController([](VolumeControl& c) { return c.VolumeLevelStepUp(); });
}

ARDUNE_API int ARDUNE_CALL Ardune_VolumeLevelStepDown(void) {
    return Module().WithController([](VolumeControl& c) { return c.VolumeLevelStepDown(); });
}

ARDUNE_API int ARDUNE_CALL Ardune_Register(void* window, unsigned int messageId) {
    return Module().WithController(
        [&](VolumeControl& c) { return c.AddRegistration(AsWindow(window), messageId); });
}

ARDUNE_API int ARDUNE_CALL Ardune_Unregister(void* window, unsigned int messageId) {
    return Module().WithController(
        [&](VolumeControl& c) { return c.RemoveRegistrations(AsWindow(window), messageId); });
}

ARDUNE_API int ARDUNE_CALL Ardune_DeviceChanged(void) {
    return 1;
}

ARDUNE_API int ARDUNE_CALL Ardune_OnDefaultDeviceChanged(void) {
    return Module().WithController(
        [](VolumeControl& c) { return c.CompleteDefaultDeviceChange(); });
}

ARDUNE_API int ARDUNE_CALL Ardune_OnDeviceRemoved(void) {
    return Module().WithController([](VolumeControl& c) { return c.HandleDeviceRemoved(); });
}

}  // extern "C"
