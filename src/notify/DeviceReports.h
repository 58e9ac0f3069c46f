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
    // A device became active or not present. May raise; the client stops every error.
    virtual int Reinitialize() = 0;

  protected:
    DeviceReports() = default;
    ~DeviceReports() = default;
    DeviceReports(const DeviceReports&) = default;
    DeviceReports& operator=(const DeviceReports&) = default;
};

}  // namespace ardune
