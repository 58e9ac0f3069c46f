// ModuleState: the module-wide state behind the exports, the one controller and how it is made
// and torn down. One instance, in static storage.
//
// Every export that reaches the controller counts itself in hostCalls for the whole call, and
// reads the controller only after it has: the teardown takes the controller away first and then
// waits for the calls that began before (CallsInFlight), so no call finds a deleted controller,
// and calls never wait for each other or for a lock. The same count tells the controller when a
// volume control that a device change replaced can no longer be in use
// (VolumeControl::ReleaseReplacedObjects).
#pragma once

#include <atomic>

#include "controller/NotifyTarget.h"
#include "controller/VolumeControl.h"
#include "errors/LastResult.h"
#include "notify/CallsInFlight.h"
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

    // Runs operation(VolumeControl&) on the output's controller while the module is
    // initialised and returns its result; 0 when there is no controller. No exception leaves it.
    template <class Operation>
    int WithController(Operation operation) noexcept {
        return With(controller, operation);
    }

    // The same on the microphone's controller, which the first call makes.
    template <class Operation>
    int WithMicrophone(Operation operation) noexcept {
        if (microphone.load() == nullptr) {
            MakeMicrophone();
        }
        return With(microphone, operation);
    }

    bool IsInitialised() const noexcept { return controller.load() != nullptr; }

  private:
    template <class Operation>
    int With(const std::atomic<VolumeControl*>& which, Operation operation) noexcept {
        const CallsInFlight::Call call(hostCalls);
        VolumeControl* const current = which.load();
        if (current == nullptr) {
            return Failed(IsInitialised() ? kNoMemory : kNotInitialised);
        }
        int result = 0;
        try {
            result = operation(*current);
        } catch (...) {
            RecordResult(kNoMemory);
        }
        // On its way out, a call gives back what device changes replaced on either side, so that
        // a host that calls only one side never keeps the other's old devices.
        current->ReleaseReplacedObjects(hostCalls);
        const std::atomic<VolumeControl*>& otherSide =
            &which == &controller ? microphone : controller;
        if (VolumeControl* const other = otherSide.load()) {
            other->ReleaseReplacedObjects(hostCalls);
        }
        return result;
    }

    // Makes the microphone's controller on the output's enumerator, while the module is
    // initialised; without memory for it, the next microphone call tries again.
    void MakeMicrophone() noexcept;

    static BOOL CALLBACK RunInitialisation(PINIT_ONCE guard, PVOID target, PVOID* context);
    bool Construct(const NotifyTarget* target) noexcept;
    void WaitForHostCalls() noexcept;
    void LeaveToProcessExit() noexcept;

    std::atomic<bool> initialised{false};
    // Set only while initialised.
    std::atomic<VolumeControl*> controller{nullptr};
    // Made by the first microphone call; the lifecycle lock keeps that apart from the teardown.
    std::atomic<VolumeControl*> microphone{nullptr};
    CallsInFlight hostCalls;
    // Runs the initialisation once: concurrent callers wait for the one that runs it, and a
    // failed run leaves it open for the next. Opened again by the teardown.
    INIT_ONCE initOnce = INIT_ONCE_STATIC_INIT;
    // Keeps an initialisation and a teardown from overlapping; only those two take it.
    SRWLOCK lifecycleLock = SRWLOCK_INIT;
};

ModuleState& Module() noexcept;

}  // namespace ardune
