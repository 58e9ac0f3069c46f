// Work for a thread of the process's thread pool: for what may not run on the platform's
// notification threads (giving back the last reference on a device or a volume control) and needs
// no host thread to come by.
#pragma once

namespace ardune::platform {

// One piece of work, in storage of the submitter's that stays valid until `run` has begun.
struct PoolWork {
    void (*run)(void* context) = nullptr;
    void* context = nullptr;
    // The module's reference that keeps the library's code mapped while the work runs; the
    // platform layer's own.
    void* heldModule = nullptr;
};

// Runs work.run(work.context) once on a thread of the pool. The library's code stays mapped
// until `run` has returned, whatever the host unloads meanwhile. False, and nothing runs, when
// the work could not be submitted.
bool SubmitToThreadPool(PoolWork& work) noexcept;

}  // namespace ardune::platform
