// The simulation's inner workings, shared by its source files: the names of the calls, the world
// the tests set up, the objects handed to the library and the helpers that every simulated call
// goes through. Nothing outside src/platform/sim includes this.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Heap.h"
#include "platform/Platform.h"
#include "platform/sim/Simulation.h"

namespace sim {

namespace detail {

// Every counted call, in the order of kCallNames below.
enum class Call : std::uint8_t {
    CoInitialize,
    CoUninitialize,
    CoInitializeEx,
    CoCreateInstance,
    CreateEventW,
    SetEvent,
    ResetEvent,
    WaitForSingleObject,
    CloseHandle,
    InitOnceExecuteOnce,
    PostMessageW,
    TrySubmitThreadpoolCallback,
    OpenProcess,
    QueryFullProcessImageNameW,
    RegisterWaitForSingleObject,
    UnregisterWaitEx,
    QueryInterface,
    EnumeratorAddRef,
    EnumeratorRelease,
    EnumAudioEndpoints,
    GetDefaultAudioEndpoint,
    GetDevice,
    RegisterEndpointNotificationCallback,
    UnregisterEndpointNotificationCallback,
    CollectionAddRef,
    CollectionRelease,
    CollectionGetCount,
    CollectionItem,
    DeviceAddRef,
    DeviceRelease,
    Activate,
    OpenPropertyStore,
    GetId,
    GetState,
    GetDataFlow,
    PropertyStoreAddRef,
    PropertyStoreRelease,
    GetValue,
    PropVariantClear,
    VolumeAddRef,
    VolumeRelease,
    RegisterControlChangeNotify,
    UnregisterControlChangeNotify,
    GetChannelCount,
    SetMasterVolumeLevel,
    SetMasterVolumeLevelScalar,
    GetMasterVolumeLevel,
    GetMasterVolumeLevelScalar,
    SetChannelVolumeLevel,
    SetChannelVolumeLevelScalar,
    GetChannelVolumeLevel,
    GetChannelVolumeLevelScalar,
    SetMute,
    GetMute,
    GetVolumeStepInfo,
    VolumeStepUp,
    VolumeStepDown,
    QueryHardwareSupport,
    GetVolumeRange,
    SessionManagerAddRef,
    SessionManagerRelease,
    GetAudioSessionControl,
    GetSimpleAudioVolume,
    GetSessionEnumerator,
    RegisterSessionNotification,
    UnregisterSessionNotification,
    RegisterDuckNotification,
    UnregisterDuckNotification,
    SessionEnumeratorAddRef,
    SessionEnumeratorRelease,
    SessionEnumeratorGetCount,
    GetSession,
    SessionControlAddRef,
    SessionControlRelease,
    SessionGetState,
    GetDisplayName,
    SetDisplayName,
    GetIconPath,
    SetIconPath,
    GetGroupingParam,
    SetGroupingParam,
    RegisterAudioSessionNotification,
    UnregisterAudioSessionNotification,
    GetSessionIdentifier,
    GetSessionInstanceIdentifier,
    GetProcessId,
    IsSystemSoundsSession,
    SetDuckingPreference,
    SessionSetMasterVolume,
    SessionGetMasterVolume,
    SessionSetMute,
    SessionGetMute,
    NewVolumeControl,
    NewAudioDeviceNotify,
    NewVolumeNotify,
    NewWindowRegistration,
    NewReleaseBatch,
    NewDeviceSet,
    NewDeviceText,
    NewDeviceList,
    NewApplicationSet,
    NewSessionRecord,
    NewSessionCallback,
};

inline constexpr std::array kCallNames = {
    "CoInitialize",
    "CoUninitialize",
    "CoInitializeEx",
    "CoCreateInstance",
    "CreateEventW",
    "SetEvent",
    "ResetEvent",
    "WaitForSingleObject",
    "CloseHandle",
    "InitOnceExecuteOnce",
    "PostMessageW",
    "TrySubmitThreadpoolCallback",
    "OpenProcess",
    "QueryFullProcessImageNameW",
    "RegisterWaitForSingleObject",
    "UnregisterWaitEx",
    "QueryInterface",
    "IMMDeviceEnumerator::AddRef",
    "IMMDeviceEnumerator::Release",
    "EnumAudioEndpoints",
    "GetDefaultAudioEndpoint",
    "GetDevice",
    "RegisterEndpointNotificationCallback",
    "UnregisterEndpointNotificationCallback",
    "IMMDeviceCollection::AddRef",
    "IMMDeviceCollection::Release",
    "IMMDeviceCollection::GetCount",
    "IMMDeviceCollection::Item",
    "IMMDevice::AddRef",
    "IMMDevice::Release",
    "Activate",
    "OpenPropertyStore",
    "GetId",
    "GetState",
    "IMMEndpoint::GetDataFlow",
    "IPropertyStore::AddRef",
    "IPropertyStore::Release",
    "GetValue",
    "PropVariantClear",
    "IAudioEndpointVolume::AddRef",
    "IAudioEndpointVolume::Release",
    "RegisterControlChangeNotify",
    "UnregisterControlChangeNotify",
    "GetChannelCount",
    "SetMasterVolumeLevel",
    "SetMasterVolumeLevelScalar",
    "GetMasterVolumeLevel",
    "GetMasterVolumeLevelScalar",
    "SetChannelVolumeLevel",
    "SetChannelVolumeLevelScalar",
    "GetChannelVolumeLevel",
    "GetChannelVolumeLevelScalar",
    "SetMute",
    "GetMute",
    "GetVolumeStepInfo",
    "VolumeStepUp",
    "VolumeStepDown",
    "QueryHardwareSupport",
    "GetVolumeRange",
    "IAudioSessionManager2::AddRef",
    "IAudioSessionManager2::Release",
    "GetAudioSessionControl",
    "GetSimpleAudioVolume",
    "GetSessionEnumerator",
    "RegisterSessionNotification",
    "UnregisterSessionNotification",
    "RegisterDuckNotification",
    "UnregisterDuckNotification",
    "IAudioSessionEnumerator::AddRef",
    "IAudioSessionEnumerator::Release",
    "IAudioSessionEnumerator::GetCount",
    "GetSession",
    "IAudioSessionControl::AddRef",
    "IAudioSessionControl::Release",
    "IAudioSessionControl::GetState",
    "GetDisplayName",
    "SetDisplayName",
    "GetIconPath",
    "SetIconPath",
    "GetGroupingParam",
    "SetGroupingParam",
    "RegisterAudioSessionNotification",
    "UnregisterAudioSessionNotification",
    "GetSessionIdentifier",
    "GetSessionInstanceIdentifier",
    "GetProcessId",
    "IsSystemSoundsSession",
    "SetDuckingPreference",
    "ISimpleAudioVolume::SetMasterVolume",
    "ISimpleAudioVolume::GetMasterVolume",
    "ISimpleAudioVolume::SetMute",
    "ISimpleAudioVolume::GetMute",
    "new VolumeControl",
    "new AudioDeviceNotify",
    "new VolumeNotify",
    "new WindowRegistration",
    "new ReleaseBatch",
    "new DeviceSet",
    "new DeviceText",
    "new DeviceList",
    "new ApplicationSet",
    "new SessionRecord",
    "new SessionCallback",
};
static_assert(kCallNames.size() == static_cast<std::size_t>(Call::NewSessionCallback) + 1,
              "every call has a name");

inline std::size_t IndexOf(Call call) {
    return static_cast<std::size_t>(call);
}
// The call of that name; throws std::invalid_argument for a name the simulation does not know, so
// that a misspelt fault or delay fails the test instead of silently doing nothing.
Call CallNamed(const std::string& name);

// A fault armed by Simulation::Fail, or the allocation fault.
struct Fault {
    HRESULT result = S_OK;
    int skip = 0;
    int times = 0;  // negative: without end

    // Whether this occurrence is one of those that fail; counts it either way.
    bool Strikes();
};

// What the entry of a counted call decided: normally nothing, or an injected result.
class CallOutcome {
  public:
    explicit CallOutcome(std::optional<HRESULT> injected) : injected_(injected) {}

    bool Injected() const { return injected_.has_value(); }
    bool Fails() const { return injected_ && FAILED(*injected_); }
    HRESULT InjectedResult() const { return *injected_; }
    // The answer of a call whose own work answered `result`: an injected success code replaces a
    // success; a failure of the work itself stays.
    HRESULT Answer(HRESULT result) const {
        return injected_ && SUCCEEDED(result) ? *injected_ : result;
    }

  private:
    std::optional<HRESULT> injected_;
};

// Counts and logs the call, applies its delay (with no lock held) and tells whether a fault
// answers it.
CallOutcome EnterCall(Call call);
// The same for one of the library's allocations, which are counted but kept out of the log.
CallOutcome EnterAllocation(Call call);

void RecordViolation(std::string violation);

// Base of every object handed to the library. Objects stay in memory until Reset, so that a call
// after the last Release is seen and recorded instead of crashing.
class SimObject {
  public:
    SimObject(const char* interfaceName, Call addRefCall, Call releaseCall)
        : interfaceName_(interfaceName), addRefCall_(addRefCall), releaseCall_(releaseCall) {}
    virtual ~SimObject() = default;
    SimObject(const SimObject&) = delete;
    SimObject& operator=(const SimObject&) = delete;

    long References() const { return references_.load(); }
    // Gives back the reference that the platform itself held, as on an object that it passed to
    // one of the library's callbacks: not a call of the library, so neither counted nor logged.
    void ReleasePlatformReference();

  protected:
    ULONG AddReference();
    // Gives back one reference; the one that gives back the last calls LastReferenceGone.
    ULONG ReleaseReference();
    // What the object lets go of when nobody holds it any more, as a destroyed object would.
    virtual void LastReferenceGone() {}
    // EnterCall for a method of this object; a call on a released object is a violation.
    CallOutcome EnterMethod(Call call) const;
    // One interface that an object offers, and the object reached through it.
    struct Interface {
        const IID* iid;
        void* self;
    };
    // QueryInterface for an object that offers IUnknown, reached through the first of
    // `interfaces`, and each of `interfaces`. The reference it adds is not an AddRef call of the
    // library, so not logged.
    HRESULT Query(REFIID iid, void** object, std::initializer_list<Interface> interfaces);
    // The same for an object with one interface of its own, reached through `self`.
    HRESULT Query(REFIID iid, void** object, REFIID ownIid, void* self) {
        return Query(iid, object, {Interface{&ownIid, self}});
    }

  private:
    // Gives back one reference, the library's when `byLibrary`.
    ULONG DropReference(bool byLibrary);

    const char* interfaceName_;
    Call addRefCall_;
    Call releaseCall_;
    std::atomic<long> references_{1};
};

struct Device {
    EDataFlow flow = eRender;
    DWORD state = DEVICE_STATE_ACTIVE;
    EndpointState endpoint;
    std::wstring friendlyName;
    // Whether a session manager of the device has listed its sessions: only from then on does
    // the platform tell anybody of new sessions on it.
    bool sessionsEnumerated = false;
};

struct ClientRegistration {
    const void* enumerator;
    IMMNotificationClient* client;
};

struct VolumeRegistration {
    const void* control;
    std::wstring deviceId;
    IAudioEndpointVolumeCallback* callback;
};

// One process's sound on one device.
struct Session {
    std::wstring deviceId;
    DWORD processId = 0;
    bool systemSounds = false;
    AudioSessionState state = AudioSessionStateActive;
    // Told OnSessionDisconnected: gone from the platform, but its objects still answer.
    bool disconnected = false;
    SessionVolumeState volume;
    std::wstring displayName;
    std::wstring iconPath;
    GUID groupingParam = GUID_NULL;
    std::wstring identifier;
    std::wstring instanceIdentifier;
};

// An IAudioSessionNotification registered with a session manager. Only one registered from a
// thread in the multithreaded apartment is ever told of a new session.
struct SessionNotificationRegistration {
    const void* manager;
    std::wstring deviceId;
    IAudioSessionNotification* notification;
    bool fromMultithreadedApartment;
};

// An IAudioSessionEvents registered with one control of a session.
struct SessionEventsRegistration {
    const void* control;
    SessionId session;
    IAudioSessionEvents* events;
};

inline bool operator==(const SessionEventsRegistration& a, const SessionEventsRegistration& b) {
    return a.control == b.control && a.session == b.session && a.events == b.events;
}

struct DuckRegistration {
    const void* manager;
    IAudioVolumeDuckNotification* notification;
};

// Calls running on one callback object right now, and the threads that run them.
struct CallbackActivity {
    int inFlight = 0;
    std::vector<std::thread::id> threads;
};

struct SimEvent {
    std::mutex mutex;
    std::condition_variable signalled;
    bool manualReset = false;
    bool set = false;
    bool closed = false;  // guarded by the registry's mutex, not the event's
};

// A process that a test added. It lives until Reset, as the process object lives on Windows as long
// as a handle on it is open: a handle of an ended process still answers its image's path.
struct Process {
    Process(DWORD processId, std::wstring path) : id(processId), imagePath(std::move(path)) {
        ended.manualReset = true;
    }

    const DWORD id;
    const std::wstring imagePath;
    SimEvent ended;  // signalled once the process has ended, for good
};

// A handle that OpenProcess gave, with the access it was opened for.
struct ProcessHandle {
    Process* process;
    DWORD access;
    bool closed = false;  // guarded by the registry's mutex
};

// A wait registered with RegisterWaitForSingleObject. Its own thread waits on the object and hands
// every firing to the thread pool. `registered` is guarded by the registry's mutex; the other
// changing members by the mutex of the event waited on, whose condition variable also wakes the
// wait's thread when the wait is unregistered.
struct RegisteredWait {
    SimEvent* event;  // the event, or the ended event of the process, waited on
    HANDLE object;    // the handle that was given
    WAITORTIMERCALLBACK callback;
    PVOID context;
    DWORD milliseconds;
    bool once;
    bool registered = true;
    // A wait with WT_EXECUTEONLYONCE that has fired waits no more, though it is still registered.
    std::atomic<bool> done{false};
    bool cancelled = false;
    int callbacksRunning = 0;
    std::vector<std::thread::id> callbackThreads;
    HANDLE completionEvent = nullptr;  // signalled once the running callbacks have returned
    std::condition_variable callbacksSettled;
    std::thread waiter;
};

struct Window {
    bool alive = true;
    std::vector<PostedMessage> queue;
};

// The simulation's one thread for notifications: runs posted work in order.
class NotificationThread {
  public:
    NotificationThread() = default;
    ~NotificationThread();
    NotificationThread(const NotificationThread&) = delete;
    NotificationThread& operator=(const NotificationThread&) = delete;

    void Post(std::function<void()> work);
    // Returns once the queue is empty and no work runs.
    void WaitUntilIdle();
    // False when the thread was still busy when the timeout passed.
    bool WaitUntilIdleFor(std::chrono::milliseconds timeout);
    bool IsCurrentThread() const;

  private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
    std::thread::id threadId_;
};

// The simulation's thread pool: each piece of work runs on a thread of its own, at once, as a
// pool with threads to spare runs it; none of them is a notification thread.
class ThreadPool {
  public:
    ThreadPool() = default;
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    void Submit(std::function<void()> work);
    // Returns once no work is running.
    void WaitUntilIdle();

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int running_ = 0;
};

}  // namespace detail

// Each group of members has its own mutex, so that hot calls from many threads meet only briefly.
// Lock order: violationsMutex is taken last, under any other; no other two are ever held at once.
struct Simulation::State {
    // Calls: counts, faults, delays and the log.
    struct CallRecord {
        int count = 0;
        std::optional<detail::Fault> fault;
    };
    std::mutex callsMutex;
    std::array<CallRecord, detail::kCallNames.size()> calls;
    std::vector<detail::Call> callLog;
    // Read by every call without a lock, so that a quiet call takes none.
    std::array<std::atomic<std::int64_t>, detail::kCallNames.size()> delayMicroseconds{};
    std::atomic<bool> quiet{false};
    // Calls that wait at their start until ReleaseHeldCalls, and how many are waiting now.
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    std::array<bool, detail::kCallNames.size()> held{};
    std::array<int, detail::kCallNames.size()> waitingAtHold{};
    std::atomic<bool> anyHeld{false};
    // Every thread reports the same identifier, as threads that follow one another may.
    std::atomic<bool> threadIdentifiersReused{false};

    std::mutex violationsMutex;
    std::vector<std::string> violations;

    // The audio world: devices, handed-out objects and callback registrations.
    std::mutex mutex;
    std::condition_variable callbackSettled;  // signalled when a callback call returns
    std::map<std::wstring, detail::Device> devices;
    // The ids of `devices` in the order they were added: the order in which the platform lists
    // them.
    std::vector<std::wstring> deviceOrder;
    std::array<std::array<std::wstring, ERole_enum_count>, 2> defaults;
    std::vector<std::unique_ptr<detail::SimObject>> objects;
    std::vector<detail::ClientRegistration> clients;
    // Clients still registered at a Reset: the platform would go on holding them for the life of
    // the process, so they stay known (and reachable) here too.
    std::vector<detail::ClientRegistration> clientsNeverUnregistered;
    std::vector<detail::VolumeRegistration> volumeCallbacks;
    // Volume callbacks unregistered while keepUnregisteredCallbacks was set, with the reference
    // that their control still holds.
    bool keepUnregisteredCallbacks = false;
    std::vector<IAudioEndpointVolumeCallback*> keptVolumeCallbacks;
    IAudioEndpointVolume* latestVolumeControl = nullptr;
    // Sessions by id, in the order they were added; the ids are not reset, so that a stale one
    // never names a new session.
    std::map<SessionId, detail::Session> sessions;
    std::uint32_t sessionsMade = 0;
    std::vector<detail::SessionNotificationRegistration> sessionNotifications;
    std::vector<detail::SessionEventsRegistration> sessionEvents;
    // Session callbacks still registered at a Reset, held as clientsNeverUnregistered are.
    std::vector<IUnknown*> sessionCallbacksNeverUnregistered;
    std::vector<detail::DuckRegistration> duckNotifications;
    bool sessionsUnsupported = false;
    std::map<const void*, detail::CallbackActivity> activity;
    std::atomic<Delivery> delivery{Delivery::OwnThread};
    std::atomic<bool> unregisterWaits{true};
    // The longest that a wait with a timeout lasts in real time; negative: as long as asked.
    std::atomic<long> longestWaitMilliseconds{-1};

    // Each thread's count of COM initialisations, and the apartment they put it in.
    struct ComThread {
        int initialisations = 0;
        Apartment apartment = Apartment::None;
    };
    std::mutex comMutex;
    std::map<std::thread::id, ComThread> comThreads;

    std::mutex eventsMutex;
    std::atomic<DWORD> lastWaitMilliseconds{0};
    std::atomic<int> timedOutWaits{0};
    // Property values handed out by GetValue and not yet cleared.
    std::atomic<long> livePropertyValues{0};
    std::map<HANDLE, std::unique_ptr<detail::SimEvent>> events;
    // Processes, the handles opened on them and registered waits, all under eventsMutex: every
    // process added since Reset, and the ones that have not ended by their ids.
    std::vector<std::unique_ptr<detail::Process>> processes;
    std::map<DWORD, detail::Process*> liveProcesses;
    std::map<HANDLE, std::unique_ptr<detail::ProcessHandle>> processHandles;
    std::map<HANDLE, std::unique_ptr<detail::RegisteredWait>> waits;

    // The ids that GetId handed out and CoTaskMemFree has not freed yet, by their address.
    std::mutex idStringsMutex;
    std::map<const void*, std::unique_ptr<wchar_t[]>> idStrings;

    // One-time initialisation: every INIT_ONCE's state word is read and written under this mutex.
    std::mutex initOnceMutex;
    std::condition_variable initOnceChanged;

    std::mutex heapMutex;
    std::optional<detail::Fault> allocationFault;
    std::atomic<long> liveAllocations{0};
    std::atomic<long> liveAllocatedBytes{0};
    std::atomic<long> allocations{0};

    // Indexed by CallbackKind.
    struct CallbackClock {
        std::atomic<long> calls{0};
        std::atomic<std::int64_t> totalNanoseconds{0};
        std::atomic<std::int64_t> longestNanoseconds{0};
    };
    std::array<CallbackClock, 3> callbackClocks;

    std::mutex windowsMutex;
    std::condition_variable messagePosted;
    std::map<HWND, detail::Window> windows;
    std::uintptr_t windowsMade = 0;  // not reset, so that a stale handle never names a new window
    std::vector<PostedMessage> threadQueuePosts;
    std::vector<PostedMessage> allMessages;
    std::atomic<long> postCount{0};

    // The library's references on its own module. Not reset: the library's own state, which
    // they follow, lasts as long as the process.
    std::atomic<long> moduleReferences{0};

    detail::NotificationThread notifier;
    // Runs the library's thread-pool work, which is never inside a notification.
    detail::ThreadPool pool;
};

struct Access {
    using State = Simulation::State;
    static State& StateOf(Simulation& simulation) { return *simulation.state_; }
};

namespace detail {

using State = Access::State;

inline State& TheState() {
    return Access::StateOf(Simulation::Instance());
}

// Narrow text of a device id, for messages.
std::string Narrow(const std::wstring& text);

// Whether the calling thread is inside a call that the simulation is delivering to one of the
// library's callback objects.
bool InsideNotification();

// Runs a delivery inline or queues it for the notification thread, as the delivery mode says.
// The caller holds no simulation mutex.
void Deliver(std::function<void()> delivery);

// One call into a library callback object, as the platform makes it: only while `registered` says
// the object is still registered, counted in flight so that Unregister can wait for it, timed, and
// with no simulation mutex held during the call.
void InvokeIfRegistered(CallbackKind kind, const void* target,
                        const std::function<bool(const State&)>& registered,
                        const std::function<void()>& call);

// The reference the platform holds on a library's callback object for the length of one call.
class CallReference {
  public:
    explicit CallReference(IUnknown* object) : object_(object) { object_->AddRef(); }
    ~CallReference() { object_->Release(); }
    CallReference(const CallReference&) = delete;
    CallReference& operator=(const CallReference&) = delete;

  private:
    IUnknown* object_;
};

// The apartment that the calling thread's own COM initialisation put it in.
Apartment CurrentApartment();

// A copy of `text` for the caller to free with CoTaskMemFree.
LPWSTR NewTaskText(const std::wstring& text);

// A new session manager of the device, with one reference, owned by the caller.
IAudioSessionManager2* NewSessionManager(const std::wstring& deviceId);

// Ends every registered wait and joins its thread, before Reset lets go of what they wait on.
void EndRegisteredWaits();

// Tells every volume callback registered on a volume control of the device.
void NotifyVolumeCallbacks(const std::wstring& deviceId,
                           const AUDIO_VOLUME_NOTIFICATION_DATA& data);

AUDIO_VOLUME_NOTIFICATION_DATA NotificationOf(const EndpointState& endpoint, LPCGUID context);

// Called with `lock` holding State::mutex after a registration of `callback` was removed: waits
// until no call runs on it any more, unless the calling thread is itself inside such a call.
void WaitForCallbackToSettle(std::unique_lock<std::mutex>& lock, const void* callback);

// The step of `stepCount` steps nearest to a scalar level.
UINT StepNearest(float scalar, UINT stepCount);

// A new device enumerator with one reference, owned by the caller.
IMMDeviceEnumerator* NewDeviceEnumerator();

// Takes ownership of a new object handed to the library and returns it.
template <class T>
T* Adopt(std::unique_ptr<T> object) {
    State& state = TheState();
    T* adopted = object.get();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.objects.push_back(std::move(object));
    return adopted;
}

}  // namespace detail

}  // namespace sim
