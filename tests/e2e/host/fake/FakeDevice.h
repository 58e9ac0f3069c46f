// A device of the fake audio system, render or capture, with its id, its state, its volume control,
// its property store, which gives its friendly name, and its audio sessions. It is its own endpoint
// (IMMEndpoint, which tells its flow), on the same object and count of references, as the
// platform's devices are.
#pragma once

#include <windows.h>

#include <mmdeviceapi.h>

#include <atomic>
#include <string>

#include "CountedObject.h"
#include "FakeEndpointVolume.h"
#include "FakePropertyStore.h"
#include "FakeSessionManager.h"
#include "ReportThread.h"

namespace e2e {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class FakeDevice : public CountedObject<IMMDevice>, public IMMEndpoint {
  public:
    FakeDevice(std::wstring id, EDataFlow flow, std::wstring friendlyName,
               FakeEndpointVolume& volume, ReportThread& reports);

    const std::wstring& Id() const { return id; }
    EDataFlow Flow() const { return flow; }
    FakeEndpointVolume& Volume() { return volume; }
    FakePropertyStore& Properties() { return properties; }
    FakeSessionManager& Sessions() { return sessions; }
    DWORD State() const { return state; }
    // How often the device was activated, by anyone.
    long Activations() const { return activations; }
    void SetState(DWORD newState) { state = newState; }

    // One count for both interfaces: IMMEndpoint's come here too.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return CountedObject<IMMDevice>::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return CountedObject<IMMDevice>::Release(); }

    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters,
                                       void** object) override;
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD access, IPropertyStore** store) override;
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* deviceId) override;
    HRESULT STDMETHODCALLTYPE GetState(DWORD* deviceState) override;
    HRESULT STDMETHODCALLTYPE GetDataFlow(EDataFlow* dataFlow) override;

  private:
    const std::wstring id;
    const EDataFlow flow;
    FakeEndpointVolume& volume;
    FakePropertyStore properties;
    FakeSessionManager sessions;
    std::atomic<DWORD> state{DEVICE_STATE_ACTIVE};
    std::atomic<long> activations{0};
};
#pragma GCC diagnostic pop

}  // namespace e2e
