#include "controller/DeviceSet.h"

namespace ardune {

namespace {

VolumeControl* FindFrom(VolumeControl* held, const platform::KeyedText& id) noexcept {
    for (; held != nullptr; held = held->NextInSet().load(std::memory_order_acquire)) {
        if (held->Follows(id)) {
            return held;
        }
    }
    return nullptr;
}

void Link(std::atomic<VolumeControl*>& list, VolumeControl* added) noexcept {
    VolumeControl* head = list.load();
    do {
        added->NextInSet().store(head);
    } while (!list.compare_exchange_weak(head, added));
}

}  // namespace

VolumeControl* DeviceSet::Find(const platform::KeyedText& id) const noexcept {
    VolumeControl* const last = foundLast.load(std::memory_order_acquire);
    if (last != nullptr && last->Follows(id)) {
        return last;
    }
    VolumeControl* const found = FindFrom(first.load(std::memory_order_acquire), id);
    if (found != nullptr) {
        foundLast.store(found, std::memory_order_release);
    }
    return found;
}

VolumeControl* DeviceSet::Add(VolumeControl* made) noexcept {
    VolumeControl* head = first.load();
    for (;;) {
        if (VolumeControl* const same = FindFrom(head, made->FollowedId())) {
            // Two calls made a controller of the same device at once. The other one's stays; this
            // one posts nothing and is shut down with the others, never while a call may use it.
            made->CutOff();
            Link(spare, made);
            return same;
        }
        made->NextInSet().store(head);
        if (first.compare_exchange_weak(head, made)) {
            return made;
        }
    }
}

VolumeControl* DeviceSet::TakeAll() noexcept {
    foundLast.store(nullptr);
    VolumeControl* all = first.exchange(nullptr);
    VolumeControl* cutOff = spare.exchange(nullptr);
    while (cutOff != nullptr) {
        VolumeControl* const next = cutOff->NextInSet().load();
        cutOff->NextInSet().store(all);
        all = cutOff;
        cutOff = next;
    }
    return all;
}

}  // namespace ardune
