/*
 * Packs an endpoint's level and mute state into one message parameter and posts it to the listed
 * windows within the callback itself.
 */
#include "notify/VolumeNotify.h"

#include "notify/LevelConversion.h"

namespace ardune {

WPARAM VolumeMessageParameter(UINT percentage, BOOL muted) {
    const DWORD lowWord = static_cast<WORD>(percentage);
    const DWORD highWord = muted != FALSE ? 1u : 0u;
    // A scalar of 0.5 with mute on gives 50 | (1 << 16), which is 0x10032.
    return static_cast<WPARAM>(lowWord | (highWord << 16));
}

HRESULT STDMETHODCALLTYPE VolumeNotify::OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) {
    const RunningCall running(*this);
    if (data == nullptr) {
        return E_INVALIDARG;
    }
    const RegistrationList* list = registrations.load();
    if (list == nullptr) {
        return S_FALSE;
    }
    return list->PostToEach(
        VolumeMessageParameter(ScalarToPercentage(data->fMasterVolume), data->bMuted));
}

}  // namespace ardune
