// VolumeControl: the library's one controller. It holds the platform objects through which the
// library reaches the default render endpoint in the multimedia role (the device enumerator, the
// endpoint and its volume control) and the two callback objects, answers the volume and mute
// operations, and follows the platform's reports of device changes.
#pragma once

#include <atomic>

#include "controller/NotifyTarget.h"
#include "notify/AudioDeviceNotify.h"
#include "notify/VolumeNotify.h"
#include "platform/ComPtr.h"
#include "platform/Heap.h"
#include "platform/Platform.h"

namespace ardune {

// Accompanies every level change that the library asks for:
// {D45AE01B-1E5F-409B-AF09-BF273ECF110D}.
extern const GUID VolumeEventContext;

class VolumeControl : public platform::HeapObject<platform::ObjectKind::Controller> {
  public:
    // Takes the enumerator, registers the device client, makes the volume callback, takes the
    // default render endpoint with its volume control and, when one is given, keeps the
    // notification target as SetNotifyTarget does. Raises create_object_failed when the
    // enumerator cannot be made; a missing endpoint only leaves the controller not ready.
    explicit VolumeControl(const NotifyTarget* target = nullptr);
    // Unregisters both callback objects, then gives back every platform object.
    virtual ~VolumeControl();

    // Keeps the window and the message for default-device changes and makes the hand-off event.
    virtual int SetNotifyTarget(const NotifyTarget* target);
    // The host's half of a default-device change.
    virtual int CompleteDefaultDeviceChange();
    virtual int HandleDeviceRemoved();
    // The platform's half of a default-device change.
    virtual HRESULT HandleDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId);
    virtual int IsReady();
    // Rebuilds the device, its volume control and the volume callback after a device-state change.
    virtual int Reinitialize();

    // The volume operations: 1 when the platform accepted the call, else 0 with nothing written.
    int GetMuteState(BOOL* mute);
    int SetMuteState(BOOL mute);
    int GetVolumeLevel(UINT* level);
    int SetVolumeLevel(UINT level);
    int VolumeLevelStepUp();
    int VolumeLevelStepDown();

    // The window registrations of the volume callback: 1 when the controller holds one (and, for
    // AddRegistration, the pair was stored), else 0.
    int AddRegistration(HWND window, UINT messageId);
    int RemoveRegistrations(HWND window, UINT messageId);

    // The module is about to be torn down: wakes the completions that are waiting for a hand-off
    // and makes later ones give up at once, so that the teardown does not wait for them.
    void AbandonHandOff();

    VolumeControl(const VolumeControl&) = delete;
    VolumeControl& operator=(const VolumeControl&) = delete;

  private:
    using EndpointVolumePtr = platform::ComPtr<IAudioEndpointVolume>;

    // The construction steps, shared with the device-change operations.
    int RegisterDeviceNotify();
    int CreateVolumeNotify();
    int AcquireDefaultDevice();
    int ActivateEndpointVolume();

    // The steps that the device-change operations share.
    int RecreateVolumeNotify();
    void ReleaseEndpointVolume();
    void ReleaseDevice();
    void SetReady(int value);
    // Takes the device that a default-device report names, when the enumerator has it.
    void TakeDeviceNamed(LPCWSTR deviceId);
    // Construction's last steps: the default device and a volume control on it.
    void TakeDefaultEndpoint();
    // SetNotifyTarget's work, under changeLock.
    void ApplyNotifyTarget(const NotifyTarget& target);

    // A reference of the caller's own on the volume control, or none when the controller is not
    // ready. Taken under the field lock, so that it is never a control that was given up.
    EndpointVolumePtr CurrentVolumeControl();
    platform::ComPtr<VolumeNotify> CurrentVolumeNotify();

    // The locks, in the order in which they are taken (docs/threading.md):
    //
    // Keeps each device-change step whole: construction's steps after the device client is
    // registered, SetNotifyTarget, both halves of a default-device change and the rebuild. Only
    // those take it, so neither the volume callback nor a volume operation ever waits for it.
    SRWLOCK changeLock = SRWLOCK_INIT;
    // Registrations hold it shared while they reach the volume callback's list; a rebuild holds it
    // exclusive while it moves the entries to the fresh callback and puts that in place, so that
    // no registration is lost or brought back. Held across no platform call.
    SRWLOCK registrationLock = SRWLOCK_INIT;
    // Guards ready, device, endpointVolume, volumeNotify and volumeCallbackRegistered. Held only
    // to read or replace them and to take references, never across any other platform call.
    SRWLOCK fieldLock = SRWLOCK_INIT;

    int ready = 0;
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    platform::ComPtr<IMMDevice> device;
    EndpointVolumePtr endpointVolume;
    platform::ComPtr<VolumeNotify> volumeNotify;
    platform::ComPtr<AudioDeviceNotify> deviceNotify;
    // Whether the platform accepted the device client's registration; written by construction
    // only.
    bool deviceNotifyRegistered = false;
    // The notification target: written under changeLock during the initialisation; read by the
    // default-device report under changeLock, and by the host's half of a change, which can only
    // run once the initialisation has published the controller.
    HANDLE defaultChangeEvent = nullptr;
    HWND targetWindow = nullptr;
    UINT defaultDeviceMessage = 0;
    int volumeCallbackRegistered = 0;
    // Set once the teardown has begun; see AbandonHandOff.
    std::atomic<bool> handOffAbandoned{false};
};

}  // namespace ardune
