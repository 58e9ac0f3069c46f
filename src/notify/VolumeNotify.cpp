#include "notify/VolumeNotify.h"

#include <iterator>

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
    // The entry is made before any lock is taken, so that the list is held only to link it in.
    RegistrationList added;
    added.push_back(WindowRegistration{window, messageId});
    ChangeRegistrations([&] { registrations.splice(registrations.end(), added); });
}

void VolumeNotify::RemoveRegistrations(HWND window, UINT messageId) {
    // The removed entries are unlinked under the lock and freed after it, with `removed`.
    RegistrationList removed;
    ChangeRegistrations([&] {
        if (messageId == kEveryMessage) {
            removed.splice(removed.end(), registrations);
            return;
        }
        const WindowRegistration pair{window, messageId};
        for (auto entry = registrations.begin(); entry != registrations.end();) {
            const auto next = std::next(entry);
            if (*entry == pair) {
                removed.splice(removed.end(), registrations, entry);
            }
            entry = next;
        }
    });
}

VolumeNotify::RegistrationList VolumeNotify::TakeRegistrations() {
    RegistrationList taken;
    ChangeRegistrations([&] { taken.splice(taken.end(), registrations); });
    return taken;
}

void VolumeNotify::AppendRegistrations(RegistrationList& moved) {
    ChangeRegistrations([&] { registrations.splice(registrations.end(), moved); });
}

template <class Change>
void VolumeNotify::ChangeRegistrations(Change change) {
    ExclusiveLock oneChange(changesLock);
    ExclusiveLock hold(registrationsLock);
    change();
}

}  // namespace ardune
