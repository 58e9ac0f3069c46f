#include "api/ModuleState.h"

#include "notify/RunningCalls.h"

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
    VolumeControl* made = nullptr;
    try {
        made = new VolumeControl(target);
    } catch (...) {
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
}

}  // namespace ardune
