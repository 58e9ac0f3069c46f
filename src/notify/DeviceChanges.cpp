/*
 * Posts device changes to the registered windows and keeps a linked list of device ids with their
 * sides. Learn pushes entries at the head and SideOf walks on from there, both without a lock.
 * That works because linked entries are freed only in the destructor, which must therefore run
 * after every other call has ended.
 */
#include "notify/DeviceChanges.h"

namespace ardune {

DeviceChanges::~DeviceChanges() {
    KnownSide* entry = known.load();
    while (entry != nullptr) {
        KnownSide* const next = entry->next;
        delete entry;
        entry = next;
    }
}

void DeviceChanges::Post(UINT change, DeviceSide side) const {
    registrations.PostToEach(static_cast<WPARAM>(change), static_cast<LPARAM>(side));
}

bool DeviceChanges::SideOf(std::wstring_view id, DeviceSide& side) const noexcept {
    const platform::KeyedText wanted(id);
    for (const KnownSide* entry = known.load(); entry != nullptr; entry = entry->next) {
        if (entry->id.Keyed() == wanted) {
            side = entry->side;
            return true;
        }
    }
    return false;
}

bool DeviceChanges::Learn(std::wstring_view id, DeviceSide side) noexcept {
    DeviceSide already = side;
    if (SideOf(id, already)) {
        // A device's side never changes. Two hosts that learn the same id at once may both add
        // it, which only costs an entry.
        return true;
    }
    KnownSide* const entry = new KnownSide;
    if (entry == nullptr) {
        return false;
    }
    entry->id = platform::HeapText::Copy(id);
    if (!entry->id) {
        delete entry;
        return false;
    }
    entry->side = side;
    KnownSide* head = known.load();
    // A failed exchange reloads head with the current first entry, so the next pass links to that
    // one and no other thread's entry is lost.
    do {
        entry->next = head;
    } while (!known.compare_exchange_weak(head, entry));
    return true;
}

}  // namespace ardune
