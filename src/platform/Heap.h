// Memory for the library's own objects: the controller, the callback objects and the entries of
// the registration list. Everything the library allocates itself goes through here, so that a
// test build can make any of these allocations fail.
#pragma once

#include <cstddef>
#include <new>

namespace ardune::platform {

// Returns memory for an object of the given size; throws std::bad_alloc when there is none.
void* AllocateObjectMemory(std::size_t size);
// Gives back memory from AllocateObjectMemory; null is ignored.
void FreeObjectMemory(void* memory) noexcept;

// Base for classes whose instances are made with new: routes their memory through the heap above.
struct HeapObject {
    static void* operator new(std::size_t size) { return AllocateObjectMemory(size); }
    static void operator delete(void* memory) noexcept { FreeObjectMemory(memory); }
};

// A standard allocator over the same heap, for the containers the library keeps.
template <class T>
struct HeapAllocator {
    using value_type = T;
    HeapAllocator() = default;
    template <class U>
    HeapAllocator(const HeapAllocator<U>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(AllocateObjectMemory(count * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t) noexcept { FreeObjectMemory(memory); }
    template <class U>
    bool operator==(const HeapAllocator<U>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const HeapAllocator<U>&) const noexcept {
        return false;
    }
};

}  // namespace ardune::platform
