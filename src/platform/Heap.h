// Memory for the library's own objects: the controller, the callback objects and the entries of
// the registration list. Everything the library allocates itself goes through here, each
// allocation named by what it is for, so that a test build can make any one of them fail.
#pragma once

#include <cstddef>
#include <new>

namespace ardune::platform {

// What an allocation is for.
enum class ObjectKind {
    Controller,
    DeviceClient,
    VolumeCallback,
    RegistrationEntry,
    ReleaseBatch,
};

// Returns memory for an object of the given size; throws std::bad_alloc when there is none.
void* AllocateObjectMemory(std::size_t size, ObjectKind kind);
// Gives back memory from AllocateObjectMemory; null is ignored.
void FreeObjectMemory(void* memory) noexcept;

// Base for classes whose instances are made with new: routes their memory through the heap above.
template <ObjectKind kKind>
struct HeapObject {
    static void* operator new(std::size_t size) { return AllocateObjectMemory(size, kKind); }
    static void operator delete(void* memory) noexcept { FreeObjectMemory(memory); }
};

// A standard allocator over the same heap, for the containers the library keeps.
template <class T, ObjectKind kKind>
struct HeapAllocator {
    using value_type = T;
    template <class U>
    struct rebind {
        using other = HeapAllocator<U, kKind>;
    };
    HeapAllocator() = default;
    template <class U>
    HeapAllocator(const HeapAllocator<U, kKind>&) noexcept {}
    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
            throw std::bad_alloc();
        }
        return static_cast<T*>(AllocateObjectMemory(count * sizeof(T), kKind));
    }
    void deallocate(T* memory, std::size_t) noexcept { FreeObjectMemory(memory); }
    template <class U>
    bool operator==(const HeapAllocator<U, kKind>&) const noexcept {
        return true;
    }
    template <class U>
    bool operator!=(const HeapAllocator<U, kKind>&) const noexcept {
        return false;
    }
};

}  // namespace ardune::platform
