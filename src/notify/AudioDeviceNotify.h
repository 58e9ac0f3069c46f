// AudioDeviceNotify: the device notification client. It hands the platform's reports of a changed
// default device and of a device becoming active or not present to its owner, the controller, and
// answers S_OK whatever the owner made of them.
#pragma once

#include "notify/COMBasicRoutineImpl.h"
#include "platform/Platform.h"

namespace ardune {

class VolumeControl;

class AudioDeviceNotify : public COMBasicRoutineImpl<IMMNotificationClient> {
  public:
    explicit AudioDeviceNotify(VolumeControl* controller) : owner(controller) {}

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                     LPCWSTR defaultDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId,
                                                     const PROPERTYKEY key) override;

    ~AudioDeviceNotify() override = default;

    // Cuts the client off from its owner: waits until every report already running in the owner
    // has returned, and lets no later report reach it. The owner calls this, holding no lock of
    // its own, before it is destroyed, since the platform may still report after unregistering.
    void DetachOwner();

  private:
    // Guards owner: reports hold it shared while they run in the owner, DetachOwner exclusive.
    SRWLOCK ownerLock = SRWLOCK_INIT;
    VolumeControl* owner;
};

}  // namespace ardune
