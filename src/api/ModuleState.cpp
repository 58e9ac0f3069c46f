#include "api/ModuleState.h"

#include "controller/DeviceList.h"

#include "platform/ComThreadMark.h"
#include "platform/ModuleReference.h"
#include "sync/Locks.h"
#include "sync/ModuleLifetime.h"
#include "sync/Pause.h"
#include "sync/RunningCalls.h"

namespace ardune {

namespace {

// How long a teardown waits, in all, for the calls in flight before it leaves them what they may
// still reach: far beyond what a call takes, short enough for a host that waits on it.
constexpr DWORD kTeardownWaitMilliseconds = 2000;

}  // namespace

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
    // Only memory can fail here: the enumerator is there already. The next call tries again.
    VolumeControl* const made = new VolumeControl(kMicrophone, output->Enumerator());
    if (made == nullptr) {
        missing = kNoMemory;
        microphoneClaimed.store(false);
        return nullptr;
    }
    microphone.store(made);
    if (controller.load() != output) {
        // A teardown that gave up waiting for this call has passed meanwhile: the controller is
        // left alive, unused, and never to a later initialisation.
        VolumeControl* expected = made;
        microphone.compare_exchange_strong(expected, nullptr);
        LeaveAlive(made);
    }
    return made;
}

VolumeControl* ModuleState::DeviceFor(const platform::KeyedText& id, DeviceUse use,
                                      HRESULT& missing) noexcept {
    // Read after this call was counted: the teardown takes both away before it waits.
    VolumeControl* const output = controller.load();
    DeviceSet* const set = devices.load();
    missing = kNotInitialised;
    if (output == nullptr || set == nullptr) {
        return nullptr;
    }
    missing = S_OK;
    if (VolumeControl* const held = set->Find(id)) {
        return held;
    }
    if (use == DeviceUse::HeldOnly) {
        return nullptr;
    }
    if (use == DeviceUse::Present) {
        // An id that the platform does not know is no device: nothing is kept for it.
        const platform::ComPtr<IMMDeviceEnumerator> enumerator = output->Enumerator();
        missing = enumerator ? FindDevice(*enumerator, id.View().data()) : kNoDevice;
        if (FAILED(missing)) {
            return nullptr;
        }
    }
    return MakeDevice(*output, *set, id, missing);
}

VolumeControl* ModuleState::MakeDevice(VolumeControl& output, DeviceSet& set,
                                       const platform::KeyedText& id, HRESULT& missing) noexcept {
    missing = kNoMemory;
    platform::HeapText kept = platform::HeapText::Copy(id.View());
    if (!kept) {
        return nullptr;
    }
    VolumeControl* const made = new VolumeControl(std::move(kept), output.Enumerator());
    if (made == nullptr) {
        return nullptr;
    }
    missing = S_OK;
    VolumeControl* const device = set.Add(made);
    if (controller.load() != &output) {
        // A teardown that gave up waiting for this call has passed meanwhile and left the set
        // alive; what this call added reaches nobody either.
        made->CutOff();
        ModuleLifetime::KeepForGood();
    }
    return device;
}

bool ModuleState::Construct(const NotifyTarget* target) noexcept {
    const bool comStarted = SUCCEEDED(CoInitialize(nullptr));
    // Before the controller makes its callbacks, which the platform may call from then on.
    ModuleLifetime::HoldWhileInitialised();
    VolumeControl* made = nullptr;
    try {
        made = new VolumeControl(target);
        if (made == nullptr) {
            RecordResult(kNoMemory);
        }
    } catch (...) {
        // The enumerator could not be made, and the controller recorded the platform's reason.
    }
    DeviceSet* const set = made != nullptr ? new DeviceSet : nullptr;
    ApplicationSet* const applicationSet = set != nullptr ? new ApplicationSet(*made) : nullptr;
    if (made != nullptr && applicationSet == nullptr) {
        RecordResult(kNoMemory);
        delete set;
        ShutDownAndDelete(made, Deadline(kTeardownWaitMilliseconds));
        made = nullptr;
    }
    if (made == nullptr) {
        ModuleLifetime::LetGoAfterTeardown(Deadline(kTeardownWaitMilliseconds));
        if (comStarted) {
            CoUninitialize();
        }
        return false;
    }
    if (comStarted) {
        platform::ComThreadMark::MarkThisThread();
    }
    // Nobody can have registered for device changes before this: no report missed one.
    made->TellDeviceChangesTo(set->Changes());
    made->TellSwitchesTo(*applicationSet);
    devices.store(set);
    applications.store(applicationSet);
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
    // Every wait below ends by this deadline: a call in flight may need what the caller holds
    // (the loader's lock, when this runs inside a DllMain) and would otherwise never return.
    const Deadline deadline(kTeardownWaitMilliseconds);
    current->AbandonHandOff();
    const bool hostCallsReturned = hostCalls.WaitForEarlierCallsWhile(
        [&deadline] { return deadline.PauseBeforeLookingAgain(); });
    // A call that was making the microphone's controller, or a device's, has put it in place by
    // now, unless it is still running.
    VolumeControl* const microphoneSide = microphone.exchange(nullptr);
    microphoneClaimed.store(false);
    DeviceSet* const set = devices.exchange(nullptr);
    ApplicationSet* const applicationSet = applications.exchange(nullptr);
    if (!ShutDownAll(applicationSet, set, microphoneSide, current, hostCallsReturned, deadline)) {
        return;
    }
    // Only the thread that took COM gives it back: a CoUninitialize on another thread would undo
    // the host's own initialisation there, so COM is left to that thread's end in that case.
    if (platform::ComThreadMark::TakeFromThisThread()) {
        CoUninitialize();
    }
    // The module goes back now, or with the last callback object that the platform still holds.
    ModuleLifetime::LetGoAfterTeardown(deadline);
}

bool ModuleState::ShutDownAll(ApplicationSet* applicationSet, DeviceSet* set,
                              VolumeControl* microphoneSide, VolumeControl* output, bool mayDelete,
                              const Deadline& deadline) noexcept {
    // The devices' and the microphone's controllers share the output's enumerator, so they go
    // first; the set goes last, since the output's reports post to its list. When a call may
    // still be running in a controller at the deadline, that one and what is left after it stay
    // alive, cut off. While a host call may still be running, nothing is deleted at all: it may
    // be walking the set.
    bool finished = mayDelete;
    // The applications first: their work reads the output's device. The output's reports stop
    // telling them of switches first; a report that read them before is waited for in their
    // shutdown, with every other call of the platform's that began before.
    if (applicationSet != nullptr && output != nullptr) {
        output->StopTellingSwitches();
    }
    if (applicationSet != nullptr) {
        finished = finished && applicationSet->ShutDown(deadline);
        if (finished && !applicationSet->KeptByThePlatform()) {
            delete applicationSet;
        } else {
            LeaveAlive(applicationSet);
        }
    }
    const auto shutDown = [&](VolumeControl* side) {
        finished = finished && ShutDownAndDelete(side, deadline);
        if (!finished) {
            LeaveAlive(side);
        }
    };
    VolumeControl* device = set != nullptr ? set->TakeAll() : nullptr;
    while (device != nullptr) {
        VolumeControl* const next = device->NextInSet().load();
        shutDown(device);
        device = next;
    }
    shutDown(microphoneSide);
    shutDown(output);
    if (!finished) {
        LeaveAlive(set);
        return false;
    }
    delete set;
    return true;
}

void ModuleState::LeaveAlive(ApplicationSet* set) noexcept {
    ApplicationSet* head = applicationsLeftAlive.load();
    do {
        set->NextLeftAlive() = head;
    } while (!applicationsLeftAlive.compare_exchange_weak(head, set));
    ModuleLifetime::KeepForGood();
}

void ModuleState::LeaveAlive(DeviceSet* set) noexcept {
    if (set == nullptr) {
        return;
    }
    DeviceSet* head = setsLeftAlive.load();
    do {
        set->NextLeftAlive() = head;
    } while (!setsLeftAlive.compare_exchange_weak(head, set));
    ModuleLifetime::KeepForGood();
}

void ModuleState::LeaveAlive(VolumeControl* side) noexcept {
    if (side != nullptr) {
        side->CutOff();
        VolumeControl* head = leftAlive.load();
        do {
            side->NextLeftAlive() = head;
        } while (!leftAlive.compare_exchange_weak(head, side));
    }
    // What a call still running may reach is never deleted, and its code never unmapped.
    ModuleLifetime::KeepForGood();
}

bool ModuleState::ShutDownAndDelete(VolumeControl* side, const Deadline& deadline) noexcept {
    if (side == nullptr) {
        return true;
    }
    if (!side->ShutDown(deadline)) {
        return false;
    }
    delete side;
    return true;
}

void ModuleState::LeaveToProcessExit() noexcept {
    // The exit has ended every other thread wherever it was: a platform thread inside a report
    // still holds the controller's locks and counts as a running call, and a host thread may hold
    // the lifecycle lock. Nothing is waited for, unregistered or given back (the process gives it
    // all back); later calls only find the library not initialised.
    controller.store(nullptr);
    microphone.store(nullptr);
    devices.store(nullptr);
    applications.store(nullptr);
}

}  // namespace ardune
