#include "controller/ReleaseQueue.h"

#include <new>
#include <utility>

namespace ardune {

ReleaseQueue::~ReleaseQueue() {
    ReleaseAll();
    for (Batch* batch = head.next; batch != nullptr;) {
        Batch* const next = batch->next;
        delete batch;
        batch = next;
    }
}

bool ReleaseQueue::Reserve(std::size_t count) noexcept {
    while (queued + promised + count > capacity) {
        try {
            Batch* const added = new Batch();
            added->next = head.next;
            head.next = added;
        } catch (const std::bad_alloc&) {
            return false;
        }
        capacity += kBatchSize;
    }
    promised += count;
    return true;
}

void ReleaseQueue::Unreserve(std::size_t count) noexcept {
    promised = count <= promised ? promised - count : 0;
}

void ReleaseQueue::Push(IUnknown* reference) noexcept {
    if (reference == nullptr) {
        return;
    }
    for (Batch* batch = &head; batch != nullptr; batch = batch->next) {
        if (batch->count < kBatchSize) {
            batch->references[batch->count++] = reference;
            ++queued;
            return;
        }
    }
}

void ReleaseQueue::MoveInto(ReleaseQueue& taken) noexcept {
    // Room that a step still counts on stays here; the queue is only ever emptied when no step is
    // running, so there is none.
    if (promised != 0) {
        return;
    }
    taken.ReleaseAll();
    std::swap(head, taken.head);
    std::swap(queued, taken.queued);
    std::swap(capacity, taken.capacity);
}

void ReleaseQueue::ReleaseAll() noexcept {
    for (Batch* batch = &head; batch != nullptr; batch = batch->next) {
        for (std::size_t index = 0; index < batch->count; ++index) {
            batch->references[index]->Release();
        }
        batch->count = 0;
    }
    queued = 0;
}

}  // namespace ardune
