// The devices that EnumAudioEndpoints found, as they were when it was called: a later change of a
// device's state or presence does not reach a collection already handed out, as on the platform.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>

#include <vector>

#include "CountedObject.h"
#include "FakeDevice.h"

namespace e2e {

class FakeDeviceCollection : public CountedObject<IMMDeviceCollection> {
  public:
    FakeDeviceCollection(std::string objectName, std::vector<FakeDevice*> found);

    HRESULT STDMETHODCALLTYPE GetCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE Item(UINT index, IMMDevice** device) override;

  private:
    // The fake owns the devices for the whole scenario; each Item hands out a reference of its own.
    const std::vector<FakeDevice*> devices;
};

}  // namespace e2e
