// The library's object heap: plain malloc and free, with faults and a count of live blocks.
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
    return memory;
}

void FreeObjectMemory(void* memory) noexcept {
    if (memory == nullptr) {
        return;
    }
    std::free(memory);
    sim::detail::TheState().liveAllocations.fetch_sub(1);
}

}  // namespace ardune::platform
