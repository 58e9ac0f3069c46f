// VolumeNotify: the volume callback. Each time the platform reports the endpoint's new level and
// mute state, it posts the volume-change message to every window of its controller's registration
// list. The list is the controller's; a callback only points at it, until it is detached.
#pragma once

#include <atomic>

#include "notify/COMBasicRoutineImpl.h"
#include "notify/RegistrationList.h"
#include "platform/Platform.h"

namespace ardune {

class VolumeNotify : public COMBasicRoutineImpl<IAudioEndpointVolumeCallback> {
  public:
    explicit VolumeNotify(const RegistrationList& list) : registrations(&list) {}

    // Posts the level (low word) and the mute flag (high word, 1 or 0) to every registered window
    // with a message identifier. E_INVALIDARG without data, S_FALSE when nobody is registered.
    HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override;

    ~VolumeNotify() override = default;

    // Cuts the callback off from the list: later notifications post to nobody. The owner of the
    // list calls this before it lets the callback go, since a platform that failed to unregister
    // it may still call it; calls already running keep the list they found, which its owner keeps
    // alive until they have returned.
    void Detach() { registrations.store(nullptr); }

  private:
    std::atomic<const RegistrationList*> registrations;
};

// The first message parameter of the volume-change message, as MAKEWPARAM builds it, with the
// mute flag as 1 or 0 whatever non-zero value the platform gave.
WPARAM VolumeMessageParameter(UINT percentage, BOOL muted);

}  // namespace ardune
