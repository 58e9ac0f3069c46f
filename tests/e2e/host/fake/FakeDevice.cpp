/*
 * Answers the DLL's questions about one device and hands out the objects that hang on it: Activate
 * leads to the volume control or the session manager, OpenPropertyStore to the friendly name. Each
 * is a single object per device, given out through QueryInterface, so the caller gets a counted
 * reference to release. The state set by a scenario decides whether Activate succeeds, while the
 * id, flow and properties stay readable in any state.
 */
#include "FakeDevice.h"

#include <audioclient.h>

#include "HandedOutTexts.h"

namespace e2e {

// The base reads deviceId before it is moved into id, and Name() is usable for the later members
// because the base is built first. The narrowing goes character by character, so only an ASCII id
// keeps its text in the name.
FakeDevice::FakeDevice(std::wstring deviceId, EDataFlow dataFlow, std::wstring friendlyName,
                       FakeEndpointVolume& endpointVolume, ReportThread& reports)
    : CountedObject<IMMDevice>("device " + std::string(deviceId.begin(), deviceId.end())),
      id(std::move(deviceId)),
      flow(dataFlow),
      volume(endpointVolume),
      properties(Name(), std::move(friendlyName)),
      sessions(Name(), reports) {}

HRESULT FakeDevice::QueryInterface(REFIID iid, void** object) {
    // The base knows only IUnknown and IMMDevice; a null pointer falls through to it and gets
    // E_POINTER.
    if (object != nullptr && iid == __uuidof(IMMEndpoint)) {
        *object = static_cast<IMMEndpoint*>(this);
        AddRef();
        return S_OK;
    }
    return CountedObject<IMMDevice>::QueryInterface(iid, object);
}

HRESULT FakeDevice::OpenPropertyStore(DWORD access, IPropertyStore** store) {
    if (store == nullptr) {
        return E_POINTER;
    }
    *store = nullptr;
    if (access != STGM_READ) {
        return E_ACCESSDENIED;  // the library only reads
    }
    return properties.QueryInterface(__uuidof(IPropertyStore), reinterpret_cast<void**>(store));
}

HRESULT FakeDevice::Activate(REFIID iid, DWORD, PROPVARIANT*, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    // Counted before the state is checked, so a refused attempt on an inactive device counts too.
    ++activations;
    if (state != DEVICE_STATE_ACTIVE) {
        return AUDCLNT_E_DEVICE_INVALIDATED;
    }
    if (iid == __uuidof(IAudioSessionManager2) || iid == __uuidof(IAudioSessionManager)) {
        return sessions.QueryInterface(iid, object);
    }
    if (iid != __uuidof(IAudioEndpointVolume)) {
        return E_NOINTERFACE;
    }
    return volume.QueryInterface(iid, object);
}

HRESULT FakeDevice::GetId(LPWSTR* deviceId) {
    if (deviceId == nullptr) {
        return E_POINTER;
    }
    *deviceId = HandOutText(id);
    return *deviceId != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT FakeDevice::GetState(DWORD* deviceState) {
    if (deviceState == nullptr) {
        return E_POINTER;
    }
    *deviceState = state;
    return S_OK;
}

HRESULT FakeDevice::GetDataFlow(EDataFlow* dataFlow) {
    if (dataFlow == nullptr) {
        return E_POINTER;
    }
    *dataFlow = flow;
    return S_OK;
}

}  // namespace e2e
