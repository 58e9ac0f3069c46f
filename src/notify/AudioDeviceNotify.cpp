#include "notify/AudioDeviceNotify.h"

#include "platform/DeviceProperties.h"

namespace ardune {

namespace {

bool IsFriendlyName(const PROPERTYKEY& key) {
    return IsEqualGUID(key.fmtid, platform::kFriendlyNameKey.fmtid) &&
           key.pid == platform::kFriendlyNameKey.pid;
}

}  // namespace

template <class Report>
void AudioDeviceNotify::Forward(Report report) {
    if (DeviceReports* reportsTo = owner.load()) {
        // A failed rebuild leaves the controller not ready; the platform's thread is not the
        // place to hear of it, so every error stops here.
        try {
            report(*reportsTo);
        } catch (...) {
        }
    }
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceStateChanged(LPCWSTR deviceId,
                                                                  DWORD newState) {
    const RunningCall running(*this);
    Forward([=](DeviceReports& to) { to.HandleDeviceStateChanged(deviceId, newState); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceAdded(LPCWSTR deviceId) {
    const RunningCall running(*this);
    Forward([=](DeviceReports& to) { to.HandleDeviceAdded(deviceId); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceRemoved(LPCWSTR deviceId) {
    const RunningCall running(*this);
    Forward([=](DeviceReports& to) { to.HandleDeviceGone(deviceId); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                                    LPCWSTR defaultDeviceId) {
    const RunningCall running(*this);
    Forward([=](DeviceReports& to) { to.HandleDefaultDeviceChanged(flow, role, defaultDeviceId); });
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnPropertyValueChanged(LPCWSTR deviceId,
                                                                    const PROPERTYKEY key) {
    const RunningCall running(*this);
    // Only a new friendly name is news to a host; the platform reports many other properties.
    if (IsFriendlyName(key)) {
        Forward([=](DeviceReports& to) { to.HandleDeviceRenamed(deviceId); });
    }
    return S_OK;
}

}  // namespace ardune
