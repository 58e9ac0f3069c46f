#include "api/ModuleState.h"

#include "notify/RunningCalls.h"
#include "platform/ModuleReference.h"

namespace ardune {

ModuleState& Module() noexcept {
    static ModuleState state;
    return state;
}

int ModuleState::Initialise(const NotifyTarget* target) noexcept {
    if (initialised.load()) {
        return 1;
    }
    // Shared: initialisations may run beside the exports, but not beside a teardown, which is
    // the only writer of the guard.
    platform::SharedLock hold(lifecycleLock);
    PVOID parameter = const_cast<NotifyTarget*>(target);
    return InitOnceExecuteOnce(&initOnce, &ModuleState::RunInitialisation, parameter, nullptr) ? 1
                                                                                               : 0;
}

BOOL CALLBACK ModuleState::RunInitialisation(PINIT_ONCE, PVOID target, PVOID*) {
    return Module().Construct(static_cast<const NotifyTarget*>(target)) ? TRUE : FALSE;
}

bool ModuleState::Construct(const NotifyTarget* target) noexcept {
    const bool comStarted = SUCCEEDED(CoInitialize(nullptr));
    // Before the controller registers its callbacks, from which on the platform may call in.
    platform::HoldOwnModule();
    VolumeControl* made = nullptr;
    try {
        made = new VolumeControl(target);
    } catch (...) {
        platform::ReleaseOwnModule();
        if (comStarted) {
            CoUninitialize();
        }
        return false;
    }
    comInitialised = comStarted;
    comThread = GetCurrentThreadId();
    controller.store(made);
    initialised.store(true);
    return true;
}

void ModuleState::TearDown() noexcept {
    if (platform::ProcessIsExiting()) {
        LeaveToProcessExit();
        return;
    }
    // A completion waiting for a hand-off holds the lifecycle lock for up to its whole wait; it
    // is woken first, so that neither the teardown nor the exports queued behind it wait for it.
    WithController([](VolumeControl& current) {
        current.AbandonHandOff();
        return 1;
    });
    platform::ExclusiveLock hold(lifecycleLock);
    if (!initialised.load()) {
        return;
    }
    // Deleting the controller unregisters its callbacks, which may wait for reports running on
    // the platform's threads; those never take the lifecycle lock, so holding it here is safe.
    // A platform need not wait for its calls when unregistering, so those still running in a
    // callback object are waited for too before the host may unload the library.
    delete controller.exchange(nullptr);
    RunningCalls::WaitUntilNone();
    // A CoUninitialize on another thread would undo the host's own initialisation there and
    // could not balance ours, so COM is left to that thread's end in that case.
    if (comInitialised && comThread == GetCurrentThreadId()) {
        CoUninitialize();
    }
    comInitialised = false;
    initialised.store(false);
    InitOnceInitialize(&initOnce);
    // Every call of the platform's has returned, so the code may go; unless a callback object
    // had to be left registered, which keeps the module loaded for good.
    platform::ReleaseOwnModule();
}

void ModuleState::LeaveToProcessExit() noexcept {
    // The exit has ended every other thread wherever it was: a platform thread inside a report
    // still holds the controller's locks and counts as a running call, and a host thread may hold
    // the lifecycle lock. Nothing is waited for, unregistered or given back (the process gives it
    // all back); later calls only find the library not initialised.
    initialised.store(false);
}

}  // namespace ardune
