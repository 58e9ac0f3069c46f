// RegistrationList: the hosts' window registrations of one controller, shared by every volume
// callback that the controller makes, so that replacing a callback moves nothing. Each change is
// posted to every entry in list order, duplicates included.
#pragma once

#include "Ardune.h"
#include "notify/WindowRegistration.h"
#include "platform/Heap.h"
#include "platform/Platform.h"

namespace ardune {

class RegistrationList {
  public:
    // The message identifier that, given to Remove, removes every registration.
    static constexpr UINT kEveryMessage = ARDUNE_ALL_MESSAGES;

    RegistrationList() = default;
    ~RegistrationList();

    // Appends the pair (or, for the applications, the triple), duplicates included: true, or false
    // without memory for the entry, with the list unchanged.
    bool Add(HWND window, UINT messageId, UINT secondMessageId = 0);
    // Removes every entry equal to the pair (or triple); kEveryMessage removes all entries,
    // whatever window.
    void Remove(HWND window, UINT messageId, UINT secondMessageId = 0);

    // Posts the message parameters to every entry that names a window that can be posted to and a
    // message: S_FALSE when the list is empty, else S_OK. Allocates nothing.
    HRESULT PostToEach(WPARAM parameter, LPARAM second = 0) const;
    // The same with each entry's second message.
    HRESULT PostSecondToEach(WPARAM parameter, LPARAM second) const;
    // Whether there is no entry now.
    bool Empty() const;

    RegistrationList(const RegistrationList&) = delete;
    RegistrationList& operator=(const RegistrationList&) = delete;

  private:
    // One block per registration, linked in list order.
    struct Entry : platform::HeapObject<platform::ObjectKind::RegistrationEntry> {
        Entry(HWND window, UINT messageId, UINT secondMessageId)
            : registration{window, messageId, secondMessageId} {}
        WindowRegistration registration;
        Entry* next = nullptr;
    };

    static void Free(Entry* chain);
    HRESULT Post(bool secondMessage, WPARAM parameter, LPARAM second) const;

    // Every change of the list goes through here: under changesLock, then entriesLock exclusive.
    // Changes only link and unlink entries there; they allocate and free outside.
    template <class Change>
    void ChangeEntries(Change change);

    // One change of the list at a time. A lock that lets waiting writers go first would otherwise
    // keep a notification waiting for as long as hosts on several threads change registrations
    // one after another; with this, at most one change is ever waiting for entriesLock, and a
    // notification waits for that one at most.
    SRWLOCK changesLock = SRWLOCK_INIT;
    // Guards the entries. A notification holds it shared for its walk, so that an entry is never
    // removed while a post might still use it; changes hold it exclusive, briefly.
    mutable SRWLOCK entriesLock = SRWLOCK_INIT;
    Entry* first = nullptr;
    // The link that the next entry is appended to: `first`, or the last entry's `next`.
    Entry** end = &first;
};

}  // namespace ardune
