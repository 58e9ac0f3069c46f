// A render device of the fake audio system, with its id, its state and its volume control.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>

#include <atomic>
#include <string>

#include "CountedObject.h"
#include "FakeEndpointVolume.h"

namespace e2e {

class FakeDevice : public CountedObject<IMMDevice> {
  public:
    FakeDevice(std::wstring id, FakeEndpointVolume& volume);

    const std::wstring& Id() const { return id; }
    FakeEndpointVolume& Volume() { return volume; }
    void SetState(DWORD newState) { state = newState; }

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters,
                                       void** object) override;
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* deviceId) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD* deviceState) override;

  private:
    const std::wstring id;
    FakeEndpointVolume& volume;
    std::atomic<DWORD> state{DEVICE_STATE_ACTIVE};
};

}  // namespace e2e
