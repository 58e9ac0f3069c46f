// DeviceReports: the reports that the device notification client forwards to its owner. The
// controller implements them; the client knows nothing else of it.
#pragma once

#include "platform/Platform.h"

namespace ardune {

class DeviceReports {
  public:
    // The platform's half of a change of a default device, for any flow and role; the identifier
    // may be null. The answer is not passed on to the platform.
    virtual HRESULT HandleDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) = 0;
    // A device's state changed; the identifier may be null. May raise; the client stops every
    // error.
    virtual void HandleDeviceStateChanged(LPCWSTR deviceId, DWORD newState) = 0;
    // A device was added, or removed; the identifier may be null. May raise.
    virtual void HandleDeviceAdded(LPCWSTR deviceId) = 0;
    virtual void HandleDeviceGone(LPCWSTR deviceId) = 0;
    // A device's friendly name changed; the identifier may be null.
    virtual void HandleDeviceRenamed(LPCWSTR deviceId) = 0;
    // Takes the device again, as after a device came or went. May raise.
    virtual int Reinitialize() = 0;

  protected:
    DeviceReports() = default;
    ~DeviceReports() = default;
    DeviceReports(const DeviceReports&) = default;
    DeviceReports& operator=(const DeviceReports&) = default;
};

}  // namespace ardune
