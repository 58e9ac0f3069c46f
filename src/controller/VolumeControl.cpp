#include "controller/VolumeControl.h"

#include "controller/ApplicationSet.h"

#include <cwchar>
#include <utility>

#include "errors/LastResult.h"
#include "errors/create_object_failed.h"
#include "notify/LevelConversion.h"
#include "platform/ComInitialization.h"
#include "platform/DeviceProperties.h"
#include "platform/PropertyValue.h"
#include "sync/Locks.h"
#include "sync/Pause.h"
#include "sync/RunningCalls.h"

namespace ardune {

using platform::ComPtr;

const GUID VolumeEventContext = {
    0xD45AE01B, 0x1E5F, 0x409B, {0xAF, 0x09, 0xBF, 0x27, 0x3E, 0xCF, 0x11, 0x0D}};

namespace {

// How long the host's half of a default-device change waits for the platform's half.
constexpr DWORD kHandOffTimeoutMs = 3000;

[[noreturn]] void RaiseCreateObjectFailed() {
    throw create_object_failed<unsigned long>(__FILE__, __LINE__, "IMMDeviceEnumerator");
}

// A fresh volume callback on the registrations, or none without memory for it.
ComPtr<VolumeNotify> MakeVolumeNotify(const RegistrationList& registrations) {
    return ComPtr<VolumeNotify>::Share(new VolumeNotify(registrations));
}

// The most that one step gives back: a device and a volume control it replaced or lost, and a
// device it took but could not use.
constexpr std::size_t kPlacesPerStep = 3;

// The release work's states. Submitted covers the time from the submission until the work has
// taken what is queued; Requeued says that something was queued after that.
constexpr int kReleaseIdle = 0;
constexpr int kReleaseSubmitted = 1;
constexpr int kReleaseRequeued = 2;

// How many references the release work gives back per wait for the calls that began before.
constexpr std::size_t kReleasedPerRound = 32;

}  // namespace

VolumeControl::QueueRoom::QueueRoom(VolumeControl& of, std::size_t places)
    : controller(of), count(places) {
    ExclusiveLock hold(controller.stateLock);
    made = controller.releaseQueue.Reserve(count);
}

VolumeControl::QueueRoom::~QueueRoom() {
    if (made) {
        ExclusiveLock hold(controller.stateLock);
        controller.releaseQueue.Unreserve(count);
    }
}

// --- Construction and teardown ------------------------------------------------------------------

VolumeControl::VolumeControl(const NotifyTarget* target) {
    const HRESULT made = CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                          IID_IMMDeviceEnumerator, enumerator.ReceiveVoid());
    if (FAILED(made)) {
        RecordResult(made);
        RaiseCreateObjectFailed();
    }
    Construct(target);
}

VolumeControl::VolumeControl(const EndpointRole& role, platform::ComPtr<IMMDeviceEnumerator> shared)
    : enumerator(std::move(shared)), follows(role) {
    Construct(nullptr);
}

VolumeControl::VolumeControl(platform::HeapText id, platform::ComPtr<IMMDeviceEnumerator> shared)
    : enumerator(std::move(shared)), followedId(std::move(id)) {
    Construct(nullptr);
}

void VolumeControl::Construct(const NotifyTarget* target) {
    RegisterDeviceNotify();
    // From here the platform may report device changes. A report that comes in meanwhile is
    // newer than what construction takes, and construction's result then gives way to it.
    CreateVolumeNotify();
    TakeDefaultEndpoint();
    if (target != nullptr) {
        SetNotifyTarget(target);
    }
    AnnounceChangeDuringConstruction();
}

void VolumeControl::AnnounceChangeDuringConstruction() {
    bool changed = false;
    {
        ExclusiveLock hold(stateLock);
        constructed = true;
        changed = std::exchange(changeDuringConstruction, false);
    }
    if (!changed) {
        return;
    }
    // The report came before the notification target was kept: it is announced now, as the
    // report would have announced it, or completed here when nobody is told.
    const CallsInFlight::Call announcing(users);
    const HandOff::Telling telling = handOff.BeginReport();
    TellOrComplete(telling);
    handOff.FinishReport(telling);
}

void VolumeControl::TakeDefaultEndpoint() {
    const QueueRoom room(*this, kPlacesPerStep);
    if (!room) {
        return;
    }
    const unsigned long seen = CurrentGeneration();
    HRESULT failure = S_OK;
    DevicePtr found = FollowedDevice(failure);
    Endpoint taken = Activated(std::move(found), CurrentVolumeNotify());
    if (!taken.control) {
        // No device, or one whose volume control could not be activated: not ready. The device
        // was never shared and this is a host thread, so it goes back here and now.
        unusableBecause.store(FAILED(failure) ? failure : taken.failure);
        taken.callback.Reset();
        taken.device.Reset();
        return;
    }
    PutInPlace(seen, taken, false);
}

VolumeControl::~VolumeControl() {
    if (!shutDown) {
        ShutDown(Deadline::Never());
    }
    // The enumerator holds no reference on its clients, so one that it refused to let go of may
    // still be called: it is left alive, cut off, instead of being freed under those calls. Alive,
    // it keeps the module loaded for good (ModuleLifetime).
    if (clientStillRegistered) {
        deviceNotify.Abandon();
    }
    deviceNotify.Reset();
    // Then the references, the callback's before the objects it was registered with.
    volumeNotify.Reset();
    endpointVolume.Reset();
    device.Reset();
    releaseQueue.ReleaseAll();
    enumerator.Reset();
}

bool VolumeControl::ShutDown(const Deadline& deadline) noexcept {
    CutOff();
    // Only the calls that began before the cut can still be in the controller, and nothing
    // blocking is called until they have returned: one of them may need what the caller holds
    // (the loader's lock, inside a DllMain), and unregistering may wait for it.
    if (!RunningCalls::WaitForEarlierCalls(deadline)) {
        return false;
    }
    // Only reports and host calls schedule the release work, and none is left.
    if (!WaitForReleaseWork(deadline)) {
        return false;
    }
    UnregisterCallbacks();
    // A step that ran before the cut may have let a fresh callback of its own reach the
    // registrations until it cut that one off too; a call that began in it meanwhile is waited for
    // here, and any later one finds none.
    if (!RunningCalls::WaitForEarlierCalls(deadline)) {
        return false;
    }
    shutDown = true;
    return true;
}

void VolumeControl::CutOff() noexcept {
    VolumeNotifyPtr current;
    {
        ExclusiveLock hold(stateLock);
        shuttingDown = true;
        SetReadyLocked(false);
        current = volumeNotify;
    }
    // No report that starts from here reaches the controller, and no volume notification reaches
    // the registrations.
    if (deviceNotify) {
        deviceNotify->DetachOwner();
    }
    if (current) {
        current->Detach();
    }
}

void VolumeControl::UnregisterCallbacks() noexcept {
    // No platform call is running in the controller, and none can reach it: the fields are read
    // with no lock needed, and unregistering may wait for calls in the callbacks, which return
    // at once now.
    if (enumerator && deviceNotify) {
        const auto bracket = enumerator;
        clientStillRegistered =
            FAILED(bracket->UnregisterEndpointNotificationCallback(deviceNotify.Get())) &&
            deviceNotifyRegistered;
    }
    if (volumeNotify) {
        volumeNotify->Detach();
    }
    if (volumeCallbackRegistered != 0 && endpointVolume && volumeNotify) {
        endpointVolume->UnregisterControlChangeNotify(volumeNotify.Get());
    }
    volumeCallbackRegistered = 0;
}

int VolumeControl::RegisterDeviceNotify() {
    if (!enumerator) {
        return 0;
    }
    deviceNotify = ComPtr<AudioDeviceNotify>::Share(new AudioDeviceNotify(this));
    if (!deviceNotify) {
        return 0;
    }
    // A client whose registration failed stays held: teardown treats it like a registered one.
    const auto bracket = enumerator;
    deviceNotifyRegistered =
        SUCCEEDED(bracket->RegisterEndpointNotificationCallback(deviceNotify.Get()));
    return deviceNotifyRegistered ? 1 : 0;
}

int VolumeControl::CreateVolumeNotify() {
    ComPtr<VolumeNotify> created = MakeVolumeNotify(registrations);
    if (!created) {
        return 0;
    }
    ExclusiveLock hold(stateLock);
    std::swap(volumeNotify, created);
    ++generation;
    return 1;
}

// --- The steps of the device changes ------------------------------------------------------------

VolumeControl::DevicePtr VolumeControl::FollowedDevice(HRESULT& failure) {
    DevicePtr taken;
    failure = kNoDevice;
    if (!enumerator) {
        return taken;
    }
    const auto bracket = enumerator;
    const HRESULT result =
        followedId ? bracket->GetDevice(followedId.Get(), taken.Receive())
                   : bracket->GetDefaultAudioEndpoint(follows.flow, follows.role, taken.Receive());
    if (FAILED(result)) {
        failure = result;
        return {};
    }
    failure = S_OK;
    return taken;
}

VolumeControl::DevicePtr VolumeControl::DeviceNamed(LPCWSTR deviceId) {
    DevicePtr named;
    const auto bracket = enumerator;
    if (FAILED(bracket->GetDevice(deviceId, named.Receive()))) {
        return {};
    }
    return named;
}

VolumeControl::Endpoint VolumeControl::Activated(DevicePtr onDevice, VolumeNotifyPtr callback) {
    Endpoint activated;
    activated.device = std::move(onDevice);
    activated.callback = std::move(callback);
    if (!activated.device) {
        activated.failure = kNoDevice;
        return activated;
    }
    // The platform hands out a device of an id in any state; only an active one is of use.
    DWORD state = DEVICE_STATE_ACTIVE;
    if (followedId) {
        const HRESULT read = activated.device->GetState(&state);
        if (FAILED(read) || state != DEVICE_STATE_ACTIVE) {
            activated.failure = FAILED(read) ? read : kDeviceNotActive;
            return activated;
        }
    }
    {
        const DevicePtr bracket = activated.device;
        const HRESULT result = bracket->Activate(IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER,
                                                 nullptr, activated.control.ReceiveVoid());
        if (FAILED(result)) {
            activated.control.Reset();
            activated.failure = result;
            return activated;
        }
    }
    // A callback that cannot be registered leaves the control usable, only silent.
    if (activated.callback &&
        SUCCEEDED(activated.control->RegisterControlChangeNotify(activated.callback.Get()))) {
        activated.callbackRegistered = 1;
    }
    return activated;
}

bool VolumeControl::PutInPlace(unsigned long seen, Endpoint& fresh, bool callbackIsFresh) {
    bool inPlace = false;
    {
        ExclusiveLock hold(stateLock);
        if (generation == seen && !shuttingDown) {
            if (!fresh.control) {
                unusableBecause.store(fresh.failure);
            }
            SwapEndpointLocked(fresh);
            ++generation;
            SetReadyLocked(true);
            inPlace = true;
        }
    }
    // `fresh` holds what was replaced now, or the result that lost. Either way its callback is
    // cut off from the registrations if it is not the one that stays.
    GiveBack(fresh, callbackIsFresh);
    return inPlace;
}

void VolumeControl::SwapEndpointLocked(Endpoint& other) {
    std::swap(device, other.device);
    std::swap(endpointVolume, other.control);
    std::swap(volumeNotify, other.callback);
    std::swap(volumeCallbackRegistered, other.callbackRegistered);
}

void VolumeControl::GiveBack(Endpoint& endpoint, bool detachCallback) {
    if (endpoint.callbackRegistered != 0 && endpoint.control && endpoint.callback) {
        endpoint.control->UnregisterControlChangeNotify(endpoint.callback.Get());
    }
    if (detachCallback && endpoint.callback) {
        endpoint.callback->Detach();
    }
    endpoint.callback.Reset();
    if (!endpoint.control && !endpoint.device) {
        return;
    }
    {
        ExclusiveLock hold(stateLock);
        QueueForReleaseLocked(endpoint.control.Detach());
        QueueForReleaseLocked(endpoint.device.Detach());
    }
    ScheduleRelease();
}

void VolumeControl::ActivateOnFollowedDevice() {
    const QueueRoom room(*this, kPlacesPerStep);
    if (!room) {
        return;
    }
    unsigned long seen = 0;
    DevicePtr followed;
    VolumeNotifyPtr callback;
    {
        SharedLock hold(stateLock);
        seen = generation;
        followed = device;
        callback = volumeNotify;
    }
    // Without a device, this still gives back the old volume control: the controller then has
    // none, and is not ready.
    Endpoint activated = Activated(std::move(followed), std::move(callback));
    PutInPlace(seen, activated, false);
}

void VolumeControl::FollowNamedDevice(LPCWSTR deviceId, HRESULT untilCompleted) {
    const QueueRoom room(*this, kPlacesPerStep);
    if (!room) {
        // Without memory to give the old device back later, the controller keeps following it.
        return;
    }
    DevicePtr named = DeviceNamed(deviceId);
    {
        ExclusiveLock hold(stateLock);
        // The volume control of the old device stays, its callback still registered, until the
        // change is completed or a rebuild replaces it.
        std::swap(device, named);
        ++generation;
        SetReadyLocked(false);
        unusableBecause.store(untilCompleted);
        if (!named) {
            return;
        }
        QueueForReleaseLocked(named.Detach());
    }
    ScheduleRelease();
}

void VolumeControl::CompleteUntoldChange() {
    ActivateOnFollowedDevice();
    if (follows.announcesSwitches) {
        AnnounceLevelAndMute();
    }
}

void VolumeControl::AnnounceLevelAndMute() {
    // Called inside a report, which counts among the users and so keeps the control alive.
    IAudioEndpointVolume* const volume = usableControl.load();
    BOOL mute = FALSE;
    float scalar = 0.0f;
    if (volume == nullptr || FAILED(volume->GetMute(&mute)) ||
        FAILED(volume->GetMasterVolumeLevelScalar(&scalar))) {
        return;
    }
    registrations.PostToEach(VolumeMessageParameter(ScalarToPercentage(scalar), mute));
}

// --- Notification target and state --------------------------------------------------------------

int VolumeControl::SetNotifyTarget(const NotifyTarget* target) {
    if (target != nullptr) {
        handOff.SetTarget(target->targetWindow, target->defaultDeviceMessage);
    }
    return 1;
}

int VolumeControl::IsReady() {
    SharedLock hold(stateLock);
    return ready;
}

int VolumeControl::HandleDeviceRemoved() {
    return Succeeded();
}

unsigned long VolumeControl::CurrentGeneration() {
    SharedLock hold(stateLock);
    return generation;
}

VolumeControl::VolumeNotifyPtr VolumeControl::CurrentVolumeNotify() {
    SharedLock hold(stateLock);
    return volumeNotify;
}

void VolumeControl::SetReadyLocked(bool value) {
    // Ready only ever means that a volume control is there to be used.
    ready = value && endpointVolume ? 1 : 0;
    usableControl.store(ready != 0 ? endpointVolume.Get() : nullptr);
}

void VolumeControl::QueueForReleaseLocked(IUnknown* reference) {
    releaseQueue.Push(reference);
}

// --- The release work ---------------------------------------------------------------------------

void VolumeControl::ScheduleRelease() noexcept {
    // Work that has not yet taken what is queued will find this too; work that has is told to go
    // round once more.
    const int before = releaseState.exchange(kReleaseRequeued);
    if (before != kReleaseIdle) {
        return;
    }
    releaseWork.run = &VolumeControl::RunRelease;
    releaseWork.context = this;
    if (!platform::SubmitToThreadPool(releaseWork)) {
        // The queue keeps what it holds: the next step that queues something submits again, and
        // the teardown gives back whatever is left.
        releaseState.store(kReleaseIdle);
    }
}

void VolumeControl::RunRelease(void* controller) noexcept {
    static_cast<VolumeControl*>(controller)->GiveBackReplaced();
}

void VolumeControl::GiveBackReplaced() noexcept {
    for (;;) {
        releaseState.store(kReleaseSubmitted);
        IUnknown* taken[kReleasedPerRound] = {};
        std::size_t count = 0;
        {
            ExclusiveLock hold(stateLock);
            count = releaseQueue.TakeUpTo(taken, kReleasedPerRound);
        }
        if (count == 0) {
            int expected = kReleaseSubmitted;
            // The work's last touch of the controller: once idle, the teardown may delete it.
            if (releaseState.compare_exchange_strong(expected, kReleaseIdle)) {
                return;
            }
            continue;
        }
        // Whatever was queued was out of the controller's fields before it was queued, so only a
        // call that began before then can still be using it.
        users.WaitForEarlierCalls(PauseBeforeLookingAgain);
        for (std::size_t index = 0; index < count; ++index) {
            taken[index]->Release();
        }
    }
}

bool VolumeControl::WaitForReleaseWork(const Deadline& deadline) noexcept {
    // The work's thread may itself need the loader's lock to start.
    while (releaseState.load() != kReleaseIdle) {
        if (!deadline.PauseBeforeLookingAgain()) {
            return false;
        }
    }
    return true;
}

// --- Device changes -----------------------------------------------------------------------------

HRESULT VolumeControl::HandleDefaultDeviceChanged(EDataFlow flow, ERole role, LPCWSTR deviceId) {
    if (followedId) {
        // A controller of a device by id follows no default.
        return S_OK;
    }
    const CallsInFlight::Call report(users);
    const HandOff::Telling telling = handOff.BeginReport();
    if (flow == follows.flow && role == follows.role) {
        FollowNamedDevice(deviceId, telling.Told() ? kHandOffPending : kNoDevice);
        bool duringConstruction = false;
        {
            ExclusiveLock hold(stateLock);
            duringConstruction = !constructed;
            // The notification target may not be kept yet: construction announces it at its end.
            changeDuringConstruction = changeDuringConstruction || duringConstruction;
        }
        if (!duringConstruction) {
            TellOrComplete(telling);
        }
        if (ApplicationSet* const applications = applicationsToTell.load()) {
            applications->OutputSwitched();
        }
    }
    handOff.FinishReport(telling);
    // The two defaults that the library follows, each on its side; the other roles' are not news.
    DeviceChanges* const changes = tells.load();
    if (changes != nullptr && ((flow == kOutput.flow && role == kOutput.role) ||
                               (flow == kMicrophone.flow && role == kMicrophone.role))) {
        changes->Post(ARDUNE_DEFAULT_DEVICE_CHANGED,
                      flow == eCapture ? DeviceSide::Microphone : DeviceSide::Output);
    }
    return S_OK;
}

void VolumeControl::HandleDeviceStateChanged(LPCWSTR deviceId, DWORD newState) {
    TellDeviceChange(deviceId,
                     newState == DEVICE_STATE_ACTIVE ? ARDUNE_DEVICE_ADDED : ARDUNE_DEVICE_REMOVED);
    if (followedId) {
        RebuildNamedDevice(deviceId);
        return;
    }
    // A default is taken again when a device appears or disappears; disabled and unplugged ones
    // are followed by a default-device report when they mattered.
    if (newState == DEVICE_STATE_ACTIVE || newState == DEVICE_STATE_NOTPRESENT) {
        Reinitialize();
    }
}

void VolumeControl::HandleDeviceAdded(LPCWSTR deviceId) {
    TellDeviceChange(deviceId, ARDUNE_DEVICE_ADDED);
    if (followedId) {
        RebuildNamedDevice(deviceId);
    }
}

void VolumeControl::HandleDeviceGone(LPCWSTR deviceId) {
    TellDeviceChange(deviceId, ARDUNE_DEVICE_REMOVED);
    if (followedId) {
        RebuildNamedDevice(deviceId);
    }
}

void VolumeControl::HandleDeviceRenamed(LPCWSTR deviceId) {
    TellDeviceChange(deviceId, ARDUNE_DEVICE_RENAMED);
}

void VolumeControl::RebuildNamedDevice(LPCWSTR deviceId) {
    if (deviceId == nullptr || followedId.Keyed() != platform::KeyedText(deviceId)) {
        return;
    }
    const CallsInFlight::Call report(users);
    const bool wasUsable = usableControl.load() != nullptr;
    Reinitialize();
    // The device came back: its registrations hear its state once, as after a microphone switch.
    if (!wasUsable && usableControl.load() != nullptr) {
        AnnounceLevelAndMute();
    }
}

void VolumeControl::TellDeviceChange(LPCWSTR deviceId, UINT change) {
    DeviceChanges* const changes = tells.load();
    DeviceSide side = DeviceSide::Output;
    if (changes == nullptr || !changes->Heard() || !PlaceDevice(*changes, deviceId, side)) {
        return;
    }
    changes->Post(change, side);
}

bool VolumeControl::PlaceDevice(const DeviceChanges& changes, LPCWSTR deviceId, DeviceSide& side) {
    if (deviceId == nullptr) {
        return false;
    }
    if (changes.SideOf(deviceId, side)) {
        return true;
    }
    // A device the library has not placed yet: the platform tells its flow while it knows it.
    // The device it hands out may not be given back here, on its thread, so it is queued.
    const QueueRoom room(*this, 1);
    if (!room) {
        return false;
    }
    DevicePtr named = DeviceNamed(deviceId);
    if (!named) {
        return false;
    }
    EDataFlow flow = eAll;
    {
        // Another reference on the same object: giving it back is never the last one.
        platform::ComPtr<IMMEndpoint> endpoint;
        if (SUCCEEDED(named->QueryInterface(IID_IMMEndpoint, endpoint.ReceiveVoid())) && endpoint &&
            FAILED(endpoint->GetDataFlow(&flow))) {
            flow = eAll;
        }
    }
    {
        ExclusiveLock hold(stateLock);
        QueueForReleaseLocked(named.Detach());
    }
    ScheduleRelease();
    if (flow != eRender && flow != eCapture) {
        return false;
    }
    side = flow == eCapture ? DeviceSide::Microphone : DeviceSide::Output;
    return true;
}

void VolumeControl::TellOrComplete(const HandOff::Telling& telling) {
    // Posted, never sent: the platform's thread does not wait for the host. A window that cannot
    // be posted to (destroyed, say) will never answer, so the change is completed here instead.
    if (telling.Told() && PostMessageW(telling.window, telling.message, 0, 0) != FALSE) {
        return;
    }
    CompleteUntoldChange();
}

int VolumeControl::CompleteDefaultDeviceChange() {
    if (handOff.Abandoned()) {
        return Failed(kNotInitialised);
    }
    // Without a report since the last completion there is nothing to wait for.
    if (!handOff.SomethingToTakeOver()) {
        return Failed(kNothingToTakeOver);
    }
    // Waited for with no lock held: the report that signals it takes the controller's locks.
    if (handOff.WaitForAFinishedReport(kHandOffTimeoutMs) != WAIT_OBJECT_0) {
        return Failed(kTimedOut);
    }
    if (handOff.Abandoned()) {
        handOff.WakeTheNext();
        return Failed(kNotInitialised);
    }
    const unsigned long finished = handOff.Finished();
    ActivateOnFollowedDevice();
    handOff.TakenOver(finished);
    return Succeeded();
}

void VolumeControl::AbandonHandOff() {
    handOff.Abandon();
}

int VolumeControl::Reinitialize() {
    const CallsInFlight::Call report(users);
    const QueueRoom room(*this, kPlacesPerStep);
    if (!room) {
        // Without memory to give the old objects back later, the controller keeps them.
        return 0;
    }
    unsigned long seen = 0;
    VolumeNotifyPtr current;
    {
        // A step that read the controller before now gives way to the rebuild.
        ExclusiveLock hold(stateLock);
        SetReadyLocked(false);
        unusableBecause.store(kRebuilding);
        seen = ++generation;
        current = volumeNotify;
    }
    const platform::ComInitialization com;
    // The enumerator is never given up before teardown: the device client is registered with it,
    // and the platform's thread, where this runs, must not unregister that client.
    if (!enumerator) {
        return 0;
    }
    // Without a device or a volume control on it, the controller is left with neither.
    Endpoint nothing;
    nothing.callback = current;
    DevicePtr taken = FollowedDevice(nothing.failure);
    if (!taken) {
        PutInPlace(seen, nothing, false);
        throw create_object_failed<unsigned long>(__FILE__, __LINE__, "IMMDevice");
    }
    // The fresh callback is made first: without memory for it, the controller keeps the one it
    // has, which keeps pointing at the registrations.
    const VolumeNotifyPtr fresh = MakeVolumeNotify(registrations);
    if (!fresh) {
        nothing.failure = kNoMemory;
        Endpoint unused;
        unused.device = std::move(taken);
        GiveBack(unused, false);
        PutInPlace(seen, nothing, false);
        return 1;
    }
    Endpoint rebuilt = Activated(std::move(taken), fresh);
    if (!rebuilt.control) {
        nothing.failure = rebuilt.failure;
        GiveBack(rebuilt, true);
        PutInPlace(seen, nothing, false);
        throw create_object_failed<unsigned long>(__FILE__, __LINE__, "IAudioEndpointVolume");
    }
    PutInPlace(seen, rebuilt, true);
    return 1;
}

// --- Volume operations --------------------------------------------------------------------------

void VolumeControl::MendNamedDevice() {
    if (!followedId) {
        return;
    }
    bool whole = false;
    {
        SharedLock hold(stateLock);
        whole = volumeNotify && endpointVolume && volumeCallbackRegistered != 0;
    }
    if (whole) {
        return;
    }
    // A callback that could not be made, or registered, or a device that could not be taken:
    // each is tried again, so that the registration is heard once the platform lets it be.
    if (!CurrentVolumeNotify()) {
        CreateVolumeNotify();
    }
    TakeNamedDeviceAgain();
}

bool VolumeControl::TakeNamedDeviceAgain() {
    // Only a device by id, and not while a report is taking it: a failure of the platform's when
    // the device was last taken (a refused Activate, say) lasts no longer than its cause, whereas
    // a default is taken again at the next report of devices that come and go.
    if (!followedId || unusableBecause.load() == kRebuilding) {
        return false;
    }
    TakeDefaultEndpoint();
    return usableControl.load() != nullptr;
}

template <class Call>
int VolumeControl::WithUsableControl(Call call) {
    // The caller's HostCall, or the report it runs in, keeps the control from being given back.
    IAudioEndpointVolume* volume = usableControl.load();
    if (volume == nullptr && TakeNamedDeviceAgain()) {
        volume = usableControl.load();
    }
    if (volume == nullptr) {
        return Failed(unusableBecause.load());
    }
    const HRESULT result = call(*volume);
    return FAILED(result) ? Failed(result) : Succeeded();
}

int VolumeControl::GetMuteState(BOOL* mute) {
    if (mute == nullptr) {
        return Failed(kNullPlace);
    }
    return WithUsableControl([mute](IAudioEndpointVolume& volume) {
        BOOL state = FALSE;
        const HRESULT result = volume.GetMute(&state);
        if (SUCCEEDED(result)) {
            *mute = state != FALSE ? TRUE : FALSE;
        }
        return result;
    });
}

int VolumeControl::SetMuteState(BOOL mute) {
    return WithUsableControl([mute](IAudioEndpointVolume& volume) {
        return volume.SetMute(mute != FALSE ? TRUE : FALSE, nullptr);
    });
}

int VolumeControl::GetVolumeLevel(UINT* level) {
    if (level == nullptr) {
        return Failed(kNullPlace);
    }
    return WithUsableControl([level](IAudioEndpointVolume& volume) {
        float scalar = 0.0f;
        const HRESULT result = volume.GetMasterVolumeLevelScalar(&scalar);
        if (SUCCEEDED(result)) {
            *level = ScalarToPercentage(scalar);
        }
        return result;
    });
}

int VolumeControl::SetVolumeLevel(UINT level) {
    return WithUsableControl([level](IAudioEndpointVolume& volume) {
        return volume.SetMasterVolumeLevelScalar(PercentageToScalar(level), &VolumeEventContext);
    });
}

int VolumeControl::VolumeLevelStepUp() {
    return WithUsableControl(
        [](IAudioEndpointVolume& volume) { return volume.VolumeStepUp(nullptr); });
}

int VolumeControl::VolumeLevelStepDown() {
    return WithUsableControl(
        [](IAudioEndpointVolume& volume) { return volume.VolumeStepDown(nullptr); });
}

platform::ComPtr<IMMDevice> VolumeControl::FollowedDeviceNow() {
    SharedLock hold(stateLock);
    return device;
}

int VolumeControl::ReadDeviceId(platform::TaskText& id, UINT capacity) {
    DevicePtr followed;
    {
        SharedLock hold(stateLock);
        followed = device;
    }
    if (!followed) {
        return Failed(unusableBecause.load());
    }
    const HRESULT result = followed->GetId(id.Receive());
    if (FAILED(result)) {
        return Failed(result);
    }
    if (id.Get() == nullptr) {
        return Failed(E_UNEXPECTED);
    }
    if (std::wcslen(id.Get()) >= capacity) {
        return Failed(kBufferTooSmall);
    }
    return Succeeded();
}

int VolumeControl::ReadDeviceName(platform::PropertyValue& name, UINT capacity) {
    DevicePtr followed;
    {
        SharedLock hold(stateLock);
        followed = device;
    }
    if (!followed && TakeNamedDeviceAgain()) {
        SharedLock hold(stateLock);
        followed = device;
    }
    if (!followed) {
        return Failed(unusableBecause.load());
    }
    platform::ComPtr<IPropertyStore> store;
    HRESULT result = followed->OpenPropertyStore(STGM_READ, store.Receive());
    if (FAILED(result)) {
        return Failed(result);
    }
    result = store->GetValue(platform::kFriendlyNameKey, name.Receive());
    if (FAILED(result)) {
        return Failed(result);
    }
    if (name.Text() == nullptr) {
        return Failed(E_UNEXPECTED);
    }
    if (std::wcslen(name.Text()) >= capacity) {
        return Failed(kBufferTooSmall);
    }
    return Succeeded();
}

// --- Window registrations -----------------------------------------------------------------------

// Without a volume callback, which only an exhausted heap leaves the controller without, the
// registrations could reach nobody: they are refused.
int VolumeControl::AddRegistration(HWND window, UINT messageId) {
    MendNamedDevice();
    if (!CurrentVolumeNotify()) {
        return Failed(kNoMemory);
    }
    return registrations.Add(window, messageId) ? Succeeded() : Failed(kNoMemory);
}

int VolumeControl::RemoveRegistrations(HWND window, UINT messageId) {
    if (!CurrentVolumeNotify()) {
        return Failed(kNoMemory);
    }
    registrations.Remove(window, messageId);
    return Succeeded();
}

}  // namespace ardune
