// The library's object heap: plain malloc and free, with faults and counts of blocks and bytes.
#include <malloc.h>

#include <cstdlib>

#include "platform/sim/SimState.h"

namespace {

bool AllocationShouldFail(sim::detail::State& state) {
    std::lock_guard<std::mutex> lock(state.heapMutex);
    return state.allocationFault && state.allocationFault->Strikes();
}

}  // namespace

namespace ardune::platform {

void* AllocateObjectMemory(std::size_t size) {
    sim::detail::State& state = sim::detail::TheState();
    if (AllocationShouldFail(state)) {
        throw std::bad_alloc();
    }
    void* memory = std::malloc(size != 0 ? size : 1);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    state.liveAllocations.fetch_add(1);
    state.liveAllocatedBytes.fetch_add(static_cast<long>(malloc_usable_size(memory)));
    state.allocations.fetch_add(1);
    return memory;
}

void FreeObjectMemory(void* memory) noexcept {
    if (memory == nullptr) {
        return;
    }
    sim::detail::State& state = sim::detail::TheState();
    state.liveAllocatedBytes.fetch_sub(static_cast<long>(malloc_usable_size(memory)));
    std::free(memory);
    state.liveAllocations.fetch_sub(1);
}

}  // namespace ardune::platform
