// ReleaseQueue: references that a thread took out of the controller but may not give back
// itself. The platform forbids giving up the last reference on a device or a volume control
// inside one of its notifications, and a host call on another thread may still be using a volume
// control that a device change replaced; so whoever replaces one queues it here, and the
// controller's release work gives it back once nobody can be using it any more.
//
// A step makes room for what it may queue before it takes anything from the platform, so that
// queuing itself never fails: without memory for the room, the step does not run, and nothing is
// taken that could not be given back. The first sixteen places need no memory of their own.
//
// Not synchronised: the controller's state lock guards it.
#pragma once

#include <array>
#include <cstddef>

#include "platform/Heap.h"
#include "platform/Platform.h"

namespace ardune {

class ReleaseQueue {
  public:
    ReleaseQueue() = default;
    ~ReleaseQueue();

    // Makes sure that `count` more references fit besides those already promised; false without
    // memory for them.
    bool Reserve(std::size_t count) noexcept;
    // Takes back a promise of Reserve, once its step has queued what it had to.
    void Unreserve(std::size_t count) noexcept;
    // Takes over one reference (null is ignored), into room that Reserve made.
    void Push(IUnknown* reference) noexcept;
    // Moves up to `most` queued references into `taken`, which the caller gives back, and returns
    // how many it moved. The room stays, for later pushes and for what steps were promised.
    std::size_t TakeUpTo(IUnknown** taken, std::size_t most) noexcept;
    // Gives back every queued reference.
    void ReleaseAll() noexcept;

    ReleaseQueue(const ReleaseQueue&) = delete;
    ReleaseQueue& operator=(const ReleaseQueue&) = delete;

  private:
    static constexpr std::size_t kBatchSize = 16;
    struct Batch : platform::HeapObject<platform::ObjectKind::ReleaseBatch> {
        std::array<IUnknown*, kBatchSize> references{};
        std::size_t count = 0;
        Batch* next = nullptr;
    };

    Batch head;
    std::size_t queued = 0;
    std::size_t promised = 0;
    std::size_t capacity = kBatchSize;
};

}  // namespace ardune
