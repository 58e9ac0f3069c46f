#include "notify/RegistrationList.h"

#include <iterator>

#include "sync/Locks.h"

namespace ardune {

namespace {

// The platform's broadcast handle (HWND_BROADCAST, spelt out here without the header's C cast).
HWND BroadcastWindow() {
    return reinterpret_cast<HWND>(static_cast<WPARAM>(0xFFFF));
}

// A post to the broadcast handle would reach every top-level window of the session, which no
// host means by registering it; like a null window, it is kept but never posted to.
bool CanBePostedTo(const WindowRegistration& entry) {
    return entry.window != nullptr && entry.window != BroadcastWindow() && entry.messageId != 0;
}

}  // namespace

void RegistrationList::Add(HWND window, UINT messageId) {
    // The entry is made before any lock is taken, so that the list is held only to link it in.
    Entries added;
    added.push_back(WindowRegistration{window, messageId});
    ChangeEntries([&] { entries.splice(entries.end(), added); });
}

void RegistrationList::Remove(HWND window, UINT messageId) {
    // The removed entries are unlinked under the lock and freed after it, with `removed`.
    Entries removed;
    ChangeEntries([&] {
        if (messageId == kEveryMessage) {
            removed.splice(removed.end(), entries);
            return;
        }
        const WindowRegistration pair{window, messageId};
        for (auto entry = entries.begin(); entry != entries.end();) {
            const auto next = std::next(entry);
            if (*entry == pair) {
                removed.splice(removed.end(), entries, entry);
            }
            entry = next;
        }
    });
}

HRESULT RegistrationList::PostToEach(WPARAM parameter) const {
    SharedLock hold(entriesLock);
    if (entries.empty()) {
        return S_FALSE;
    }
    for (const WindowRegistration& entry : entries) {
        if (CanBePostedTo(entry)) {
            PostMessageW(entry.window, entry.messageId, parameter, 0);
        }
    }
    return S_OK;
}

template <class Change>
void RegistrationList::ChangeEntries(Change change) {
    ExclusiveLock oneChange(changesLock);
    ExclusiveLock hold(entriesLock);
    change();
}

}  // namespace ardune
