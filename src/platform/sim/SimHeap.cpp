// The library's object heap: plain malloc and free, with faults, a count of every kind of
// allocation, and counts of live blocks and bytes.
#include <malloc.h>

#include <cstdlib>

#include "platform/sim/SimState.h"

namespace {

// Serves the library's objects from malloc, but first lets two separate sources refuse the
// request: the outcome set for the call that matches the object's kind, and the shared allocation
// fault, consulted under heapMutex. A block that is handed out raises counters in the shared
// State, and freeing it lowers the live ones again. Blocks must therefore come back through
// FreeObjectMemory, or the live counts drift.
bool AllocationShouldFail(sim::detail::State& state) {
    std::lock_guard<std::mutex> lock(state.heapMutex);
    return state.allocationFault && state.allocationFault->Strikes();
}

}  // namespace

namespace ardune::platform {

namespace {

sim::detail::Call AllocationCall(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Controller:
            return sim::detail::Call::NewVolumeControl;
        case ObjectKind::DeviceClient:
            return sim::detail::Call::NewAudioDeviceNotify;
        case ObjectKind::VolumeCallback:
            return sim::detail::Call::NewVolumeNotify;
        case ObjectKind::RegistrationEntry:
            return sim::detail::Call::NewWindowRegistration;
        case ObjectKind::ReleaseBatch:
            return sim::detail::Call::NewReleaseBatch;
        case ObjectKind::DeviceSet:
            return sim::detail::Call::NewDeviceSet;
        case ObjectKind::DeviceText:
            return sim::detail::Call::NewDeviceText;
        case ObjectKind::DeviceList:
            return sim::detail::Call::NewDeviceList;
        case ObjectKind::ApplicationSet:
            return sim::detail::Call::NewApplicationSet;
        case ObjectKind::SessionRecord:
            return sim::detail::Call::NewSessionRecord;
        case ObjectKind::SessionCallback:
            return sim::detail::Call::NewSessionCallback;
    }
    // Reached only when kind holds a value outside the cases above.
    return sim::detail::Call::NewVolumeControl;
}

}  // namespace

void* AllocateObjectMemory(std::size_t size, ObjectKind kind) noexcept {
    sim::detail::State& state = sim::detail::TheState();
    const bool injected = sim::detail::EnterAllocation(AllocationCall(kind)).Fails();
    // The fault is consulted first, so Strikes still runs for an allocation that the injected
    // outcome already refuses.
    if (AllocationShouldFail(state) || injected) {
        return nullptr;
    }
    // malloc(0) may return null, which would look like a failed allocation.
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) {
        return nullptr;
    }
    state.liveAllocations.fetch_add(1);
    // Counts the usable size, which can exceed the request: if 20 bytes yield 24 usable, 24 are
    // added here and 24 subtracted on free.
    state.liveAllocatedBytes.fetch_add(static_cast<long>(malloc_usable_size(memory)));
    state.allocations.fetch_add(1);
    return memory;
}

void FreeObjectMemory(void* memory) noexcept {
    if (memory == nullptr) {
        return;
    }
    sim::detail::State& state = sim::detail::TheState();
    // The size must be read while the block is still allocated.
    state.liveAllocatedBytes.fetch_sub(static_cast<long>(malloc_usable_size(memory)));
    std::free(memory);
    state.liveAllocations.fetch_sub(1);
}

}  // namespace ardune::platform
