// On Windows the library's objects live on the C run time's heap, taken straight from malloc: the
// C++ run time's operator new reports a failure by throwing, and its nothrow form is built on the
// throwing one, catching what it throws.
#include "platform/Heap.h"

#include <cstdlib>

namespace ardune::platform {

void* AllocateObjectMemory(std::size_t size, ObjectKind) noexcept {
    return std::malloc(size != 0 ? size : 1);
}

void FreeObjectMemory(void* memory) noexcept {
    std::free(memory);
}

}  // namespace ardune::platform
