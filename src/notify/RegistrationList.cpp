#include "notify/RegistrationList.h"

#include <utility>

#include "sync/Locks.h"

namespace ardune {

namespace {

// The platform's broadcast handle (HWND_BROADCAST, spelt out here without the header's C cast).
HWND BroadcastWindow() {
    return reinterpret_cast<HWND>(static_cast<WPARAM>(0xFFFF));
}

// A post to the broadcast handle would reach every top-level window of the session, which no
// host means by registering it; like a null window, it is kept but never posted to.
bool CanBePostedTo(HWND window, UINT messageId) {
    return window != nullptr && window != BroadcastWindow() && messageId != 0;
}

}  // namespace

void RegistrationList::Free(Entry* chain) {
    while (chain != nullptr) {
        Entry* const next = chain->next;
        delete chain;
        chain = next;
    }
}

RegistrationList::~RegistrationList() {
    Free(first);
}

bool RegistrationList::Add(HWND window, UINT messageId, UINT secondMessageId) {
    // The entry is made before any lock is taken, so that the list is held only to link it in.
    Entry* const added = new Entry(window, messageId, secondMessageId);
    if (added == nullptr) {
        return false;
    }
    ChangeEntries([&] {
        *end = added;
        end = &added->next;
    });
    return true;
}

void RegistrationList::Remove(HWND window, UINT messageId, UINT secondMessageId) {
    // The removed entries are unlinked under the lock and freed after it.
    Entry* removed = nullptr;
    ChangeEntries([&] {
        if (messageId == kEveryMessage) {
            removed = std::exchange(first, nullptr);
            end = &first;
            return;
        }
        const WindowRegistration pair{window, messageId, secondMessageId};
        Entry** link = &first;
        while (*link != nullptr) {
            Entry* const entry = *link;
            if (entry->registration == pair) {
                *link = entry->next;
                entry->next = removed;
                removed = entry;
            } else {
                link = &entry->next;
            }
        }
        end = link;
    });
    Free(removed);
}

HRESULT RegistrationList::PostToEach(WPARAM parameter, LPARAM second) const {
    return Post(false, parameter, second);
}

HRESULT RegistrationList::PostSecondToEach(WPARAM parameter, LPARAM second) const {
    return Post(true, parameter, second);
}

HRESULT RegistrationList::Post(bool secondMessage, WPARAM parameter, LPARAM second) const {
    SharedLock hold(entriesLock);
    if (first == nullptr) {
        return S_FALSE;
    }
    for (const Entry* entry = first; entry != nullptr; entry = entry->next) {
        const WindowRegistration& to = entry->registration;
        const UINT message = secondMessage ? to.secondMessageId : to.messageId;
        if (CanBePostedTo(to.window, message)) {
            PostMessageW(to.window, message, parameter, second);
        }
    }
    return S_OK;
}

bool RegistrationList::Empty() const {
    SharedLock hold(entriesLock);
    return first == nullptr;
}

template <class Change>
void RegistrationList::ChangeEntries(Change change) {
    ExclusiveLock oneChange(changesLock);
    ExclusiveLock hold(entriesLock);
    change();
}

}  // namespace ardune
