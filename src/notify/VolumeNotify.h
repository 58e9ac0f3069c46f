// VolumeNotify: the volume callback. It keeps the hosts' window registrations and, each time the
// platform reports the endpoint's new level and mute state, posts the volume-change message to
// every registered window.
#pragma once

#include <list>

#include "notify/COMBasicRoutineImpl.h"
#include "notify/WindowRegistration.h"
#include "platform/Heap.h"
#include "platform/Platform.h"

namespace ardune {

class VolumeNotify : public COMBasicRoutineImpl<IAudioEndpointVolumeCallback> {
  public:
    using RegistrationList = std::list<
        WindowRegistration,
        platform::HeapAllocator<WindowRegistration, platform::ObjectKind::RegistrationEntry>>;

    // The message identifier that, given to RemoveRegistrations, removes every registration.
    static constexpr UINT kEveryMessage = 0xFFFFFFFFu;

    VolumeNotify() = default;

    // Posts the level (low word) and the mute flag (high word) to every registered window with a
    // message identifier. E_INVALIDARG without data, S_FALSE when nobody is registered.
    HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override;

    ~VolumeNotify() override = default;

    // Appends the pair, duplicates included. Throws std::bad_alloc with the list unchanged.
    void AddRegistration(HWND window, UINT messageId);
    // Removes every entry equal to the pair; kEveryMessage removes all entries, whatever window.
    void RemoveRegistrations(HWND window, UINT messageId);
    // Moves every registration out, in order, leaving the list empty; allocates nothing.
    RegistrationList TakeRegistrations();
    // Moves the given registrations to the end of the list, keeping their order; allocates nothing.
    void AppendRegistrations(RegistrationList& moved);

  private:
    // Every change of the list goes through here: under changesLock, then registrationsLock
    // exclusive. Changes only link and unlink entries there; they allocate and free outside.
    template <class Change>
    void ChangeRegistrations(Change change);

    // One change of the list at a time. A lock that lets waiting writers go first would otherwise
    // keep OnNotify waiting for as long as hosts on several threads change registrations one
    // after another; with this, at most one change is ever waiting for registrationsLock, and
    // OnNotify waits for that one at most.
    SRWLOCK changesLock = SRWLOCK_INIT;
    // Guards registrations. OnNotify holds it shared for its walk, so that an entry is never
    // removed while a post might still use it; list changes hold it exclusive, briefly.
    mutable SRWLOCK registrationsLock = SRWLOCK_INIT;
    RegistrationList registrations;
};

// The first message parameter of the volume-change message, as MAKEWPARAM builds it.
WPARAM VolumeMessageParameter(UINT percentage, BOOL muted);

}  // namespace ardune
