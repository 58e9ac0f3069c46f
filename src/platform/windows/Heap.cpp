// On Windows the library's objects live on the C++ run time's heap.
#include "platform/Heap.h"

namespace ardune::platform {

void* AllocateObjectMemory(std::size_t size, ObjectKind) {
    return ::operator new(size);
}

void FreeObjectMemory(void* memory) noexcept {
    ::operator delete(memory);
}

}  // namespace ardune::platform
