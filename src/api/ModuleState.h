// ModuleState: the module-wide state behind the exports, the one controller and how it is made
// and torn down. One instance, in static storage.
//
// The lifecycle lock makes a teardown and the calls that use the controller exclusive: every
// export that reaches the controller holds it shared for the whole call, and the teardown holds it
// exclusive, so it waits for the calls already running and no later call finds a deleted
// controller. Calls holding it shared never wait for each other.
#pragma once

#include <atomic>

#include "controller/NotifyTarget.h"
#include "controller/VolumeControl.h"
#include "platform/Platform.h"
#include "platform/SrwLockGuard.h"

namespace ardune {

class ModuleState {
  public:
    // Ardune_Init and Ardune_InitEx: 1 when the library is initialised, by this call or an earlier
    // one; 0 when the initialisation failed in this call. The target may be null.
    int Initialise(const NotifyTarget* target) noexcept;

    // Ardune_DeInit: deletes the controller and leaves the module ready to be initialised again.
    // During process exit it only marks the module not initialised (LeaveToProcessExit).
    void TearDown() noexcept;

    // Runs operation(VolumeControl&) while the module is initialised and returns its result;
    // 0 when there is no controller. No exception leaves it.
    template <class Operation>
    int WithController(Operation operation) noexcept {
        platform::SharedLock hold(lifecycleLock);
        VolumeControl* current = initialised.load() ? controller.load() : nullptr;
        if (current == nullptr) {
            return 0;
        }
        try {
            return operation(*current);
        } catch (...) {
            return 0;
        }
    }

  private:
    static BOOL CALLBACK RunInitialisation(PINIT_ONCE guard, PVOID target, PVOID* context);
    bool Construct(const NotifyTarget* target) noexcept;
    void LeaveToProcessExit() noexcept;

    std::atomic<bool> initialised{false};
    std::atomic<VolumeControl*> controller{nullptr};
    // Runs the initialisation once: concurrent callers wait for the one that runs it, and a
    // failed run leaves it open for the next. Opened again by the teardown.
    INIT_ONCE initOnce = INIT_ONCE_STATIC_INIT;
    SRWLOCK lifecycleLock = SRWLOCK_INIT;
    // Whether the initialisation's CoInitialize succeeded, and on which thread: only that thread
    // can balance it.
    bool comInitialised = false;
    DWORD comThread = 0;
};

ModuleState& Module() noexcept;

}  // namespace ardune
