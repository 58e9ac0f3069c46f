// ModuleState: the module-wide state behind the exports, the output's and the microphone's
// controllers, the set of the controllers of devices by id, and how they are made and torn down.
// One instance, in static storage.
//
// Every export that reaches a controller counts itself in hostCalls for the whole call, and reads
// the controller only after it has: the teardown takes the controllers away first and then waits
// for the calls that began before (CallsInFlight), so no call finds a deleted controller, and
// calls never wait for each other or for a lock. Inside, the call counts itself once more in the
// controller it uses (VolumeControl::HostCall), which keeps what device changes replace from being
// given back under it.
#pragma once

#include <atomic>
#include <string_view>

#include "controller/ApplicationSet.h"
#include "controller/DeviceSet.h"
#include "controller/NotifyTarget.h"
#include "controller/VolumeControl.h"
#include "errors/LastResult.h"
#include "platform/Platform.h"
#include "sync/CallsInFlight.h"
#include "sync/Pause.h"

namespace ardune {

class ModuleState {
  public:
    // Ardune_Init and Ardune_InitEx: 1 when the library is initialised, by this call or an earlier
    // one; 0 when the initialisation failed in this call. The target may be null. Concurrent
    // callers wait for the one that initialises; after a failure the next one tries again.
    int Initialise(const NotifyTarget* target) noexcept;

    // Ardune_DeInit: deletes the controllers and leaves the module ready to be initialised again.
    // During process exit it only marks the module not initialised (LeaveToProcessExit).
    void TearDown() noexcept;

    // Runs operation(VolumeControl&) on the output's controller while the module is initialised
    // and returns its result; 0 when there is no controller. No exception leaves it.
    template <class Operation>
    int WithController(Operation operation) noexcept {
        const CallsInFlight::Call call(hostCalls);
        VolumeControl* const output = controller.load();
        return output != nullptr ? With(*output, operation) : Failed(kNotInitialised);
    }

    // The same on the microphone's controller, which the first such call makes. While another
    // thread's call is still making it, a call answers 0 at once (not initialised yet).
    template <class Operation>
    int WithMicrophone(Operation operation) noexcept {
        const CallsInFlight::Call call(hostCalls);
        if (VolumeControl* const made = microphone.load()) {
            return With(*made, operation);
        }
        HRESULT missing = S_OK;
        VolumeControl* const made = MakeMicrophone(missing);
        return made != nullptr ? With(*made, operation) : Failed(missing);
    }

    // How a call on a device by id finds its controller when none is held yet: made only when the
    // platform knows the id now (the volume operations), made whatever the id (a registration),
    // or never made (an unregistration).
    enum class DeviceUse { Present, EvenIfAbsent, HeldOnly };

    // Runs operation(VolumeControl&) on the controller of the device of that id, which the first
    // call that names the device makes (see DeviceUse), and returns its result; 0 when there is
    // none, with the reason: not initialised, the platform's for an id it does not know, no
    // memory. For DeviceUse::HeldOnly without a controller, `none` answers.
    template <class Operation, class None>
    int WithDevice(const platform::KeyedText& id, DeviceUse use, Operation operation,
                   None none) noexcept {
        const CallsInFlight::Call call(hostCalls);
        HRESULT missing = S_OK;
        VolumeControl* const device = DeviceFor(id, use, missing);
        if (device != nullptr) {
            return With(*device, operation);
        }
        return SUCCEEDED(missing) ? none() : Failed(missing);
    }

    // Runs operation(DeviceSet&, VolumeControl& output) while the module is initialised.
    template <class Operation>
    int WithDeviceSet(Operation operation) noexcept {
        const CallsInFlight::Call call(hostCalls);
        VolumeControl* const output = controller.load();
        DeviceSet* const set = devices.load();
        if (output == nullptr || set == nullptr) {
            return Failed(kNotInitialised);
        }
        return With(*output, [&](VolumeControl& c) { return operation(*set, c); });
    }

    // Runs operation(ApplicationSet&) on the applications of the default output while the module
    // is initialised.
    template <class Operation>
    int WithApplications(Operation operation) noexcept {
        const CallsInFlight::Call call(hostCalls);
        VolumeControl* const output = controller.load();
        ApplicationSet* const set = applications.load();
        if (output == nullptr || set == nullptr) {
            return Failed(kNotInitialised);
        }
        // The set reads the output's controller only on its own work, which the teardown waits
        // for before the controller goes: the call needs no count of the controller's.
        try {
            return operation(*set);
        } catch (...) {
            return Failed(kNoMemory);
        }
    }

    bool IsInitialised() const noexcept { return controller.load() != nullptr; }

  private:
    template <class Operation>
    static int With(VolumeControl& current, Operation operation) noexcept {
        const VolumeControl::HostCall use(current);
        try {
            return operation(current);
        } catch (...) {
            return Failed(kNoMemory);
        }
    }

    // Makes the microphone's controller on the output's enumerator, for the first caller while the
    // module is initialised, and returns it, or the one another call made meanwhile; null, with
    // the reason in `missing`, when there is none to be had now. The caller is counted in
    // hostCalls, which keeps the teardown waiting for the making.
    VolumeControl* MakeMicrophone(HRESULT& missing) noexcept;

    // The controller of that id, made for the call when the use allows; null with the reason in
    // `missing`, or with S_OK for DeviceUse::HeldOnly when none is held. The caller is counted in
    // hostCalls.
    VolumeControl* DeviceFor(const platform::KeyedText& id, DeviceUse use,
                             HRESULT& missing) noexcept;
    VolumeControl* MakeDevice(VolumeControl& output, DeviceSet& set, const platform::KeyedText& id,
                              HRESULT& missing) noexcept;

    bool Construct(const NotifyTarget* target) noexcept;
    // Shuts down and deletes the controllers of the set, the microphone's and the output's, and
    // then the set: false, with what was left not deleted but cut off and kept alive, when a call
    // may still be running in one of them at the deadline or `mayDelete` is false.
    bool ShutDownAll(ApplicationSet* applicationSet, DeviceSet* set, VolumeControl* microphoneSide,
                     VolumeControl* output, bool mayDelete, const Deadline& deadline) noexcept;
    void LeaveAlive(DeviceSet* set) noexcept;
    void LeaveAlive(ApplicationSet* set) noexcept;
    // Shuts a controller down and deletes it: false, with the controller not deleted, when a call
    // may still be running in it at the deadline. True for none.
    static bool ShutDownAndDelete(VolumeControl* side, const Deadline& deadline) noexcept;
    // Leaves a controller (or none) alive and cut off, and the module loaded for good.
    void LeaveAlive(VolumeControl* side) noexcept;
    void LeaveToProcessExit() noexcept;

    // Set only while initialised.
    std::atomic<VolumeControl*> controller{nullptr};
    // Set by the call that made it, until the teardown.
    std::atomic<VolumeControl*> microphone{nullptr};
    // Whether a call is making the microphone's controller, or has made it; only that call makes
    // it, so nothing ever waits for another thread's making.
    std::atomic<bool> microphoneClaimed{false};
    CallsInFlight hostCalls;
    // The controllers that a teardown left alive for a call still running in them, linked
    // through NextLeftAlive: never deleted, only kept reachable.
    std::atomic<VolumeControl*> leftAlive{nullptr};
    // Set only while initialised; made before the output's controller, deleted after it.
    std::atomic<DeviceSet*> devices{nullptr};
    std::atomic<DeviceSet*> setsLeftAlive{nullptr};
    // Set only while initialised; made after the device set, shut down before every controller.
    std::atomic<ApplicationSet*> applications{nullptr};
    // The applications' sets that a teardown left alive, linked through NextLeftAlive.
    std::atomic<ApplicationSet*> applicationsLeftAlive{nullptr};
    // Keeps initialisations and teardowns from overlapping; only those take it.
    SRWLOCK lifecycleLock = SRWLOCK_INIT;
};

ModuleState& Module() noexcept;

}  // namespace ardune
