#include "notify/VolumeNotify.h"

#include "controller/LevelConversion.h"
#include "platform/SrwLockGuard.h"

namespace ardune {

using platform::ExclusiveLock;
using platform::SharedLock;

WPARAM VolumeMessageParameter(UINT percentage, BOOL muted) {
    const DWORD lowWord = static_cast<WORD>(percentage);
    const DWORD highWord = static_cast<WORD>(static_cast<DWORD>(muted));
    return static_cast<WPARAM>(lowWord | (highWord << 16));
}

HRESULT STDMETHODCALLTYPE VolumeNotify::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) {
    const RunningCall running(*this);
    if (data == nullptr) {
        return E_INVALIDARG;
    }
    const WPARAM parameter =
        VolumeMessageParameter(ScalarToPercentage(data->fMasterVolume), data->bMuted);

    SharedLock hold(registrationsLock);
    if (registrations.empty()) {
        return S_FALSE;
    }
    for (const WindowRegistration& entry : registrations) {
        if (entry.window != nullptr && entry.messageId != 0) {
            PostMessageW(entry.window, entry.messageId, parameter, 0);
        }
    }
    return S_OK;
}

void VolumeNotify::AddRegistration(HWND window, UINT messageId) {
    ExclusiveLock hold(registrationsLock);
    registrations.push_back(WindowRegistration{window, messageId});
}

void VolumeNotify::RemoveRegistrations(HWND window, UINT messageId) {
    ExclusiveLock hold(registrationsLock);
    if (messageId == kEveryMessage) {
        registrations.clear();
        return;
    }
    registrations.remove(WindowRegistration{window, messageId});
}

VolumeNotify::RegistrationList VolumeNotify::TakeRegistrations() {
    RegistrationList taken;
    ExclusiveLock hold(registrationsLock);
    taken.splice(taken.end(), registrations);
    return taken;
}

void VolumeNotify::AppendRegistrations(RegistrationList& moved) {
    ExclusiveLock hold(registrationsLock);
    registrations.splice(registrations.end(), moved);
}

}  // namespace ardune
