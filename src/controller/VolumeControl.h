// VolumeControl: the library's one kind of controller. Each holds the platform objects through
// which the library reaches one endpoint (the device enumerator, the endpoint and its volume
// control), the two callback objects and the hosts' window registrations; it answers the volume
// and mute operations and follows the platform's reports of device changes. The endpoint is a
// default one (the output's, render in the multimedia role; the microphone's, capture in the
// console role), which the controller follows when the default changes, or one device named by
// its id, whatever the defaults are.
//
// How its state is shared (docs/threading.md): every step reads what it needs under the state
// lock, makes its platform calls with no lock held, and puts its result in place under the lock
// only if nothing newer was put in place meanwhile; whatever it replaced, or a result that lost,
// goes to the release queue, which work on a thread of the pool empties once every call that
// could still be using it has returned.
#pragma once

#include <atomic>
#include <cstddef>

#include <string_view>
#include "controller/HandOff.h"
#include "controller/NotifyTarget.h"
#include "controller/ReleaseQueue.h"
#include "errors/LastResult.h"

#include "notify/AudioDeviceNotify.h"
#include "notify/DeviceChanges.h"
#include "notify/DeviceReports.h"
#include "notify/RegistrationList.h"
#include "notify/VolumeNotify.h"
#include "platform/ComPtr.h"
#include "platform/Heap.h"
#include "platform/HeapText.h"
#include "platform/Platform.h"
#include "platform/PropertyValue.h"
#include "platform/TaskText.h"
#include "platform/ThreadPool.h"
#include "sync/CallsInFlight.h"
#include "sync/Pause.h"

namespace ardune {

class ApplicationSet;

// Accompanies every level change that the library asks for:
// {D45AE01B-1E5F-409B-AF09-BF273ECF110D}.
extern const GUID VolumeEventContext;

// Which default endpoint a controller follows, and how it tells its hosts of a switch.
struct EndpointRole {
    EDataFlow flow;
    ERole role;
    // After a switch that it followed by itself, every registration is posted the new device's
    // level and mute state.
    bool announcesSwitches;
};

// The default output, which the library is about: render, multimedia role.
inline constexpr EndpointRole kOutput{eRender, eMultimedia, false};
// The microphone: capture, console role.
inline constexpr EndpointRole kMicrophone{eCapture, eConsole, true};

class VolumeControl : public DeviceReports,
                      public platform::HeapObject<platform::ObjectKind::Controller> {
  public:
    // Takes the enumerator, registers the device client, makes the volume callback, takes the
    // default render endpoint with its volume control and, when one is given, keeps the
    // notification target as SetNotifyTarget does. Raises create_object_failed when the
    // enumerator cannot be made; a missing endpoint only leaves the controller not ready.
    explicit VolumeControl(const NotifyTarget* target = nullptr);
    // A controller of another default endpoint, on an enumerator that a controller already has;
    // it follows switches by itself and has no notification target.
    VolumeControl(const EndpointRole& follows, platform::ComPtr<IMMDeviceEnumerator> shared);
    // A controller of the device of that id, on an enumerator that a controller already has. It
    // follows no default; when the device goes away it gives back what it held, and when the
    // device comes back it takes it again and posts its state to every registration. `id` must
    // hold the text.
    VolumeControl(platform::HeapText id, platform::ComPtr<IMMDeviceEnumerator> shared);
    // Gives back every platform object, after a ShutDown that returned true; without one it shuts
    // down first, waiting as long as the calls take. Runs on a host thread.
    virtual ~VolumeControl();

    // The teardown's part: cuts both callback objects off from the controller, waits until the
    // deadline for the platform's calls that could still reach it and for the release work, and
    // then unregisters the callbacks. True when done: the controller may be deleted. False when a
    // wait ran out: a call may still be running in it, so it must stay alive, with everything it
    // holds, for good; it reaches no host any more.
    bool ShutDown(const Deadline& deadline) noexcept;
    // ShutDown's first step, for a controller that has to be left alive: later reports reach
    // nothing in it, and nothing is posted to its registrations any more.
    void CutOff() noexcept;
    // The link of the list in which the module keeps the controllers left alive so, reachable for
    // the life of the process; the module's alone.
    VolumeControl*& NextLeftAlive() noexcept { return nextLeftAlive; }
    // The link of the module's set of the controllers of devices by id; the set's alone.
    std::atomic<VolumeControl*>& NextInSet() noexcept { return nextInSet; }
    // Whether this controller is the one of the device of that id.
    bool Follows(const platform::KeyedText& id) const noexcept {
        return followedId && followedId.Keyed() == id;
    }
    const platform::KeyedText& FollowedId() const noexcept { return followedId.Keyed(); }

    // From now on the controller's device reports are posted to the registrations of `changes`,
    // which must outlive the controller's shutdown. The output's controller only.
    void TellDeviceChangesTo(DeviceChanges& changes) noexcept { tells.store(&changes); }
    // From now on a switch of the default that the controller follows is told to `applications`,
    // which must outlive the controller's shutdown. The output's controller only.
    void TellSwitchesTo(ApplicationSet& applications) noexcept {
        applicationsToTell.store(&applications);
    }
    // No switch is told from now on; a report that began before may still tell one.
    void StopTellingSwitches() noexcept { applicationsToTell.store(nullptr); }
    // A reference of the caller's own on the device followed now, or null.
    platform::ComPtr<IMMDevice> FollowedDeviceNow();

    // Keeps the window and the message for default-device changes; the first call also makes the
    // hand-off event, which later ones keep. A null or broadcast window is nobody to tell: the
    // controller then completes changes itself, as for a message of 0.
    virtual int SetNotifyTarget(const NotifyTarget* target);
    // The host's half of a default-device change: 1 when a change was taken over; 0 at once when
    // no report has started since the last one was taken over, or when the controller completes
    // changes itself; 0 after 3000 ms when a started report did not finish.
    virtual int CompleteDefaultDeviceChange();
    virtual int HandleDeviceRemoved();
    // The platform's half of a default-device change. Without a default-device message to post,
    // it completes the change itself.
    HRESULT HandleDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) override;
    // The other device reports: a controller of a default rebuilds when a device becomes active or
    // not present, one of a device by id when its own device is reported; and the controller that
    // tells of device changes posts each to its registrations.
    void HandleDeviceStateChanged(LPCWSTR deviceId, DWORD newState) override;
    void HandleDeviceAdded(LPCWSTR deviceId) override;
    void HandleDeviceGone(LPCWSTR deviceId) override;
    void HandleDeviceRenamed(LPCWSTR deviceId) override;
    virtual int IsReady();
    // Rebuilds the device, its volume control and the volume callback after a device-state
    // change; the registrations stay where they are.
    int Reinitialize() override;

    // Counts a host call for its scope as one that may use the controller's objects without a
    // reference of its own: nothing replaced is given back until every call that began before it
    // was replaced has returned. Every host call into the controller holds one.
    class HostCall {
      public:
        explicit HostCall(VolumeControl& into) noexcept : counted(into.users) {}
        HostCall(const HostCall&) = delete;
        HostCall& operator=(const HostCall&) = delete;

      private:
        const CallsInFlight::Call counted;
    };

    // The volume operations: 1 when the platform accepted the call, else 0 with nothing written.
    // The caller holds a HostCall for the call. What they read goes to a place of the library's
    // own; the export copies it to the host's once it is out of the controller.
    int GetMuteState(BOOL* mute);
    int SetMuteState(BOOL mute);
    int GetVolumeLevel(UINT* level);
    int SetVolumeLevel(UINT level);
    int VolumeLevelStepUp();
    int VolumeLevelStepDown();

    // Reads the friendly name of the device followed now into `name`: 1 when it is text that fits
    // in capacity characters with its NUL, else 0.
    int ReadDeviceName(platform::PropertyValue& name, UINT capacity);
    // The same for the id of the device followed now.
    int ReadDeviceId(platform::TaskText& id, UINT capacity);
    // A reference of the caller's own on the enumerator.
    platform::ComPtr<IMMDeviceEnumerator> Enumerator() const { return enumerator; }

    // The window registrations: 1 when the controller holds a volume callback (and, for
    // AddRegistration, the pair was stored), else 0.
    int AddRegistration(HWND window, UINT messageId);
    int RemoveRegistrations(HWND window, UINT messageId);

    // The module is about to be torn down: wakes the completions that are waiting for a hand-off
    // and makes later ones give up at once, so that the teardown does not wait for them.
    void AbandonHandOff();

    VolumeControl(const VolumeControl&) = delete;
    VolumeControl& operator=(const VolumeControl&) = delete;

  private:
    using DevicePtr = platform::ComPtr<IMMDevice>;
    // The size of a cache line on the processors the library runs on.
    static constexpr std::size_t kCacheLine = 64;
    using EndpointVolumePtr = platform::ComPtr<IAudioEndpointVolume>;
    using VolumeNotifyPtr = platform::ComPtr<VolumeNotify>;

    // What the controller follows: a device, the volume control activated on it, and the volume
    // callback with whether it is registered with that control. Steps build one with no lock
    // held and swap it with the controller's under the state lock.
    struct Endpoint {
        DevicePtr device;
        EndpointVolumePtr control;
        VolumeNotifyPtr callback;
        int callbackRegistered = 0;
        // Why there is no device or no control, when there is none.
        HRESULT failure = S_OK;
    };

    // The construction steps.
    int RegisterDeviceNotify();
    int CreateVolumeNotify();
    void TakeDefaultEndpoint();
    void AnnounceChangeDuringConstruction();

    // The steps of the device changes, each with no lock held.
    void Construct(const NotifyTarget* target);
    // The device that the controller follows now, as the platform names it: the default of its
    // flow and role, or the device of its id.
    DevicePtr FollowedDevice(HRESULT& failure);
    DevicePtr DeviceNamed(LPCWSTR deviceId);
    // A volume control on the device, with the callback registered on it when it could be.
    Endpoint Activated(DevicePtr device, VolumeNotifyPtr callback);
    // Activates a volume control on the device that the controller follows now and puts it in
    // place: the host's half of a default-device change, or the controller's own.
    void ActivateOnFollowedDevice();
    // Puts `fresh` in place of the controller's endpoint when nothing was put in place since
    // `seen`, and gives back what it replaced; otherwise gives `fresh` back. True when in place.
    bool PutInPlace(unsigned long seen, Endpoint& fresh, bool callbackIsFresh);
    // Unregisters a replaced or lost endpoint's callback and queues its platform objects.
    void GiveBack(Endpoint& endpoint, bool detachCallback);
    // Reports and the hand-off.
    void FollowNamedDevice(LPCWSTR deviceId, HRESULT untilCompleted);
    // Tells the host of a followed default-device change, or completes it when nobody can be told.
    void TellOrComplete(const HandOff::Telling& telling);
    // Completes a default-device change that nobody is told of, as the host's half would.
    void CompleteUntoldChange();
    // Posts the level and mute state of the control in use to every registration.
    void AnnounceLevelAndMute();
    // A report named the device that a controller of a device by id follows: it takes it again,
    // and tells its registrations when it came back.
    void RebuildNamedDevice(LPCWSTR deviceId);
    // Posts a device change to the registrations of `tells`, on the side the report's device is.
    void TellDeviceChange(LPCWSTR deviceId, UINT change);
    // The side of the report's device: the one learnt for its id, or the platform's answer.
    bool PlaceDevice(const DeviceChanges& changes, LPCWSTR deviceId, DeviceSide& side);

    // Under the state lock.
    unsigned long CurrentGeneration();
    VolumeNotifyPtr CurrentVolumeNotify();
    void SetReadyLocked(bool value);
    // Exchanges the controller's endpoint (device, control, callback, registration) with `other`.
    void SwapEndpointLocked(Endpoint& other);
    void QueueForReleaseLocked(IUnknown* reference);

    // The release work. A step that queued something has it scheduled, with no lock held; the
    // work runs on a thread of the pool, takes what is queued, waits for the calls that began
    // before, gives it back, and goes on while more was queued meanwhile.
    void ScheduleRelease() noexcept;
    static void RunRelease(void* controller) noexcept;
    void GiveBackReplaced() noexcept;
    bool WaitForReleaseWork(const Deadline& deadline) noexcept;

    // ShutDown's step once no call can reach the controller.
    void UnregisterCallbacks() noexcept;

    // Runs call(IAudioEndpointVolume&) on the control in use and records its HRESULT: 1 when it
    // succeeded; 0 when it failed, or when there is no usable control, for the reason why not.
    template <class Call>
    int WithUsableControl(Call call);
    // A host call that finds the controller of a device by id without a usable control takes the
    // device again, on its own thread: true when it is usable now.
    bool TakeNamedDeviceAgain();
    // A registration on a device by id: what taking the device left undone (its volume callback,
    // the callback's registration, the device itself) is done again first.
    void MendNamedDevice();

    // Room in the release queue for what a step may give back, made before the step takes
    // anything from the platform and kept for its whole run.
    class QueueRoom {
      public:
        QueueRoom(VolumeControl& of, std::size_t places);
        ~QueueRoom();
        explicit operator bool() const { return made; }
        QueueRoom(const QueueRoom&) = delete;
        QueueRoom& operator=(const QueueRoom&) = delete;

      private:
        VolumeControl& controller;
        const std::size_t count;
        bool made = false;
    };

    // Guards every field below up to releaseQueue, but for enumerator and deviceNotify, which
    // only construction and teardown write. Held only to read or swap fields and take references,
    // never across a platform call but AddRef and Release.
    SRWLOCK stateLock = SRWLOCK_INIT;

    int ready = 0;
    platform::ComPtr<IMMDeviceEnumerator> enumerator;
    DevicePtr device;
    EndpointVolumePtr endpointVolume;
    VolumeNotifyPtr volumeNotify;
    platform::ComPtr<AudioDeviceNotify> deviceNotify;
    int volumeCallbackRegistered = 0;
    // Counts every change of device, endpointVolume and volumeNotify: a step that read it before
    // its platform calls puts its result in place only if it has not moved since.
    unsigned long generation = 0;
    // Until construction has kept the notification target, a default-device report only notes
    // that it came, and construction announces it.
    bool constructed = false;
    bool changeDuringConstruction = false;
    ReleaseQueue releaseQueue;

    // Whether the platform accepted the device client's registration; construction only.
    bool deviceNotifyRegistered = false;
    // Set by ShutDown, under the state lock: a step still running puts nothing in place any more,
    // so no fresh callback is registered or pointed at the registrations.
    bool shuttingDown = false;
    // Whether ShutDown has run to its end, and whether the platform then kept the device client.
    bool shutDown = false;
    bool clientStillRegistered = false;
    VolumeControl* nextLeftAlive = nullptr;
    std::atomic<VolumeControl*> nextInSet{nullptr};
    // The id of the device that a controller of a device by id follows; empty for the defaults.
    const platform::HeapText followedId;
    // Where the device reports are posted for the hosts; null but for the output's controller.
    std::atomic<DeviceChanges*> tells{nullptr};
    std::atomic<ApplicationSet*> applicationsToTell{nullptr};
    // What host threads write without a pause (their counts) and read on every call
    // (usableControl) are kept off the cache lines that a report writes (the hand-off, the release
    // work's state), so that a report beside busy hosts does not wait for those lines.
    [[maybe_unused]] char apartFromTheFieldsAbove[kCacheLine] = {};
    // endpointVolume while ready, else null: what the volume operations use, read without a lock.
    std::atomic<IAudioEndpointVolume*> usableControl{nullptr};
    [[maybe_unused]] char apartFromTheControl[kCacheLine] = {};
    // The host calls and the reports that may be using the controller's objects without a
    // reference of their own; only the release work moves its phase.
    CallsInFlight users;
    [[maybe_unused]] char apartFromTheCounts[kCacheLine] = {};
    // The release work: its storage, and whether it is idle, submitted or running, or running
    // with more queued since it took what it gives back now.
    platform::PoolWork releaseWork;
    std::atomic<int> releaseState{0};
    // The default-device message and the wait of the host's half.
    HandOff handOff;
    // Why the volume operations find no control, while they do: read without a lock.
    std::atomic<HRESULT> unusableBecause{kNoDevice};
    // The endpoint this controller follows.
    const EndpointRole follows = kOutput;
    // The hosts' registrations, shared by every volume callback this controller makes.
    RegistrationList registrations;
};

}  // namespace ardune
