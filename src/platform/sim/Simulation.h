// The simulated audio system behind the native build. It defines every platform function that the
// library calls (COM, Core Audio objects, device lists, events, one-time initialisation, SRW locks,
// PostMessageW and the library's object heap) and gives tests one place to set up devices, raise
// platform events, inject faults and read back what the library did.
//
// The simulation is test support: it is linked only into native builds, never into the DLL.
//
// Faithful to the platform where the library's behaviour depends on it:
// - Notifications are delivered on the simulation's own thread (one, in order), or inline on the
//   thread that caused them when Delivery::Inline is chosen.
// - Work submitted to the thread pool runs at once on a thread of its own, which is not a
//   notification thread.
// - Unregistering a callback waits until the calls already running on that object have returned,
//   unless SetUnregisterWaits(false) says otherwise. After it returns, no new call starts on it.
// - The endpoint volume control holds a reference on each registered volume callback, and lets
//   go of its registrations when its last reference is given back; the device enumerator holds
//   none on a registered notification client and keeps it registered until it is unregistered.
// - The last Release of any object it handed out (an enumerator, a device list, a device, a
//   property store or a volume control) made inside a notification that the simulation is
//   delivering is recorded as a violation: the platform forbids it.
// - The library's last reference on its own module, given back inside such a notification or
//   while one is running in a callback object, is recorded as a violation: the code that runs
//   there would be unmapped once the host unloads the library.
// - Every object handed to the library starts with one reference, owned by the caller. A call on
//   an object whose references were all given back, a Release too many, an unbalanced
//   CoUninitialize, a wait on or close of a closed event are recorded as violations, never
//   crashes: objects stay in memory until Reset.
// - A device object is also its endpoint (IMMEndpoint), one object with one count of references.
//   Device lists are snapshots: the devices that matched when EnumAudioEndpoints was called, in
//   the order they were added.
// - A device's id from GetId is the caller's to free with CoTaskMemFree; a CoTaskMemFree of
//   memory the simulation did not hand out, or freed already, is recorded as a violation.
//
// Processes and audio sessions:
// - OpenProcess of an unknown or ended process fails with ERROR_INVALID_PARAMETER. A handle
//   opened with SYNCHRONIZE is signalled once the process ends, and a handle of an ended process
//   still answers QueryFullProcessImageNameW, as on Windows.
// - A wait registered with RegisterWaitForSingleObject waits on a thread of its own and runs its
//   callback on a thread of the thread pool (which WaitForThreadPool waits for). A wait without
//   WT_EXECUTEONLYONCE waits again once its callback has returned. Closing a handle while a wait
//   on it is registered, unregistering a wait twice, and UnregisterWaitEx with
//   INVALID_HANDLE_VALUE from the wait's own callback (which would wait for itself) are recorded
//   as violations.
// - Activate gives a device's session manager (IAudioSessionManager2, or IAudioSessionManager).
//   Its enumerator is a snapshot of the device's sessions that have neither expired nor been
//   disconnected, in the order they were added; each GetSession and each OnSessionCreated hands
//   out a new session control, which is also the session's ISimpleAudioVolume (one object, one
//   count of references, AddRef and Release logged as "IAudioSessionControl::..." through either).
// - OnSessionCreated reaches an IAudioSessionNotification only when it was registered from a
//   thread in the multithreaded apartment, and only for sessions that start after a session
//   manager of that device has listed its sessions with GetSessionEnumerator; otherwise the
//   registration succeeds and is never told anything, as on Windows. A thread is in the
//   multithreaded apartment here only while its own CoInitializeEx(COINIT_MULTITHREADED) holds:
//   Windows would also count a thread that never initialised COM while another thread keeps the
//   apartment open, which the simulation does not, so the library must initialise COM itself.
// - A session manager holds a reference on each registered IAudioSessionNotification, and a session
//   control on each registered IAudioSessionEvents, until it is unregistered, whether or not the
//   manager or control is still held. Unregistering waits as for the other callbacks.
// - Registering or unregistering session notifications of either kind inside a session callback
//   (OnSessionCreated or a call of IAudioSessionEvents, on the thread that runs it) is recorded as
//   a violation: the platform deadlocks there. So is the last Release of a session manager,
//   enumerator or control inside any notification.
// - The library's own process plays nothing: GetAudioSessionControl and GetSimpleAudioVolume,
//   which reach the caller's own session, answer E_NOTIMPL. Nothing is ever ducked.
// - Ending a process changes none of its sessions: the tests say what the platform reports.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"

namespace sim {

struct PostedMessage {
    HWND window;  // null for a post to the posting thread's own queue
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id sender;
};

// A session that the simulation holds, by the number AddSession gave it.
enum class SessionId : std::uint32_t {};

// What a session's volume holds, and the event context of the last change the library made.
struct SessionVolumeState {
    float volume = 1.0f;
    BOOL mute = FALSE;
    bool lastContextWasNull = true;
    GUID lastContext = GUID_NULL;
};

// The COM apartment a thread is in by its own initialisation.
enum class Apartment { None, SingleThreaded, MultiThreaded };

// What an endpoint holds, and the arguments of the last calls that changed it.
struct EndpointState {
    float scalar = 1.0f;
    BOOL mute = FALSE;
    UINT stepCount = 50;               // the number of steps between 0.0 and 1.0 is stepCount - 1
    UINT step = 49;                    // the current step, kept in line with scalar
    BOOL lastMuteArgument = FALSE;     // as SetMute received it
    float lastScalarArgument = -1.0f;  // as SetMasterVolumeLevelScalar received it
    bool lastContextWasNull = true;    // the event context of the last change the library made
    GUID lastContext = GUID_NULL;
};

enum class Delivery { OwnThread, Inline };

// The kinds of call that the platform makes into the library's callback objects: the session
// notifications are the calls of IAudioSessionEvents and IAudioSessionNotification objects.
enum class CallbackKind { VolumeNotification, DeviceReport, SessionNotification };

// How long the platform's calls of one kind spent inside the library's callback objects.
struct CallbackTimes {
    long calls = 0;
    std::chrono::nanoseconds total{0};
    std::chrono::nanoseconds longest{0};
};

class Simulation {
  public:
    static Simulation& Instance();

    // Back to an empty world: no devices, sessions, processes, registered waits, defaults,
    // windows, faults, delays, messages, counters, callback times or violations; delivery on the
    // own thread, sessions supported, and not quiet. Waits for the notification thread to go idle
    // first, and ends the registered waits before it waits for the thread pool.
    void Reset();

    // --- Devices -------------------------------------------------------------------------------
    // Devices are listed in the order they were added. Nobody is told of an added device.
    void AddDevice(const std::wstring& id, EDataFlow flow, DWORD state = DEVICE_STATE_ACTIVE);
    // The platform forgets the device without telling anybody: GetDevice answers E_NOTFOUND, no
    // list holds it, its device objects answer DEVICE_STATE_NOTPRESENT and its volume controls
    // AUDCLNT_E_DEVICE_INVALIDATED. A default that named it finds nothing until a device of that
    // id is added again.
    void RemoveDevice(const std::wstring& id);
    // Makes the device the default for that flow and role without reporting it; an empty id
    // leaves that flow and role without a default.
    void SetDefault(EDataFlow flow, ERole role, const std::wstring& id);
    // SetDefault for all three roles.
    void SetDefaultForAllRoles(EDataFlow flow, const std::wstring& id);
    // The usual start for a test: one active render device "render-1", default in every role.
    void AddDefaultRenderDevice(const std::wstring& id = L"render-1");
    void SetEndpoint(const std::wstring& id, float scalar, BOOL mute);  // no notification
    void SetStepCount(const std::wstring& id, UINT stepCount);
    // The name that the device's property store gives as its friendly name (the id until set).
    void SetFriendlyName(const std::wstring& id, const std::wstring& name);
    EndpointState Endpoint(const std::wstring& id) const;

    // --- Processes -----------------------------------------------------------------------------
    // A running process with the full path of its image, such as L"C:\\Games\\player.exe". A pid
    // may be used again once its process has ended; handles of the old one still name the old one.
    void AddProcess(DWORD pid, std::wstring imagePath);
    // The process ends: handles on it are signalled and the waits registered on them fire. Its
    // sessions are left as they are.
    void EndProcess(DWORD pid);

    // --- Audio sessions ------------------------------------------------------------------------
    // A session of the process on the device (several per process are allowed; the process need
    // not have been added). Added while the library listens, it is reported to the notifications
    // that hear of new sessions (see above).
    SessionId AddSession(const std::wstring& deviceId, DWORD pid,
                         AudioSessionState state = AudioSessionStateActive, float volume = 1.0f,
                         BOOL mute = FALSE);
    // The session of the system's sounds: pid 0, and IsSystemSoundsSession answers S_OK.
    SessionId AddSystemSoundsSession(const std::wstring& deviceId,
                                     AudioSessionState state = AudioSessionStateActive);
    // Another program changes the session's volume: stored, then OnSimpleVolumeChanged to every
    // IAudioSessionEvents registered on a control of that session, with the given event context.
    void ChangeSessionVolume(SessionId session, float volume, BOOL mute,
                             const GUID& context = GUID_NULL);
    // The session's state changes, and OnStateChanged tells of it. An expired session is left out
    // of later enumerators.
    void ChangeSessionState(SessionId session, AudioSessionState state);
    // The session is gone from the platform: OnSessionDisconnected, then no later enumerator holds
    // it and its volume calls answer AUDCLNT_E_DEVICE_INVALIDATED.
    void DisconnectSession(SessionId session, AudioSessionDisconnectReason reason);
    AudioSessionState SessionState(SessionId session) const;
    SessionVolumeState SessionVolume(SessionId session) const;
    // As a platform without sessions (Wine 8): GetSessionEnumerator and RegisterSessionNotification
    // answer E_NOTIMPL; the session manager is still given.
    void SetSessionsUnsupported(bool unsupported);

    // --- Platform events -----------------------------------------------------------------------
    // Another program changes the endpoint: the state changes and every volume callback registered
    // on a volume control of that device is told, with the given event context.
    void ChangeVolume(const std::wstring& id, float scalar, BOOL mute,
                      const GUID& context = GUID_NULL);
    // The default changes: the new default is stored and reported to every registered client.
    void SwitchDefault(EDataFlow flow, ERole role, const std::wstring& id);
    // Reports a default-device change without changing anything; id may be null.
    void ReportDefaultChanged(EDataFlow flow, ERole role, const wchar_t* id);
    // The device's state changes and is reported to every registered client.
    void ChangeDeviceState(const std::wstring& id, DWORD state);
    // Reports a state change without changing anything; id may be null.
    void ReportDeviceState(const wchar_t* id, DWORD state);
    void ReportDeviceAdded(const wchar_t* id);
    void ReportDeviceRemoved(const wchar_t* id);
    // Reports a change of that property, or of a null key, without changing anything.
    void ReportPropertyValueChanged(const wchar_t* id);
    void ReportPropertyValueChanged(const wchar_t* id, const PROPERTYKEY& key);
    // Another program renames the device: SetFriendlyName, then a report of the friendly name's
    // key to every registered client.
    void RenameDevice(const std::wstring& id, const std::wstring& name);

    void SetDelivery(Delivery delivery);
    // Whether unregistering a callback waits for the calls already running on it (the default).
    // A platform need not wait, and a call may then still be running after Unregister returned.
    void SetUnregisterWaits(bool waits);
    // Every wait with a timeout (WaitForSingleObject) lasts at most this long in real time, however
    // long it asked for; for runs on one thread, where no other thread could signal meanwhile.
    void SetLongestWait(std::chrono::milliseconds longest);
    // From now on, a volume control keeps its reference on a callback that is unregistered, as
    // a platform may while a delivery is still in flight, until ReleaseKeptVolumeCallbacks gives
    // them back on the notification thread.
    void KeepUnregisteredVolumeCallbacks();
    void ReleaseKeptVolumeCallbacks();
    // Returns once every notification raised so far has been delivered and its call returned.
    void WaitForNotifications();
    // The same, but gives up after the timeout: false when the notifications were still running.
    bool WaitForNotificationsFor(std::chrono::milliseconds timeout);
    // Returns once no work that the library submitted to the thread pool is running.
    void WaitForThreadPool();
    // Runs work on the notification thread, in order with the notifications (for tests that call
    // a callback object directly from "the platform's thread").
    void RunOnNotificationThread(std::function<void()> work);

    // --- Faults --------------------------------------------------------------------------------
    // The named call answers `result` after `skip` calls have gone through normally, for `times`
    // calls (-1: every later call). A failure code makes the call fail without effect; a success
    // code (S_FALSE, say) lets the call take effect and answer that code. For calls that do not
    // return an HRESULT, any failure code makes them fail as they can: PostMessageW, SetEvent and
    // ResetEvent answer FALSE, CreateEventW null, and WaitForSingleObject answers `result` itself
    // as its DWORD (WAIT_TIMEOUT or WAIT_FAILED).
    void Fail(const std::string& call, HRESULT result, int skip = 0, int times = -1);
    // The library's allocations are calls too, named by what they are for ("new VolumeControl",
    // "new AudioDeviceNotify", "new VolumeNotify", "new WindowRegistration", "new ReleaseBatch"):
    // a failure code armed for one of them with Fail makes it answer null, as the heap does
    // without memory.
    //
    // Allocations of every kind answer null after `skip` successful ones, for `times`
    // allocations (-1: every later one).
    void FailAllocations(int skip = 0, int times = -1);
    void ClearFaults();
    // Every later call of that name sleeps this long before it does its work (benchmarks).
    void SetCallDelay(const std::string& call, std::chrono::microseconds delay);
    // Every later call of that name waits at its start, before it does its work, until
    // ReleaseHeldCalls (or Reset): a platform call that takes as long as a test needs.
    void HoldCalls(const std::string& call);
    // Whether a call of that name is waiting at its hold, within the timeout.
    bool WaitUntilHeld(const std::string& call,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));
    void ReleaseHeldCalls();
    // Every thread's GetCurrentThreadId answers the same, as a thread that starts after another
    // has ended may get its identifier.
    void ReuseThreadIdentifiers(bool reused);
    // Quiet: calls are no longer counted, logged or faulted, and successful posts are counted
    // (PostCount) but not kept; delays still apply. For benchmarks, where the bookkeeping would
    // otherwise be much of what is measured, and the log and the queues would grow without end.
    void SetQuiet(bool quiet);

    // The names under which calls are counted, faulted and delayed: every platform function and
    // method that the simulation defines, but for the SRW lock functions, InitOnceInitialize,
    // GetCurrentThreadId, GetLastError, Sleep and CoTaskMemFree, which cannot fail and are too
    // frequent to log; and the library's allocations. A kernel call that reports its failure
    // through GetLastError and is made to fail leaves the failure code's system error code there
    // when it is an HRESULT_FROM_WIN32 code, and the code itself otherwise, so that
    // HRESULT_FROM_WIN32(GetLastError()) gives the code back.
    static const std::vector<std::string>& CallNames();

    // --- What the library did ------------------------------------------------------------------
    int CallCount(const std::string& call) const;
    // Every call in order, by name (platform functions and methods of handed-out objects;
    // AddRef and Release as "<Interface>::AddRef" / "<Interface>::Release", a device's through
    // either of its interfaces as "IMMDevice::...", a session manager's as
    // "IAudioSessionManager2::..." and a session control's as "IAudioSessionControl::...";
    // methods whose bare name another object's method has already qualified by their interface:
    // "IMMDeviceCollection::GetCount", "IMMDeviceCollection::Item", "IMMEndpoint::GetDataFlow",
    // "IAudioSessionEnumerator::GetCount", "IAudioSessionControl::GetState" and the four of
    // "ISimpleAudioVolume::...").
    // Allocations are counted but not logged.
    std::vector<std::string> CallLog() const;
    void ClearCallLog();
    // References still held on the objects the simulation handed out (enumerators, device lists,
    // devices, property stores, volume controls, session managers, session enumerators and
    // session controls): 0 when the library has given every one back.
    long OutstandingReferences() const;
    // True when every thread's successful CoInitialize and CoInitializeEx calls were balanced by
    // CoUninitialize calls on that same thread.
    bool ComBalanced() const;
    int ComInitialisationsOn(std::thread::id thread) const;
    int OpenEvents() const;
    // The timeout of the latest WaitForSingleObject call, in milliseconds.
    DWORD LastWaitTimeout() const;
    // WaitForSingleObject calls that ended because their time ran out.
    int TimedOutWaits() const;
    // Property values that GetValue handed out and PropVariantClear has not cleared.
    long LivePropertyValues() const;
    // Texts handed out for the caller to free (ids from GetId, a session's names and identifiers)
    // that CoTaskMemFree has not freed.
    long LiveIdStrings() const;
    // Live allocations of the library's object heap, and their bytes as the allocator sized them
    // (at least what was asked for).
    long LiveAllocations() const;
    long LiveAllocatedBytes() const;
    // Successful allocations of the library's object heap, whether freed since or not.
    long Allocations() const;
    // Successful posts, quiet or not.
    long PostCount() const;
    // The calls the platform made into the library's callback objects since Reset or the last
    // ClearCallbackTimes, timed on the thread that made them.
    CallbackTimes CallbackTimesOf(CallbackKind kind) const;
    void ClearCallbackTimes();
    // The volume control that the latest successful Activate handed out, or null. The simulation
    // keeps it in memory until Reset; the pointer holds no reference (benchmarks call it directly
    // to compare with the library's calls on the same control).
    IAudioEndpointVolume* LatestVolumeControl() const;
    // References that the library holds on its own module now. They last across Reset, as the
    // library's own state does in one process.
    long ModuleReferences() const;
    int RegisteredNotificationClients() const;
    int RegisteredVolumeCallbacks() const;
    // IAudioSessionNotification and IAudioSessionEvents registrations not yet unregistered.
    int RegisteredSessionNotifications() const;
    int RegisteredSessionEvents() const;
    // The apartment the thread is in by its own COM initialisation.
    Apartment ApartmentOn(std::thread::id thread) const;
    // Process handles not yet closed, and registered waits not yet unregistered.
    int OpenProcessHandles() const;
    int RegisteredWaits() const;
    std::vector<std::string> Violations() const;

    // --- Windows and their queues --------------------------------------------------------------
    // A window that posts can reach. Posts to a window never made, or destroyed, fail.
    HWND CreateWindow();
    void DestroyWindow(HWND window);
    std::vector<PostedMessage> Messages(HWND window) const;
    std::vector<PostedMessage> TakeMessages(HWND window);
    std::vector<PostedMessage> AllMessages() const;  // every successful post, in order
    // Waits until the window has received at least `count` messages, or the timeout passed.
    bool WaitForMessages(HWND window, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;

    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

  private:
    Simulation();
    ~Simulation();
    struct State;
    std::unique_ptr<State> state_;

    friend struct Access;
};

}  // namespace sim
