// Memory for the library's own objects: the controllers, the callback objects, the entries of the
// registration list, the release queue's batches and the devices' ids. Everything the library
// allocates itself goes through here, each allocation named by what it is for, so that a test build
// can make any one of them fail.
//
// Running out of memory is an answer, never an exception: throwing one needs memory of its own
// (the exception object, and the run time's per-thread bookkeeping on a thread's first throw),
// and a run time that finds none ends the host's process. So nothing here throws, and a new of a
// heap object gives null when there is no memory, which its caller turns into a result.
#pragma once

#include <cstddef>

namespace ardune::platform {

// What an allocation is for.
enum class ObjectKind {
    Controller,
    DeviceClient,
    VolumeCallback,
    RegistrationEntry,
    ReleaseBatch,
    // The set of the devices that hosts named by their ids, and the list of their sides.
    DeviceSet,
    // A device's id, kept by the library.
    DeviceText,
    // A list of device ids, read for a host.
    DeviceList,
    // The applications of the default output, and the record of each of their sessions.
    ApplicationSet,
    SessionRecord,
    // The callback objects of the sessions: each session's events, and the news of new ones.
    SessionCallback,
};

// Returns memory for an object of the given size, or null when there is none.
void* AllocateObjectMemory(std::size_t size, ObjectKind kind) noexcept;
// Gives back memory from AllocateObjectMemory; null is ignored.
void FreeObjectMemory(void* memory) noexcept;

// Base for classes whose instances are made with new: routes their memory through the heap above.
// The allocation function does not throw, so a new-expression gives null without memory, and
// constructs nothing.
template <ObjectKind kKind>
struct HeapObject {
    static void* operator new(std::size_t size) noexcept {
        return AllocateObjectMemory(size, kKind);
    }
    static void operator delete(void* memory) noexcept { FreeObjectMemory(memory); }
};

}  // namespace ardune::platform
