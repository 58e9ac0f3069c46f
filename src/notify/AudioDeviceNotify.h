// AudioDeviceNotify: the device notification client. It hands the platform's reports of a changed
// default device, of a device's new state, of a device added or removed and of a device's new
// friendly name to its owner, and answers S_OK whatever the owner made of them.
#pragma once

#include <atomic>

#include "notify/COMBasicRoutineImpl.h"
#include "notify/DeviceReports.h"
#include "platform/Platform.h"

namespace ardune {

class AudioDeviceNotify : public COMBasicRoutineImpl<IMMNotificationClient> {
  public:
    explicit AudioDeviceNotify(DeviceReports* reportsTo) : owner(reportsTo) {}

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR deviceId) override;
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                     LPCWSTR defaultDeviceId) override;
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR deviceId,
                                                     const PROPERTYKEY key) override;

    ~AudioDeviceNotify() override = default;

    // Cuts the client off from its owner: no report that starts later reaches it. It waits for
    // nothing; reports already running in the owner are counted in RunningCalls, which the owner
    // waits to see at 0 before it is destroyed.
    void DetachOwner() { owner.store(nullptr); }

  private:
    // Hands a report to the owner, if it has one still, and stops whatever it raises.
    template <class Report>
    void Forward(Report report);

    // Read by every report after it has counted itself in RunningCalls, so that a report either
    // sees null or is waited for.
    std::atomic<DeviceReports*> owner;
};

}  // namespace ardune
