#include "api/ModuleState.h"

#include <new>

#include "platform/ComThreadMark.h"
#include "platform/ModuleReference.h"
#include "sync/Locks.h"
#include "sync/Pause.h"
#include "sync/RunningCalls.h"

namespace ardune {

ModuleState& Module() noexcept {
    static ModuleState state;
    return state;
}

int ModuleState::Initialise(const NotifyTarget* target) noexcept {
    if (IsInitialised()) {
        return Succeeded();
    }
    ExclusiveLock hold(lifecycleLock);
    // Another caller may have initialised while this one waited for the lock.
    if (IsInitialised()) {
        return Succeeded();
    }
    // A failed construction has recorded its reason on this thread.
    return Construct(target) ? Succeeded() : 0;
}

VolumeControl* ModuleState::MakeMicrophone(HRESULT& missing) noexcept {
    // Read after this call was counted: the teardown takes the output away before it waits.
    VolumeControl* const output = controller.load();
    missing = kNotInitialised;
    if (output == nullptr || microphoneClaimed.exchange(true)) {
        // Not initialised, torn down, or another call is making it right now.
        return microphone.load();
    }
    try {
        VolumeControl* const made = new VolumeControl(kMicrophone, output->Enumerator());
        microphone.store(made);
        return made;
    } catch (...) {
        // Only memory can fail here: the enumerator is there already. The next call tries again.
        missing = kNoMemory;
        microphoneClaimed.store(false);
        return nullptr;
    }
}

bool ModuleState::Construct(const NotifyTarget* target) noexcept {
    const bool comStarted = SUCCEEDED(CoInitialize(nullptr));
    // Before the controller registers its callbacks, from which on the platform may call in.
    platform::HoldOwnModule();
    VolumeControl* made = nullptr;
    try {
        made = new VolumeControl(target);
    } catch (const std::bad_alloc&) {
        RecordResult(kNoMemory);
    } catch (...) {
        // The enumerator could not be made, and the controller recorded the platform's reason.
    }
    if (made == nullptr) {
        platform::ReleaseOwnModule();
        if (comStarted) {
            CoUninitialize();
        }
        return false;
    }
    if (comStarted) {
        platform::ComThreadMark::MarkThisThread();
    }
    controller.store(made);
    return true;
}

void ModuleState::TearDown() noexcept {
    if (platform::ProcessIsExiting()) {
        LeaveToProcessExit();
        return;
    }
    ExclusiveLock hold(lifecycleLock);
    // From here no export reaches the controllers; those already in them are waited for. A
    // completion waiting for a hand-off is woken first, so that the wait is short.
    VolumeControl* const current = controller.exchange(nullptr);
    if (current == nullptr) {
        return;
    }
    current->AbandonHandOff();
    WaitForHostCalls();
    // A call that was making the microphone's controller has put it in place by now.
    VolumeControl* const microphoneSide = microphone.exchange(nullptr);
    microphoneClaimed.store(false);
    // The microphone's controller shares the output's enumerator, so it goes first.
    delete microphoneSide;
    // Deleting the controller unregisters its callbacks and waits for the platform's calls still
    // running in them. A platform need not wait for its calls when unregistering, and may still
    // give back its references afterwards, so those are waited for too before the host may unload
    // the library.
    delete current;
    RunningCalls::WaitUntilNone();
    // Only the thread that took COM gives it back: a CoUninitialize on another thread would undo
    // the host's own initialisation there, so COM is left to that thread's end in that case.
    if (platform::ComThreadMark::TakeFromThisThread()) {
        CoUninitialize();
    }
    // Every call of the platform's has returned, so the code may go; unless a callback object
    // had to be left registered, which keeps the module loaded for good.
    platform::ReleaseOwnModule();
}

void ModuleState::LeaveToProcessExit() noexcept {
    // The exit has ended every other thread wherever it was: a platform thread inside a report
    // still holds the controller's locks and counts as a running call, and a host thread may hold
    // the lifecycle lock. Nothing is waited for, unregistered or given back (the process gives it
    // all back); later calls only find the library not initialised.
    controller.store(nullptr);
    microphone.store(nullptr);
}

void ModuleState::WaitForHostCalls() noexcept {
    hostCalls.WaitForEarlierCalls(PauseBeforeLookingAgain);
}

}  // namespace ardune
