#include "api/ModuleState.h"

#include <new>

#include "notify/RunningCalls.h"
#include "platform/ComThreadMark.h"
#include "platform/ModuleReference.h"

namespace ardune {

namespace {

// Exports return quickly; the teardown looks again this often until they have.
constexpr DWORD kPollMilliseconds = 1;

}  // namespace

ModuleState& Module() noexcept {
    static ModuleState state;
    return state;
}

int ModuleState::Initialise(const NotifyTarget* target) noexcept {
    if (initialised.load()) {
        return Succeeded();
    }
    platform::ExclusiveLock hold(lifecycleLock);
    PVOID parameter = const_cast<NotifyTarget*>(target);
    // A failed run has recorded its reason on this thread.
    RecordResult(E_FAIL);
    if (!InitOnceExecuteOnce(&initOnce, &ModuleState::RunInitialisation, parameter, nullptr)) {
        return 0;
    }
    return Succeeded();
}

void ModuleState::MakeMicrophone() noexcept {
    platform::ExclusiveLock hold(lifecycleLock);
    VolumeControl* const output = controller.load();
    if (output == nullptr || microphone.load() != nullptr) {
        return;
    }
    try {
        microphone.store(new VolumeControl(kMicrophone, output->Enumerator()));
    } catch (...) {
        // Only memory can fail here: the enumerator is there already.
    }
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
    initialised.store(true);
    return true;
}

void ModuleState::TearDown() noexcept {
    if (platform::ProcessIsExiting()) {
        LeaveToProcessExit();
        return;
    }
    platform::ExclusiveLock hold(lifecycleLock);
    // From here no export reaches the controller; those already in it are waited for. A
    // completion waiting for a hand-off is woken first, so that the wait is short.
    VolumeControl* const current = controller.exchange(nullptr);
    if (current == nullptr) {
        return;
    }
    VolumeControl* const microphoneSide = microphone.exchange(nullptr);
    current->AbandonHandOff();
    WaitForHostCalls();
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
    controller.store(nullptr);
    microphone.store(nullptr);
    initialised.store(false);
}

void ModuleState::WaitForHostCalls() noexcept {
    hostCalls.WaitForEarlierCalls([] { Sleep(kPollMilliseconds); });
}

}  // namespace ardune
