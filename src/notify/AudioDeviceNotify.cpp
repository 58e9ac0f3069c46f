#include "notify/AudioDeviceNotify.h"

namespace ardune {

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceStateChanged(LPCWSTR, DWORD newState) {
    const RunningCall running(*this);
    if (newState != DEVICE_STATE_ACTIVE && newState != DEVICE_STATE_NOTPRESENT) {
        return S_OK;
    }
    if (DeviceReports* reportsTo = owner.load()) {
        // A failed rebuild leaves the controller not ready; the platform's thread is not the
        // place to hear of it, so every error stops here.
        try {
            reportsTo->Reinitialize();
        } catch (...) {
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceAdded(LPCWSTR) {
    const RunningCall running(*this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceRemoved(LPCWSTR) {
    const RunningCall running(*this);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                                    LPCWSTR defaultDeviceId) {
    const RunningCall running(*this);
    if (DeviceReports* reportsTo = owner.load()) {
        try {
            reportsTo->HandleDefaultDeviceChanged(flow, role, defaultDeviceId);
        } catch (...) {
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) {
    const RunningCall running(*this);
    return S_OK;
}

}  // namespace ardune
