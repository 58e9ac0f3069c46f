/*
 * Keeps references in a chain of sixteen-place batches until they are given back. Reserve
 * lengthens the chain beforehand, so that Push only has to find a free place. Taking or releasing
 * references empties batches but keeps them linked; only the destructor deletes them, and not the
 * head, which is a member.
 */
#include "controller/ReleaseQueue.h"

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
    // With 10 queued and 4 promised, asking for 3 makes 17, so one batch raises the capacity from
    // 16 to 32.
    while (queued + promised + count > capacity) {
        Batch* const added = new Batch();
        if (added == nullptr) {
            return false;
        }
        added->next = head.next;
        head.next = added;
        capacity += kBatchSize;
    }
    promised += count;
    return true;
}

void ReleaseQueue::Unreserve(std::size_t count) noexcept {
    // Stops at zero, since an unsigned subtraction would wrap round.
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

std::size_t ReleaseQueue::TakeUpTo(IUnknown** taken, std::size_t most) noexcept {
    std::size_t moved = 0;
    for (Batch* batch = &head; batch != nullptr && moved < most; batch = batch->next) {
        while (batch->count > 0 && moved < most) {
            // Taking from the end keeps each batch's used places contiguous from index 0; the
            // order of queuing is not kept.
            taken[moved++] = batch->references[--batch->count];
            batch->references[batch->count] = nullptr;
        }
    }
    queued -= moved;
    return moved;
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
