#include "notify/AudioDeviceNotify.h"

#include "controller/VolumeControl.h"
#include "platform/SrwLockGuard.h"

namespace ardune {

using platform::ExclusiveLock;
using platform::SharedLock;

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceStateChanged(LPCWSTR, DWORD newState) {
    const RunningCall running(*this);
    if (newState != DEVICE_STATE_ACTIVE && newState != DEVICE_STATE_NOTPRESENT) {
        return S_OK;
    }
    SharedLock hold(ownerLock);
    if (owner != nullptr) {
        // A failed rebuild leaves the controller not ready; the platform's thread is not the
        // place to hear of it, so every error stops here.
        try {
            owner->Reinitialize();
        } catch (...) {
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceAdded(LPCWSTR) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDeviceRemoved(LPCWSTR) {
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                                    LPCWSTR defaultDeviceId) {
    const RunningCall running(*this);
    SharedLock hold(ownerLock);
    if (owner != nullptr) {
        try {
            owner->HandleDefaultDeviceChanged(flow, role, defaultDeviceId);
        } catch (...) {
        }
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AudioDeviceNotify::OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) {
    return S_OK;
}

void AudioDeviceNotify::DetachOwner() {
    ExclusiveLock hold(ownerLock);
    owner = nullptr;
}

}  // namespace ardune
