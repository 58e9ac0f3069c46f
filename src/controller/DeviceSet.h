// DeviceSet: the controllers of the devices that hosts named by their ids, one per id, made by the
// first call that names the device and kept until the teardown, and the device-changes list.
// One set per initialisation; the module makes it before the output's controller, which posts
// to its device-changes list, and deletes it after that controller.
//
// Controllers are only ever added, until the teardown deletes them once no host call can be in
// the set: a call finds its controller without a lock, and never waits.
#pragma once

#include <atomic>
#include <string_view>

#include "controller/VolumeControl.h"
#include "notify/DeviceChanges.h"
#include "platform/Heap.h"

namespace ardune {

class DeviceSet : public platform::HeapObject<platform::ObjectKind::DeviceSet> {
  public:
    DeviceSet() = default;
    // Deletes nothing but itself: the teardown takes the controllers out first (TakeAll).
    ~DeviceSet() = default;

    // The controller of the device of that id, or null.
    VolumeControl* Find(const platform::KeyedText& id) const noexcept;
    // Puts `made` in the set and returns it; when a controller of the same id was put there
    // meanwhile, returns that one instead and keeps `made`, cut off, until the teardown.
    VolumeControl* Add(VolumeControl* made) noexcept;
    // Runs visit(VolumeControl&) on every controller in the set.
    template <class Visit>
    void ForEach(Visit visit) const {
        for (VolumeControl* held = first.load(); held != nullptr; held = held->NextInSet().load()) {
            visit(*held);
        }
    }
    // The teardown's: every controller that the set holds, in the set and cut off, linked
    // through NextInSet; the set holds none afterwards.
    VolumeControl* TakeAll() noexcept;

    DeviceChanges& Changes() noexcept { return changes; }

    // The link of the module's list of sets left alive by a teardown; the module's alone.
    DeviceSet*& NextLeftAlive() noexcept { return nextLeftAlive; }

    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;

  private:
    std::atomic<VolumeControl*> first{nullptr};
    // The controller found last: a host that works on one device finds it without a walk.
    mutable std::atomic<VolumeControl*> foundLast{nullptr};
    // Controllers that lost the race to be added, cut off.
    std::atomic<VolumeControl*> spare{nullptr};
    DeviceChanges changes;
    DeviceSet* nextLeftAlive = nullptr;
};

}  // namespace ardune
