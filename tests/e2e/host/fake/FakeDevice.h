// A device of the fake audio system, render or capture, with its id, its state, its volume control
// and its property store, which gives its friendly name.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>

#include <atomic>
#include <string>

#include "CountedObject.h"
#include "FakeEndpointVolume.h"
#include "FakePropertyStore.h"

namespace e2e {

class FakeDevice : public CountedObject<IMMDevice> {
  public:
    FakeDevice(std::wstring id, EDataFlow flow, std::wstring friendlyName,
               FakeEndpointVolume& volume);

    const std::wstring& Id() const { return id; }
    EDataFlow Flow() const { return flow; }
    FakeEndpointVolume& Volume() { return volume; }
    FakePropertyStore& Properties() { return properties; }
    void SetState(DWORD newState) { state = newState; }

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters,
                                       void** object) override;
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* deviceId) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD* deviceState) override;

  private:
    const std::wstring id;
    const EDataFlow flow;
    FakeEndpointVolume& volume;
    FakePropertyStore properties;
    std::atomic<DWORD> state{DEVICE_STATE_ACTIVE};
};

}  // namespace e2e
