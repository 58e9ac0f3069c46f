// The simulated platform itself: the behaviour that the library's suite relies on when it judges
// the library by what the simulation saw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ComPtr.h"
#include "platform/DeviceProperties.h"
#include "platform/Heap.h"
#include "platform/Platform.h"
#include "platform/sim/Simulation.h"

namespace {

using ardune::platform::ComPtr;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using namespace std::chrono_literals;

// An event context that differs from GUID_NULL in every field. The simulation reports a change
// made with a null context as GUID_NULL, so a test that passes kContext to one call and nullptr to
// the next can tell from the notifications which call each came from.
constexpr GUID kContext = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

// Turns an id or name into text for the call lines that tests compare. A null pointer becomes
// "(null)", so a report that carried no id stays visible, as in "removed (null)". Each character
// is cut to a char, which keeps plain ASCII ids as they are but would garble others.
std::string Narrow(const wchar_t* text) {
    if (text == nullptr) {
        return "(null)";
    }
    std::string narrow;
    for (; *text != L'\0'; ++text) {
        narrow.push_back(static_cast<char>(*text));
    }
    return narrow;
}

// Whether a future is still pending after a moment: used to show that a call blocks. A correct
// simulation always passes; a wrong one fails whenever the moment is long enough to notice.
template <class T>
bool StillPending(const std::future<T>& future) {
    // wait_for answers timeout only for work that has started and not finished. A deferred future
    // would answer deferred and so count as not pending, which is why callers here start their
    // work with std::launch::async.
    return future.wait_for(100ms) == std::future_status::timeout;
}

// A callback object as the library makes them: counts its references, records its calls, and can
// run a hook inside each call.
class RecordingClient final : public IMMNotificationClient {
  public:
    virtual ~RecordingClient() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are kept for the tests to read and never delete the object, since the tests
    // create it as a local variable. The count starts at 1 for the test itself, so a value of 1
    // means that nobody else holds the object, and 2 that one registration does.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
        // The state is written as its number: an unplugged device gives "state speakers 8",
        // because DEVICE_STATE_UNPLUGGED is 8.
        return Record("state " + Narrow(id) + " " + std::to_string(state));
    }
    HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR id) override {
        return Record("added " + Narrow(id));
    }
    HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR id) override {
        return Record("removed " + Narrow(id));
    }
    HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole role,
                                                     LPCWSTR id) override {
        // Flow and role are written as their enum values, so the console default for rendering
        // becomes "default 0 0 speakers" and the multimedia one "default 0 1 speakers". A default
        // that went away arrives with a null id and ends in "(null)".
        return Record("default " + std::to_string(flow) + " " + std::to_string(role) + " " +
                      Narrow(id));
    }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override {
        {
            // The key is stored before Record runs, so a hook that asks for PropertyKeys already
            // finds the key of the change it is being told of. The lock is dropped first because
            // Record takes the same mutex, which is not recursive.
            std::lock_guard<std::mutex> lock(mutex_);
            propertyKeys_.push_back(key);
        }
        return Record("property " + Narrow(id));
    }

    // Returns a copy made under the lock, because calls may be added on the platform's thread
    // while the test reads. For a complete list, a test first calls WaitForNotifications;
    // otherwise it sees whatever has arrived so far.
    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    // The keys of the property changes, in order.
    std::vector<PROPERTYKEY> PropertyKeys() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return propertyKeys_;
    }

    std::atomic<long> references{1};
    std::function<void()> hook;  // set before the client is registered

  private:
    // Adds the call and its thread under one lock, so that entry n of one list belongs to entry n
    // of the other. The hook runs after the lock is released: hooks in this file call Calls(),
    // which would deadlock on the mutex if it were still held, and others block for a long time.
    HRESULT Record(std::string call) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
            threads_.push_back(std::this_thread::get_id());
        }
        if (hook) {
            hook();
        }
        return S_OK;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> threads_;
    std::vector<PROPERTYKEY> propertyKeys_;
};

// Records volume notifications together with the reference count seen during each call. The count
// is how tests show that the platform holds an extra reference while it calls: 1 for the test, 1
// for the registration and 1 for the call make 3.
class RecordingVolumeCallback final : public IAudioEndpointVolumeCallback {
  public:
    virtual ~RecordingVolumeCallback() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

    HRESULT STDMETHODCALLTYPE OnNotify(PAUDIO_VOLUME_NOTIFICATION_DATA data) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The structure is copied, because the pointer is good only for the duration of the
            // call. The copy includes the first channel's volume, as the structure declares an
            // array of one; further channels would lie behind it and are not copied.
            notifications_.push_back(*data);
            referencesDuringCall_.push_back(references.load());
        }
        // As in the other recorders, the hook starts once the notification is stored and the lock
        // is free, so a hook may block or unregister while the test reads the lists.
        if (hook) {
            hook();
        }
        return S_OK;
    }

    std::vector<AUDIO_VOLUME_NOTIFICATION_DATA> Notifications() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return notifications_;
    }
    std::vector<long> ReferencesDuringCalls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return referencesDuringCall_;
    }

    std::atomic<long> references{1};
    // Read without the lock, so it must be set while no call can arrive. Setting it after
    // registering is fine as long as no change has been made yet.
    std::function<void()> hook;

  private:
    mutable std::mutex mutex_;
    std::vector<AUDIO_VOLUME_NOTIFICATION_DATA> notifications_;
    std::vector<long> referencesDuringCall_;
};

// A session notification as the library makes them: counts its references, records the process of
// every new session it is told of, and can run a hook inside each call.
class RecordingSessionNotification final : public IAudioSessionNotification {
  public:
    virtual ~RecordingSessionNotification() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

    HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl* session) override {
        // Stays 0 when the session does not offer the second control interface, so such a session
        // would be recorded as process 0 and fail a comparison with the expected pid.
        DWORD pid = 0;
        ComPtr<IAudioSessionControl2> control;
        // The query takes a reference that is held until this method returns, so also while the
        // hook runs. Giving it back inside the notification is not the last Release, because the
        // platform keeps its own reference for the length of the call.
        if (session->QueryInterface(IID_IAudioSessionControl2, control.ReceiveVoid()) == S_OK) {
            EXPECT_EQ(control->GetProcessId(&pid), S_OK);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pids_.push_back(pid);
        }
        if (hook) {
            // The hook receives the platform's pointer without a reference of its own. A hook that
            // wants to keep the session beyond the call has to take one, as ComPtr's Share does in
            // a later test.
            hook(session);
        }
        return S_OK;
    }

    // The processes of the new sessions, in the order told.
    std::vector<DWORD> Pids() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pids_;
    }

    std::atomic<long> references{1};
    std::function<void(IAudioSessionControl*)> hook;

  private:
    mutable std::mutex mutex_;
    std::vector<DWORD> pids_;
};

// Session events as the library receives them: each call as a line, with the event contexts of the
// volume changes and the threads of all calls.
class RecordingSessionEvents final : public IAudioSessionEvents {
  public:
    virtual ~RecordingSessionEvents() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

    HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR name, LPCGUID) override {
        return Record("name " + Narrow(name));
    }
    HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR path, LPCGUID) override {
        return Record("icon " + Narrow(path));
    }
    HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float volume, BOOL mute,
                                                    LPCGUID context) override {
        {
            // Context and reference count are stored before Record, so that the hook Record runs
            // finds them in place. The context pointer is dereferenced unchecked: the simulation
            // hands over GUID_NULL for a change made without a context, not a null pointer.
            std::lock_guard<std::mutex> lock(mutex_);
            contexts_.push_back(*context);
            referencesDuringCall_.push_back(references.load());
        }
        // Rounding to whole percent keeps float noise out of the text: 0.3f times 100 may lie
        // slightly off 30, and lround gives 30 either way. So tests can compare "volume 30 mute 0"
        // as a string.
        return Record("volume " + std::to_string(std::lround(volume * 100.0f)) + " mute " +
                      std::to_string(mute));
    }
    HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) override {
        return Record("channels");
    }
    HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override {
        return Record("grouping");
    }
    HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState state) override {
        // The numbers are those of the enums: AudioSessionStateInactive is 0, so going inactive
        // reads "state 0"; DisconnectReasonDeviceRemoval is 0 as well, so that disconnection reads
        // "disconnected 0".
        return Record("state " + std::to_string(state));
    }
    HRESULT STDMETHODCALLTYPE OnSessionDisconnected(AudioSessionDisconnectReason reason) override {
        return Record("disconnected " + std::to_string(reason));
    }

    std::vector<std::string> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<std::thread::id> Threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    std::vector<GUID> Contexts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return contexts_;
    }
    std::vector<long> ReferencesDuringVolumeCalls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return referencesDuringCall_;
    }

    std::atomic<long> references{1};
    std::function<void()> hook;

  private:
    // Stores the line and the thread in step, then runs the hook without the lock. A hook can
    // therefore ask for Calls().back() and get the very call it runs in.
    HRESULT Record(std::string call) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            calls_.push_back(std::move(call));
            threads_.push_back(std::this_thread::get_id());
        }
        if (hook) {
            hook();
        }
        return S_OK;
    }

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    std::vector<std::thread::id> threads_;
    std::vector<GUID> contexts_;
    std::vector<long> referencesDuringCall_;
};

// What a registered wait's callback saw, and a hook that runs inside it after it was recorded.
struct WaitRecord {
    // Guards threads and timedOut, which a pool thread fills. The hook is outside its protection
    // and must be set before the wait is registered.
    std::mutex mutex;
    std::condition_variable fired;
    std::vector<std::thread::id> threads;
    std::vector<BOOLEAN> timedOut;
    std::function<void()> hook;

    // The predicate looks at the number of recorded firings, so one that happened before this call
    // counts at once and no wake-up can be missed. After 5 seconds without enough firings it gives
    // false, and the test fails instead of hanging.
    bool WaitForFirings(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return fired.wait_for(lock, 5s, [&] { return timedOut.size() >= count; });
    }
    std::size_t Firings() {
        std::lock_guard<std::mutex> lock(mutex);
        return timedOut.size();
    }
};

// The callback given to RegisterWaitForSingleObject, whose context pointer is the test's
// WaitRecord. The record is a local of the test, so the wait must be over or unregistered before
// the record goes out of scope.
void NTAPI RecordWait(PVOID context, BOOLEAN timedOut) {
    auto* const record = static_cast<WaitRecord*>(context);
    {
        std::lock_guard<std::mutex> lock(record->mutex);
        record->threads.push_back(std::this_thread::get_id());
        record->timedOut.push_back(timedOut);
    }
    // Waiters are woken before the hook runs. Tests rely on this order: they wait for the firing,
    // and then act while the hook still blocks the callback. Notifying after the hook would leave
    // both sides waiting for each other until the time limit.
    record->fired.notify_all();
    if (record->hook) {
        record->hook();
    }
}

// The fixture for all tests here. They drive one shared simulation in two ways: through its own
// methods, which play the user and the hardware, and through the Windows functions and COM
// interfaces that it implements. The helpers take and give back their references, so that tests
// can compare exact counts.
class SimulationTest : public ::testing::Test {
  protected:
    // One instance for the whole process, because free functions such as CreateEventW and
    // CoCreateInstance have no object to be called on. State therefore passes from test to test
    // unless it is reset.
    sim::Simulation& sim = sim::Simulation::Instance();

    // Every test starts from a reset world, whatever the test before it left behind. Tests that
    // loop over cases call Reset themselves for the same reason.
    void SetUp() override { sim.Reset(); }
    // Waits for deliveries still under way, so that none of them runs on into the next test. The
    // test's locals are gone by now, so a callback object on the stack has to be unregistered in
    // the test body, not here.
    void TearDown() override { sim.WaitForNotifications(); }

    // Uses EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void. On failure the test is marked failed and a null pointer comes back.
    ComPtr<IMMDeviceEnumerator> NewEnumerator() {
        ComPtr<IMMDeviceEnumerator> enumerator;
        EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IMMDeviceEnumerator, enumerator.ReceiveVoid()),
                  S_OK);
        return enumerator;
    }

    // The enumerator and the device are given back before this returns, so the caller ends up with
    // one outstanding reference, the one on the volume control. The enumerator is a temporary that
    // lives to the end of the GetDevice statement.
    ComPtr<IAudioEndpointVolume> VolumeOf(const std::wstring& id) {
        ComPtr<IMMDevice> device;
        EXPECT_EQ(NewEnumerator()->GetDevice(id.c_str(), device.Receive()), S_OK);
        ComPtr<IAudioEndpointVolume> volume;
        EXPECT_EQ(device->Activate(IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER, nullptr,
                                   volume.ReceiveVoid()),
                  S_OK);
        return volume;
    }

    // The list of that flow and state mask, which must be given.
    ComPtr<IMMDeviceCollection> ListOf(const ComPtr<IMMDeviceEnumerator>& enumerator,
                                       EDataFlow flow, DWORD stateMask) {
        // Stays null if the call fails, which is why callers assert the list before using it or go
        // on to IdsIn with a list that must exist.
        ComPtr<IMMDeviceCollection> devices;
        EXPECT_EQ(enumerator->EnumAudioEndpoints(flow, stateMask, devices.Receive()), S_OK);
        return devices;
    }

    // The ids of a list's devices, in its order, read as the library reads them: every device
    // and id given back.
    static std::vector<std::wstring> IdsIn(const ComPtr<IMMDeviceCollection>& devices) {
        // A failed GetCount leaves 0, and so an empty list of ids rather than a loop over a random
        // count.
        UINT count = 0;
        EXPECT_EQ(devices->GetCount(&count), S_OK);
        std::vector<std::wstring> ids;
        for (UINT index = 0; index < count; ++index) {
            // Declared inside the loop, so each device's reference is given back before the next
            // item is asked for. Tests that check OutstandingReferences after reading a list
            // depend on that.
            ComPtr<IMMDevice> device;
            EXPECT_EQ(devices->Item(index, device.Receive()), S_OK);
            ids.push_back(IdOf(device));
        }
        return ids;
    }

    static std::wstring IdOf(const ComPtr<IMMDevice>& device) {
        LPWSTR id = nullptr;
        EXPECT_EQ(device->GetId(&id), S_OK);
        // The id is copied before its memory is freed. A null id becomes "(none)", which matches
        // no device; freeing null afterwards is allowed.
        std::wstring copy = id != nullptr ? id : L"(none)";
        CoTaskMemFree(id);
        return copy;
    }

    static EDataFlow FlowOf(const ComPtr<IMMDevice>& device) {
        ComPtr<IMMEndpoint> endpoint;
        EXPECT_EQ(device->QueryInterface(IID_IMMEndpoint, endpoint.ReceiveVoid()), S_OK);
        // Starts at a value that is no real flow. If GetDataFlow left its argument alone, the
        // comparison with eRender, which is 0, would fail instead of passing by accident.
        EDataFlow flow = EDataFlow_enum_count;
        EXPECT_EQ(endpoint->GetDataFlow(&flow), S_OK);
        return flow;
    }

    // Like VolumeOf, this leaves one outstanding reference, the manager's. Calling it twice for a
    // device gives two managers, which a test uses to show that an enumeration through one counts
    // for registrations on the other.
    ComPtr<IAudioSessionManager2> SessionManagerOf(const std::wstring& id) {
        ComPtr<IMMDevice> device;
        EXPECT_EQ(NewEnumerator()->GetDevice(id.c_str(), device.Receive()), S_OK);
        ComPtr<IAudioSessionManager2> manager;
        EXPECT_EQ(device->Activate(IID_IAudioSessionManager2, CLSCTX_INPROC_SERVER, nullptr,
                                   manager.ReceiveVoid()),
                  S_OK);
        return manager;
    }

    // The controls of the sessions that a new enumerator of the manager lists, in its order.
    static std::vector<ComPtr<IAudioSessionControl2>> SessionsListedBy(
        const ComPtr<IAudioSessionManager2>& manager) {
        // Asking for an enumerator has a lasting effect besides the list: from then on the
        // device's new sessions are reported to registrants in the multithreaded apartment. Tests
        // call this, or PidsListedBy, for that effect too.
        ComPtr<IAudioSessionEnumerator> sessions;
        EXPECT_EQ(manager->GetSessionEnumerator(sessions.Receive()), S_OK);
        int count = 0;
        EXPECT_EQ(sessions->GetCount(&count), S_OK);
        std::vector<ComPtr<IAudioSessionControl2>> controls;
        for (int index = 0; index < count; ++index) {
            ComPtr<IAudioSessionControl> control;
            EXPECT_EQ(sessions->GetSession(index, control.Receive()), S_OK);
            ComPtr<IAudioSessionControl2> second;
            EXPECT_EQ(control->QueryInterface(IID_IAudioSessionControl2, second.ReceiveVoid()),
                      S_OK);
            // The vector holds a reference of its own; those of the two local pointers and the
            // enumerator end here. So each returned control is left with one reference for as long
            // as the vector, or a copy taken from it, lives.
            controls.push_back(second);
        }
        return controls;
    }

    static DWORD PidOf(const ComPtr<IAudioSessionControl2>& control) {
        // Starts at a number that no test uses as a pid, because 0 is a real answer: it is what
        // the system sounds session gives.
        DWORD pid = 0xFFFFFFFF;
        EXPECT_EQ(control->GetProcessId(&pid), S_OK);
        return pid;
    }

    // The processes of the sessions that a new enumerator lists, in its order.
    static std::vector<DWORD> PidsListedBy(const ComPtr<IAudioSessionManager2>& manager) {
        std::vector<DWORD> pids;
        // The vector of controls is a temporary that lasts for the loop, so nothing is outstanding
        // when the pids are returned. Callers that want just the enumeration's effect ignore the
        // result.
        for (const ComPtr<IAudioSessionControl2>& control : SessionsListedBy(manager)) {
            pids.push_back(PidOf(control));
        }
        return pids;
    }

    static ComPtr<ISimpleAudioVolume> VolumeOfSession(
        const ComPtr<IAudioSessionControl2>& control) {
        // The volume interface belongs to the same object as the control, so this adds a reference
        // to that object instead of creating a new one.
        ComPtr<ISimpleAudioVolume> volume;
        EXPECT_EQ(control->QueryInterface(IID_ISimpleAudioVolume, volume.ReceiveVoid()), S_OK);
        return volume;
    }

    // Runs `work` on a thread of its own in that apartment (None: without COM) and waits for it.
    static void OnThreadIn(sim::Apartment apartment, const std::function<void()>& work) {
        // An apartment belongs to a thread, so a fresh thread gives each call its own without
        // touching the test's thread. It is joined before returning, which makes it sound for the
        // work to use the caller's locals by reference.
        std::thread([&] {
            bool initialised = false;
            if (apartment != sim::Apartment::None) {
                const DWORD mode = apartment == sim::Apartment::MultiThreaded
                                       ? COINIT_MULTITHREADED
                                       : COINIT_APARTMENTTHREADED;
                // Only a successful initialisation is paired with CoUninitialize below. An extra
                // one would be recorded as a violation, and a missing one would leave COM
                // unbalanced.
                initialised = SUCCEEDED(CoInitializeEx(nullptr, mode));
                EXPECT_TRUE(initialised);
            }
            work();
            if (initialised) {
                CoUninitialize();
            }
        }).join();
    }

    // Registers the notification with the manager from a thread in the multithreaded apartment,
    // the one kind of registration that hears of new sessions.
    static void RegisterFromTheMta(const ComPtr<IAudioSessionManager2>& manager,
                                   IAudioSessionNotification& notification) {
        // The registration outlasts the thread that made it: the apartment matters at the moment
        // of registering, and the thread has ended by the time sessions are reported.
        OnThreadIn(sim::Apartment::MultiThreaded,
                   [&] { EXPECT_EQ(manager->RegisterSessionNotification(&notification), S_OK); });
    }

    // The default render device's volume control, with `callback` registered on it.
    ComPtr<IAudioEndpointVolume> RenderVolumeWith(RecordingVolumeCallback& callback) {
        // Adds the device "render-1" itself, so a test must not add that device again. The caller
        // has to unregister the callback at the end, as the control would otherwise keep calling
        // an object on the test's stack.
        sim.AddDefaultRenderDevice();
        ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"render-1");
        EXPECT_EQ(volume->RegisterControlChangeNotify(&callback), S_OK);
        return volume;
    }
};

// --- Events ------------------------------------------------------------------------------------

TEST_F(SimulationTest, AutoResetEventLetsOneWaitThroughPerSignal) {
    // The third argument creates the event signalled and the second makes it auto-reset, so the
    // first wait succeeds without a SetEvent and uses the signal up. A timeout of 0 asks for the
    // state without waiting.
    const HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "created signalled";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the wait took the signal";
    ASSERT_TRUE(SetEvent(event));
    // An event holds one signal, not a count: set twice with no wait between, it still lets a
    // single wait through, and the second wait below times out.
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "two signals do not add up";
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, ManualResetEventStaysSignalledUntilReset) {
    // Manual-reset, not signalled at first. Two successful waits in a row show that a wait leaves
    // the signal alone, and only ResetEvent takes it back.
    const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, OneSignalOfAnAutoResetEventWakesExactlyOneOfTwoWaiters) {
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // It does not matter whether the signal comes before or after the waiters arrive, since an
    // unclaimed signal stays until a wait takes it. One waiter gets it and the other runs out its
    // full second.
    auto wait = [event] { return WaitForSingleObject(event, 1000); };
    std::future<DWORD> first = std::async(std::launch::async, wait);
    std::future<DWORD> second = std::async(std::launch::async, wait);
    ASSERT_TRUE(SetEvent(event));
    // Which of the two wins is left open, so the results are counted rather than compared in
    // order.
    const std::vector<DWORD> results = {first.get(), second.get()};
    EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_OBJECT_0), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_TIMEOUT), 1);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, WaitWithTimeoutWaitsThatLongInRealTime) {
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    // Asks for 60 ms but accepts 50, so a small difference between the clocks involved does not
    // fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, TheLongestWaitCutsTimeoutsShortButNotSignals) {
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Caps how long a timed wait really takes, so code that asks for 600000 ms, ten minutes, can
    // be tested in no time. With a cap of zero an unsignalled event times out at once.
    sim.SetLongestWait(0ms);
    std::future<DWORD> waiter =
        std::async(std::launch::async, [event] { return WaitForSingleObject(event, 600000); });
    // Ten seconds is far more than a capped wait needs and far less than the ten minutes asked
    // for, so it tells the two apart even on a slow machine.
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready) << "the wait was not cut short";
    EXPECT_EQ(waiter.get(), WAIT_TIMEOUT);
    EXPECT_EQ(sim.LastWaitTimeout(), 600000u) << "recorded as asked";
    // With the cap still in force, a signalled event answers WAIT_OBJECT_0: the cap shortens the
    // waiting and does not turn a ready object into a timeout.
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 600000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, InfiniteWaitEndsWhenAnotherThreadSignals) {
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::future<DWORD> waiter =
        std::async(std::launch::async, [event] { return WaitForSingleObject(event, INFINITE); });
    // Shows that the wait really blocks before the event is set; without this the test would also
    // pass if an infinite wait on an unsignalled event returned straight away with success.
    EXPECT_TRUE(StillPending(waiter));
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, OpenEventsAreCountedAndClosedHandlesFailAsViolations) {
    const HANDLE first = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(sim.OpenEvents(), 2);
    // Although the timeout is INFINITE, the call returns at once: a null handle names nothing to
    // wait for. It is treated as an ordinary failure, whereas a handle closed earlier is recorded
    // as misuse.
    EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
    EXPECT_THAT(sim.Violations(), IsEmpty()) << "a null handle fails, but is no violation";

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(sim.OpenEvents(), 1);
    // Each use of the closed handle fails and leaves one entry. The list below is compared in
    // order, so these three calls and the entries must stay in the same sequence.
    EXPECT_EQ(WaitForSingleObject(first, INFINITE), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(first));
    EXPECT_FALSE(CloseHandle(first));
    EXPECT_THAT(sim.Violations(),
                ElementsAre("WaitForSingleObject on a closed event", "SetEvent on a closed event",
                            "CloseHandle on a closed event"));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_EQ(sim.OpenEvents(), 0);
}

// --- One-time initialisation -------------------------------------------------------------------

struct InitWork {
    // Atomic, because several threads read it and the callback may run on any of them. It counts
    // every run, including those that answer FALSE.
    std::atomic<int> runs{0};
    std::vector<BOOL> answers;  // what the runs answer, in turn; TRUE after the last
    // Runs inside the callback before it answers, so a test can hold the work open while other
    // callers arrive at the guard.
    std::function<void()> during;
    void* context = nullptr;
};

// Takes its place in the answers from the number of runs before it. With answers {FALSE, TRUE} run
// 0 fails and run 1 succeeds; with an empty list each run succeeds. The context is written in both
// cases, but the guard keeps that of a successful run.
BOOL CALLBACK RunInitWork(PINIT_ONCE, PVOID parameter, PVOID* context) {
    auto& work = *static_cast<InitWork*>(parameter);
    const auto run = static_cast<std::size_t>(work.runs++);
    if (work.during) {
        work.during();
    }
    *context = work.context;
    return run < work.answers.size() ? work.answers[run] : TRUE;
}

TEST_F(SimulationTest, InitOnceRunsTheWorkOnceForManyConcurrentCallers) {
    INIT_ONCE guard = INIT_ONCE_STATIC_INIT;
    InitWork work;
    // The sleep keeps the first run going while the other seven callers reach the guard, so they
    // meet work in progress and not a guard that is already closed.
    work.during = [] { std::this_thread::sleep_for(20ms); };
    std::vector<std::future<BOOL>> callers;
    for (int caller = 0; caller < 8; ++caller) {
        callers.push_back(std::async(std::launch::async, [&] {
            return InitOnceExecuteOnce(&guard, &RunInitWork, &work, nullptr);
        }));
    }
    for (std::future<BOOL>& caller : callers) {
        EXPECT_EQ(caller.get(), TRUE);
    }
    EXPECT_EQ(work.runs.load(), 1);
}

TEST_F(SimulationTest, InitOnceFailureReopensTheGuardAndSuccessClosesIt) {
    INIT_ONCE guard;
    InitOnceInitialize(&guard);
    // INIT_ONCE keeps its own state in the lowest bits of the stored context, so the pointer must
    // have those bits clear. Alignment to 8 ensures it; an arbitrary address might not.
    alignas(8) static int produced = 0;
    InitWork work;
    work.answers = {FALSE, TRUE};
    work.context = &produced;

    // The first run answers FALSE, so the guard stays open and the next call runs the work again.
    // That run succeeds and closes the guard, so the third call below runs nothing and the count
    // ends at 2.
    EXPECT_EQ(InitOnceExecuteOnce(&guard, &RunInitWork, &work, nullptr), FALSE);
    void* context = nullptr;
    EXPECT_EQ(InitOnceExecuteOnce(&guard, &RunInitWork, &work, &context), TRUE);
    EXPECT_EQ(context, &produced);
    // Cleared so that the value seen after the next call must have been written by that call and
    // cannot be left over from the one before.
    context = nullptr;
    EXPECT_EQ(InitOnceExecuteOnce(&guard, &RunInitWork, &work, &context), TRUE);
    EXPECT_EQ(context, &produced) << "later callers get the context of the successful run";
    EXPECT_EQ(work.runs.load(), 2) << "the failed run and the successful one";
}

// A second caller waits while the first one's work runs; what it does then depends on that work.
TEST_F(SimulationTest, InitOnceCallerWaitsForRunningWorkThenFollowsItsOutcome) {
    struct Case {
        BOOL firstAnswer;
        int expectedRuns;
    };
    // With a first answer of TRUE the waiting caller finds the work done, and one run suffices.
    // With FALSE the waiting caller runs the work itself; that second run lies past the end of
    // answers and so gives TRUE, which makes 2 runs.
    for (const Case c : {Case{TRUE, 1}, Case{FALSE, 2}}) {
        INIT_ONCE guard = INIT_ONCE_STATIC_INIT;
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        InitWork work;
        work.answers = {c.firstAnswer};
        // Only the first run signals and blocks. In the FALSE case the work runs a second time,
        // and setting the same promise again would throw. The counter needs no atomic, because the
        // guard lets one run end before the next begins.
        work.during = [&, calls = 0]() mutable {
            if (calls++ == 0) {
                entered.set_value();
                released.wait();
            }
        };
        std::future<BOOL> first = std::async(std::launch::async, [&] {
            return InitOnceExecuteOnce(&guard, &RunInitWork, &work, nullptr);
        });
        // Waits until the first caller is inside the work. Otherwise the second might reach the
        // guard first, and the roles that the test relies on would be swapped.
        entered.get_future().wait();
        std::future<BOOL> second = std::async(std::launch::async, [&] {
            return InitOnceExecuteOnce(&guard, &RunInitWork, &work, nullptr);
        });
        EXPECT_TRUE(StillPending(second)) << "the second caller must wait for the running work";
        EXPECT_EQ(work.runs.load(), 1);
        release.set_value();
        EXPECT_EQ(first.get(), c.firstAnswer);
        EXPECT_EQ(second.get(), TRUE);
        EXPECT_EQ(work.runs.load(), c.expectedRuns) << "first answer " << c.firstAnswer;
    }
}

// --- COM ---------------------------------------------------------------------------------------

TEST_F(SimulationTest, CoInitializeIsCountedPerThreadAndMustBeBalanced) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    // S_FALSE is a success code: COM was initialised on this thread already, but the call counts
    // all the same and needs its own CoUninitialize. Hence the count of 2 below and the two calls
    // that undo it.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(sim.ComInitialisationsOn(std::this_thread::get_id()), 2);
    // This thread ends without CoUninitialize on purpose, so COM as a whole stays unbalanced even
    // after the test's own thread has returned to 0.
    std::thread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK) << "a new thread starts afresh";
    }).join();
    EXPECT_FALSE(sim.ComBalanced());

    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(sim.ComInitialisationsOn(std::this_thread::get_id()), 0);
    EXPECT_FALSE(sim.ComBalanced()) << "the other thread never uninitialised";
    EXPECT_THAT(sim.Violations(), IsEmpty());

    // One more than this thread's two initialisations, so it is recorded as a violation.
    CoUninitialize();
    EXPECT_THAT(sim.Violations(), ElementsAre(HasSubstr("CoUninitialize without")));
}

TEST_F(SimulationTest, CoInitializeFailureHasNoEffect) {
    // The arguments after the code are how many calls to let pass and how many to fail: here none
    // pass first and one fails. A refused initialisation must not be paired with CoUninitialize,
    // so exactly one is called below for the one that succeeded.
    sim.Fail("CoInitialize", RPC_E_CHANGED_MODE, 0, 1);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE);
    EXPECT_EQ(sim.ComInitialisationsOn(std::this_thread::get_id()), 0);
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "the failed call did not count";
    CoUninitialize();
    EXPECT_TRUE(sim.ComBalanced());
}

TEST_F(SimulationTest, CoCreateInstanceMakesOnlyTheDeviceEnumerator) {
    struct Case {
        const char* what;
        CLSID clsid;
        DWORD context;
        IID iid;
        HRESULT expected;
    };
    // Each failing row changes one thing in the working call: the class, the context or the
    // interface. "other class" passes an interface id as the class id, which is no registered
    // class. CLSCTX_ALL works because it includes the in-process context.
    const Case cases[] = {
        {"enumerator", CLSID_MMDeviceEnumerator, CLSCTX_INPROC_SERVER, IID_IMMDeviceEnumerator,
         S_OK},
        {"all contexts", CLSID_MMDeviceEnumerator, CLSCTX_ALL, IID_IMMDeviceEnumerator, S_OK},
        {"other class", IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER, IID_IMMDeviceEnumerator,
         REGDB_E_CLASSNOTREG},
        {"out of process", CLSID_MMDeviceEnumerator, CLSCTX_LOCAL_SERVER, IID_IMMDeviceEnumerator,
         REGDB_E_CLASSNOTREG},
        {"other interface", CLSID_MMDeviceEnumerator, CLSCTX_INPROC_SERVER,
         IID_IAudioEndpointVolume, E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        void* object = &sim;  // anything but null, to see it cleared on failure
        EXPECT_EQ(CoCreateInstance(c.clsid, nullptr, c.context, c.iid, &object), c.expected)
            << c.what;
        EXPECT_EQ(object != nullptr, SUCCEEDED(c.expected)) << c.what;
        if (object != nullptr) {
            // Gives back the reference of the successful rows, so that the final count of 0 also
            // proves that the failing rows handed out nothing. The cast holds because the rows
            // that succeed asked for exactly this interface.
            static_cast<IMMDeviceEnumerator*>(object)->Release();
        }
    }
    EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IMMDeviceEnumerator, nullptr),
              E_POINTER);
    EXPECT_EQ(sim.OutstandingReferences(), 0);
}

// --- Devices and objects -----------------------------------------------------------------------

TEST_F(SimulationTest, DefaultEndpointIsFoundOnlyWhenSetAndActive) {
    // A default endpoint needs both a device set for that flow and role and that device being
    // active. Each of the first three rows misses one of the two and gets E_NOTFOUND, the same
    // code in each case.
    struct Case {
        const char* what;
        DWORD state;
        bool makeDefault;
        HRESULT expected;
    };
    const Case cases[] = {
        {"no default", DEVICE_STATE_ACTIVE, false, E_NOTFOUND},
        {"default unplugged", DEVICE_STATE_UNPLUGGED, true, E_NOTFOUND},
        {"default disabled", DEVICE_STATE_DISABLED, true, E_NOTFOUND},
        {"default active", DEVICE_STATE_ACTIVE, true, S_OK},
    };
    for (const Case& c : cases) {
        // Each row needs a world of its own, since "speakers" is added again with another state
        // and a default set by an earlier row would carry over.
        sim.Reset();
        sim.AddDevice(L"speakers", eRender, c.state);
        if (c.makeDefault) {
            sim.SetDefault(eRender, eMultimedia, L"speakers");
        }
        ComPtr<IMMDevice> device;
        EXPECT_EQ(NewEnumerator()->GetDefaultAudioEndpoint(eRender, eMultimedia, device.Receive()),
                  c.expected)
            << c.what;
        EXPECT_EQ(static_cast<bool>(device), SUCCEEDED(c.expected)) << c.what;
    }
    // The world is still that of the last row, where "speakers" is active and the default for
    // rendering in the multimedia role. So the two failures below come from the other role and the
    // other flow, not from a missing device.
    ComPtr<IMMDevice> device;
    EXPECT_EQ(NewEnumerator()->GetDefaultAudioEndpoint(eRender, eConsole, device.Receive()),
              E_NOTFOUND)
        << "a default is per role";
    EXPECT_EQ(NewEnumerator()->GetDefaultAudioEndpoint(eCapture, eMultimedia, device.Receive()),
              E_NOTFOUND)
        << "and per flow";
}

TEST_F(SimulationTest, GetDeviceFindsADeviceInAnyStateByItsId) {
    // Disabled on purpose: GetDevice finds a device in whatever state it is, unlike the search for
    // a default. The same state then makes Activate fail, since a volume control needs an active
    // device.
    sim.AddDevice(L"mic", eCapture, DEVICE_STATE_DISABLED);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    ComPtr<IMMDevice> device;
    EXPECT_EQ(enumerator->GetDevice(nullptr, device.Receive()), E_POINTER);
    EXPECT_EQ(enumerator->GetDevice(L"nothing", device.Receive()), E_NOTFOUND);
    EXPECT_FALSE(device);
    ASSERT_EQ(enumerator->GetDevice(L"mic", device.Receive()), S_OK);

    LPWSTR id = nullptr;
    ASSERT_EQ(device->GetId(&id), S_OK);
    EXPECT_EQ(std::wstring(id), L"mic");
    DWORD state = 0;
    ASSERT_EQ(device->GetState(&state), S_OK);
    EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_DISABLED));
    ComPtr<IAudioEndpointVolume> volume;
    // The device object is valid and answers its id and state, yet Activate refuses with the code
    // for a device that cannot be used, and leaves the pointer empty.
    EXPECT_EQ(device->Activate(IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER, nullptr,
                               volume.ReceiveVoid()),
              AUDCLNT_E_DEVICE_INVALIDATED);
    EXPECT_FALSE(volume);
}

TEST_F(SimulationTest, ActivateGivesAVolumeControlOnlyForItsInterface) {
    sim.AddDefaultRenderDevice();
    ComPtr<IMMDevice> device;
    ASSERT_EQ(NewEnumerator()->GetDefaultAudioEndpoint(eRender, eConsole, device.Receive()), S_OK);
    struct Case {
        IID iid;
        DWORD context;
        HRESULT expected;
    };
    // The callback interface is refused although it belongs to the same API: it is one that
    // clients implement, not one that a device can give.
    for (const Case& c : {Case{IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER, S_OK},
                          Case{IID_IAudioEndpointVolume, CLSCTX_ALL, S_OK},
                          Case{IID_IMMDeviceEnumerator, CLSCTX_INPROC_SERVER, E_NOINTERFACE},
                          Case{IID_IAudioEndpointVolumeCallback, CLSCTX_ALL, E_NOINTERFACE}}) {
        // A non-null starting value shows whether a failed Activate clears the pointer. Left as it
        // was, callers would take the old value for a new object.
        void* object = &sim;
        EXPECT_EQ(device->Activate(c.iid, c.context, nullptr, &object), c.expected);
        EXPECT_EQ(object != nullptr, SUCCEEDED(c.expected));
        if (object != nullptr) {
            static_cast<IAudioEndpointVolume*>(object)->Release();
        }
    }
}

TEST_F(SimulationTest, EveryHandedOutObjectIsNewAndStartsWithOneReference) {
    sim.AddDefaultRenderDevice();
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    ComPtr<IMMDevice> first;
    ComPtr<IMMDevice> second;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, first.Receive()), S_OK);
    ASSERT_EQ(enumerator->GetDevice(L"render-1", second.Receive()), S_OK);
    EXPECT_NE(first.Get(), second.Get());
    // The three are the enumerator and two device objects. Both devices stand for "render-1", but
    // each call makes a new object, so the pointers differ and the counts add up.
    EXPECT_EQ(sim.OutstandingReferences(), 3);

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, unknown.ReceiveVoid()), S_OK);
    // QueryInterface gives out a reference as well, so the count rises from 3 to 4, while the
    // refused query below must leave it alone and clear the pointer.
    EXPECT_EQ(sim.OutstandingReferences(), 4);
    void* other = &sim;
    EXPECT_EQ(first->QueryInterface(IID_IAudioEndpointVolume, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    unknown.Reset();
    first.Reset();
    second.Reset();
    enumerator.Reset();
    EXPECT_EQ(sim.OutstandingReferences(), 0);
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

TEST_F(SimulationTest, UseAfterTheLastReleaseIsAViolationNotACrash) {
    sim.AddDefaultRenderDevice();
    // The temporary smart pointer releases the control at the end of this statement, so the raw
    // pointer stands for an object with no references. The simulation still answers calls through
    // it and records them, which lets a test report such a mistake instead of crashing.
    IAudioEndpointVolume* volume = VolumeOf(L"render-1").Get();  // last reference given back
    float level = 0.0f;
    EXPECT_EQ(volume->GetMasterVolumeLevelScalar(&level), S_OK);
    // A Release too many answers 0 and changes no count. The two violations below are one for the
    // earlier call and one for this.
    EXPECT_EQ(volume->Release(), 0u);
    EXPECT_EQ(sim.OutstandingReferences(), 0) << "no count goes below zero";
    EXPECT_THAT(sim.Violations(),
                ElementsAre(HasSubstr("call on released IAudioEndpointVolume"),
                            HasSubstr("Release too many on IAudioEndpointVolume")));
}

TEST_F(SimulationTest, CallLogNamesFunctionsMethodsAndReferenceCalls) {
    sim.AddDefaultRenderDevice();
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    sim.ClearCallLog();
    // A raw pointer, so that each AddRef and Release in the log is one written here and none comes
    // from a smart pointer. The last one does: enumerator.Reset() adds the final entry.
    IMMDevice* device = nullptr;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &device), S_OK);
    device->AddRef();
    device->Release();
    device->Release();
    enumerator.Reset();
    EXPECT_THAT(sim.CallLog(),
                ElementsAre("GetDefaultAudioEndpoint", "IMMDevice::AddRef", "IMMDevice::Release",
                            "IMMDevice::Release", "IMMDeviceEnumerator::Release"));
    EXPECT_EQ(sim.CallCount("CoCreateInstance"), 1) << "clearing the log keeps the counts";
    // Every name that the log uses must also be one that Fail, CallCount and the like accept,
    // because those throw on names they do not know.
    for (const std::string& name : sim.CallLog()) {
        EXPECT_THAT(sim::Simulation::CallNames(), ::testing::Contains(name));
    }
}

// --- Device lists, endpoints and ids -----------------------------------------------------------

// The platform's order is the order in which the devices were added, not that of their ids.
TEST_F(SimulationTest, DeviceListsHoldTheMatchingDevicesInThePlatformsOrder) {
    // Flows and states are mixed and the ids are not in alphabetical order, so a list sorted by id
    // or grouped by flow would not match the expected order.
    sim.AddDevice(L"speakers", eRender);
    sim.AddDevice(L"mic", eCapture);
    sim.AddDevice(L"headset", eRender, DEVICE_STATE_UNPLUGGED);
    sim.AddDevice(L"line-in", eCapture, DEVICE_STATE_DISABLED);
    sim.AddDevice(L"hdmi", eRender);
    sim.AddDevice(L"dock", eRender, DEVICE_STATE_NOTPRESENT);
    struct Case {
        EDataFlow flow;
        DWORD stateMask;
        std::vector<std::wstring> expected;
    };
    const Case cases[] = {
        {eRender, DEVICE_STATE_ACTIVE, {L"speakers", L"hdmi"}},
        {eCapture, DEVICE_STATE_ACTIVE, {L"mic"}},
        {eAll, DEVICE_STATE_ACTIVE, {L"speakers", L"mic", L"hdmi"}},
        {eRender, DEVICE_STATE_ACTIVE | DEVICE_STATE_UNPLUGGED, {L"speakers", L"headset", L"hdmi"}},
        {eCapture, DEVICE_STATE_DISABLED, {L"line-in"}},
        {eRender, DEVICE_STATE_NOTPRESENT, {L"dock"}},
        {eAll,
         DEVICE_STATEMASK_ALL,
         {L"speakers", L"mic", L"headset", L"line-in", L"hdmi", L"dock"}},
        {eAll, 0, {}},
    };
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    for (const Case& c : cases) {
        // The list is released at the end of each pass and IdsIn gives back what it takes, so
        // after six or more lists the enumerator's reference is still the single one outstanding.
        // The last row shows that a mask of 0 is valid and gives an empty list.
        const ComPtr<IMMDeviceCollection> devices = ListOf(enumerator, c.flow, c.stateMask);
        ASSERT_TRUE(devices);
        EXPECT_EQ(IdsIn(devices), c.expected) << "flow " << c.flow << ", mask " << c.stateMask;
    }
    EXPECT_EQ(sim.OutstandingReferences(), 1) << "only the enumerator is still held";
    EXPECT_EQ(sim.LiveIdStrings(), 0);
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

TEST_F(SimulationTest, DeviceListRefusesABadFlowOrMaskAndANullPlace) {
    sim.AddDefaultRenderDevice();
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    struct Case {
        const char* what;
        EDataFlow flow;
        DWORD stateMask;
    };
    // The defined state bits are 1, 2, 4 and 8. The second row adds 0x10 to a valid bit and is
    // still refused: one unknown bit spoils the whole mask rather than being ignored.
    const Case cases[] = {
        {"flow past eAll", EDataFlow_enum_count, DEVICE_STATE_ACTIVE},
        {"state bit past the mask", eRender, DEVICE_STATE_ACTIVE | 0x10},
        {"top bit alone", eAll, 0x80000000u},
    };
    for (const Case& c : cases) {
        auto* devices = reinterpret_cast<IMMDeviceCollection*>(&sim);  // to see it cleared
        EXPECT_EQ(enumerator->EnumAudioEndpoints(c.flow, c.stateMask, &devices), E_INVALIDARG)
            << c.what;
        EXPECT_EQ(devices, nullptr) << c.what;
    }
    EXPECT_EQ(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, nullptr), E_POINTER);
    EXPECT_EQ(sim.OutstandingReferences(), 1) << "nothing was handed out";
}

TEST_F(SimulationTest, DeviceListIsASnapshotWhoseItemsAreNewDevicesOwnedByTheCaller) {
    sim.AddDevice(L"speakers", eRender);
    sim.AddDevice(L"hdmi", eRender);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    ComPtr<IMMDeviceCollection> devices = ListOf(enumerator, eRender, DEVICE_STATE_ACTIVE);
    ASSERT_TRUE(devices);
    // One for the enumerator and one for the list. Making the list creates no device objects that
    // count; those come with each Item call.
    EXPECT_EQ(sim.OutstandingReferences(), 2);
    // One device is added, one unplugged and one removed after the list was made. A list read live
    // would give "usb" alone; the snapshot still names the two it started with.
    sim.AddDevice(L"usb", eRender);
    sim.ChangeDeviceState(L"hdmi", DEVICE_STATE_UNPLUGGED);
    sim.RemoveDevice(L"speakers");
    EXPECT_THAT(IdsIn(devices), ElementsAre(L"speakers", L"hdmi")) << "as when it was made";

    ComPtr<IMMDevice> first;
    ComPtr<IMMDevice> again;
    // Asking twice for the same index gives two separate objects, which brings the count from 2 to
    // 4. Each has to be released by the caller.
    ASSERT_EQ(devices->Item(1, first.Receive()), S_OK);
    ASSERT_EQ(devices->Item(1, again.Receive()), S_OK);
    EXPECT_NE(first.Get(), again.Get());
    EXPECT_EQ(sim.OutstandingReferences(), 4) << "one reference on each, the caller's";
    // The snapshot fixes which devices are listed, not their state: the item answers with the
    // state the device has now, which changed after the list was made.
    DWORD state = 0;
    ASSERT_EQ(first->GetState(&state), S_OK);
    EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_UNPLUGGED)) << "the device as it is now";

    auto* none = reinterpret_cast<IMMDevice*>(&sim);
    // Two devices have the indexes 0 and 1, so 2 is the first one refused. The pointer is cleared
    // and nothing is added to the count.
    EXPECT_EQ(devices->Item(2, &none), E_INVALIDARG) << "past the end";
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(devices->Item(0, nullptr), E_POINTER);
    EXPECT_EQ(devices->GetCount(nullptr), E_POINTER);
    EXPECT_EQ(sim.OutstandingReferences(), 4) << "a refused Item hands out nothing";

    devices.Reset();
    EXPECT_EQ(first->GetState(&state), S_OK) << "a device outlives its list";
    first.Reset();
    again.Reset();
    enumerator.Reset();
    EXPECT_EQ(sim.OutstandingReferences(), 0);
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

TEST_F(SimulationTest, DeviceListAndEndpointCallsAreLoggedAndFailByTheirNamesWithoutEffect) {
    sim.AddDefaultRenderDevice();
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    sim.ClearCallLog();
    ComPtr<IMMDeviceCollection> devices = ListOf(enumerator, eRender, DEVICE_STATE_ACTIVE);
    UINT count = 0;
    ASSERT_EQ(devices->GetCount(&count), S_OK);
    ComPtr<IMMDevice> device;
    ASSERT_EQ(devices->Item(0, device.Receive()), S_OK);
    ComPtr<IMMEndpoint> endpoint;
    ASSERT_EQ(device->QueryInterface(IID_IMMEndpoint, endpoint.ReceiveVoid()), S_OK);
    EDataFlow flow = eAll;
    ASSERT_EQ(endpoint->GetDataFlow(&flow), S_OK);
    devices->AddRef();
    devices->Release();
    // Logged as IMMDevice::Release, because the endpoint is the device object under another
    // interface and reference calls are named after the object.
    endpoint.Reset();
    EXPECT_THAT(sim.CallLog(),
                ElementsAre("EnumAudioEndpoints", "IMMDeviceCollection::GetCount",
                            "IMMDeviceCollection::Item", "QueryInterface",
                            "IMMEndpoint::GetDataFlow", "IMMDeviceCollection::AddRef",
                            "IMMDeviceCollection::Release", "IMMDevice::Release"));

    ASSERT_EQ(device->QueryInterface(IID_IMMEndpoint, endpoint.ReceiveVoid()), S_OK);
    // Taken after the endpoint was queried again, so it covers the enumerator, the list and the
    // two references on the device. The four failures that follow must leave it unchanged.
    const long held = sim.OutstandingReferences();
    sim.Fail("EnumAudioEndpoints", E_OUTOFMEMORY, 0, 1);
    sim.Fail("IMMDeviceCollection::GetCount", E_FAIL, 0, 1);
    sim.Fail("IMMDeviceCollection::Item", E_OUTOFMEMORY, 0, 1);
    sim.Fail("IMMEndpoint::GetDataFlow", E_UNEXPECTED, 0, 1);
    // Both failing calls that return an object start from a non-null pointer, to show that an
    // injected failure clears it just as a genuine one does.
    auto* failedList = reinterpret_cast<IMMDeviceCollection*>(&sim);
    EXPECT_EQ(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &failedList),
              E_OUTOFMEMORY);
    EXPECT_EQ(failedList, nullptr);
    EXPECT_EQ(devices->GetCount(&count), E_FAIL);
    auto* failedItem = reinterpret_cast<IMMDevice*>(&sim);
    EXPECT_EQ(devices->Item(0, &failedItem), E_OUTOFMEMORY);
    EXPECT_EQ(failedItem, nullptr);
    EXPECT_EQ(endpoint->GetDataFlow(&flow), E_UNEXPECTED);
    EXPECT_EQ(sim.OutstandingReferences(), held) << "the failed calls handed out nothing";

    // Each fault was set to strike one time, so the same calls work again without ClearFaults.
    // IdsIn repeats both GetCount and Item.
    EXPECT_THAT(IdsIn(ListOf(enumerator, eRender, DEVICE_STATE_ACTIVE)), ElementsAre(L"render-1"))
        << "each fault struck once";
    EXPECT_EQ(endpoint->GetDataFlow(&flow), S_OK);
}

TEST_F(SimulationTest, HeldDeviceListCallWaitsUntilReleased) {
    sim.AddDefaultRenderDevice();
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    const ComPtr<IMMDeviceCollection> devices = ListOf(enumerator, eRender, DEVICE_STATE_ACTIVE);
    sim.HoldCalls("IMMDeviceCollection::Item");
    ComPtr<IMMDevice> device;
    std::future<HRESULT> item =
        std::async(std::launch::async, [&] { return devices->Item(0, device.Receive()); });
    // Returns once the other thread has arrived at the held call. Looking at the future without
    // this could find it pending merely because the thread had not started.
    EXPECT_TRUE(sim.WaitUntilHeld("IMMDeviceCollection::Item"));
    EXPECT_TRUE(StillPending(item));
    sim.ReleaseHeldCalls();
    EXPECT_EQ(item.get(), S_OK);
    EXPECT_TRUE(device);
}

// A device is its own endpoint: QueryInterface gives the same object, on the same references.
TEST_F(SimulationTest, DeviceAnswersItsFlowAsItsEndpointOnItsOwnReferences) {
    sim.AddDevice(L"speakers", eRender);
    sim.AddDevice(L"mic", eCapture);
    sim.SetDefaultForAllRoles(eCapture, L"mic");
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    {
        // The block releases every device and list made in it, so the count of 1 after it shows
        // that asking for the flow as an endpoint leaves no reference behind.
        ComPtr<IMMDevice> byId;
        ASSERT_EQ(enumerator->GetDevice(L"speakers", byId.Receive()), S_OK);
        EXPECT_EQ(FlowOf(byId), eRender);
        ComPtr<IMMDevice> byDefault;
        ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, byDefault.Receive()),
                  S_OK);
        EXPECT_EQ(FlowOf(byDefault), eCapture);
        const ComPtr<IMMDeviceCollection> all = ListOf(enumerator, eAll, DEVICE_STATE_ACTIVE);
        // Index 0 is "speakers" and index 1 "mic", in the order in which they were added, so an
        // item's flow comes from the device and not from the eAll that the list was asked for.
        for (const auto& [index, flow] : {std::pair{0u, eRender}, std::pair{1u, eCapture}}) {
            ComPtr<IMMDevice> listed;
            ASSERT_EQ(all->Item(index, listed.Receive()), S_OK);
            EXPECT_EQ(FlowOf(listed), flow) << "item " << index;
        }
    }
    EXPECT_EQ(sim.OutstandingReferences(), 1);

    ComPtr<IMMDevice> device;
    ASSERT_EQ(enumerator->GetDevice(L"mic", device.Receive()), S_OK);
    IMMEndpoint* endpoint = nullptr;
    ASSERT_EQ(device->QueryInterface(IID_IMMEndpoint, reinterpret_cast<void**>(&endpoint)), S_OK);
    // GetDevice gave the first reference, QueryInterface the second, and this AddRef the third. A
    // separate endpoint object would have started its own count and answered 2.
    EXPECT_EQ(endpoint->AddRef(), 3u) << "counted with the device's own references";
    EXPECT_EQ(endpoint->Release(), 2u);
    ComPtr<IUnknown> throughDevice;
    ComPtr<IUnknown> throughEndpoint;
    ASSERT_EQ(device->QueryInterface(IID_IUnknown, throughDevice.ReceiveVoid()), S_OK);
    ASSERT_EQ(endpoint->QueryInterface(IID_IUnknown, throughEndpoint.ReceiveVoid()), S_OK);
    EXPECT_EQ(throughDevice.Get(), throughEndpoint.Get()) << "one object";
    throughDevice.Reset();
    throughEndpoint.Reset();
    // The raw endpoint pointer now holds the last reference and keeps the device object alive, so
    // the calls below are valid and its Release further down answers 0.
    device.Reset();

    sim.RemoveDevice(L"mic");
    EDataFlow flow = EDataFlow_enum_count;
    EXPECT_EQ(endpoint->GetDataFlow(&flow), S_OK);
    EXPECT_EQ(flow, eCapture) << "a device the platform forgot still knows its flow";
    EXPECT_EQ(endpoint->GetDataFlow(nullptr), E_POINTER);
    EXPECT_EQ(endpoint->Release(), 0u);
    EXPECT_EQ(sim.OutstandingReferences(), 1);
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

TEST_F(SimulationTest, IdsAreTheCallersToFreeAndOnlyWhatWasHandedOutIsFreed) {
    sim.AddDefaultRenderDevice();
    ComPtr<IMMDevice> device;
    ASSERT_EQ(NewEnumerator()->GetDevice(L"render-1", device.Receive()), S_OK);
    LPWSTR first = nullptr;
    LPWSTR second = nullptr;
    ASSERT_EQ(device->GetId(&first), S_OK);
    ASSERT_EQ(device->GetId(&second), S_OK);
    EXPECT_NE(first, second) << "each call hands out a string of its own";
    EXPECT_EQ(std::wstring(second), L"render-1");
    EXPECT_EQ(sim.LiveIdStrings(), 2);
    sim.Fail("GetId", E_OUTOFMEMORY, 0, 1);
    auto* failed = reinterpret_cast<LPWSTR>(&sim);
    EXPECT_EQ(device->GetId(&failed), E_OUTOFMEMORY);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(sim.LiveIdStrings(), 2) << "a failed GetId hands out nothing";

    sim.ClearCallLog();
    // Of the two strings handed out, this frees one. Null is accepted and changes nothing, so one
    // string is left.
    CoTaskMemFree(first);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(sim.LiveIdStrings(), 1);
    EXPECT_THAT(sim.CallLog(), IsEmpty()) << "CoTaskMemFree is not logged";
    EXPECT_THAT(sim.Violations(), IsEmpty()) << "freeing null is fine";

    // An array on the stack, which was never handed out by the platform. The simulation records
    // the attempt and touches nothing, as it does for a string freed a second time, so both give
    // the same kind of violation.
    wchar_t foreign[] = L"render-1";
    CoTaskMemFree(foreign);
    CoTaskMemFree(first);  // freed already
    EXPECT_EQ(sim.LiveIdStrings(), 1);
    EXPECT_THAT(sim.Violations(), ElementsAre(HasSubstr("CoTaskMemFree of memory"),
                                              HasSubstr("CoTaskMemFree of memory")));
    EXPECT_EQ(std::wstring(foreign), L"render-1") << "left alone";

    device.Reset();
    // The second string is still unfreed here; Reset disposes of it, so one test's leftover does
    // not show in the next test's count. The device is released first, while the world it belongs
    // to still exists.
    sim.Reset();
    EXPECT_EQ(sim.LiveIdStrings(), 0) << "Reset frees what is left";
}

TEST_F(SimulationTest, RemovedDeviceIsForgottenWithoutAReport) {
    sim.AddDefaultRenderDevice(L"speakers");
    sim.AddDevice(L"hdmi", eRender);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    RecordingClient client;
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    // This device object and the volume control are taken before the removal, to show what remains
    // of them: the device answers that it is not present, and the control fails as invalidated.
    ComPtr<IMMDevice> held;
    ASSERT_EQ(enumerator->GetDevice(L"speakers", held.Receive()), S_OK);
    const ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"speakers");

    sim.RemoveDevice(L"speakers");
    sim.WaitForNotifications();
    // RemoveDevice alone tells no client. A test that wants the library to hear of a removal has
    // to report it itself, with ReportDeviceRemoved or a state change.
    EXPECT_THAT(client.Calls(), IsEmpty());
    ComPtr<IMMDevice> device;
    EXPECT_EQ(enumerator->GetDevice(L"speakers", device.Receive()), E_NOTFOUND);
    EXPECT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.Receive()), E_NOTFOUND);
    EXPECT_THAT(IdsIn(ListOf(enumerator, eAll, DEVICE_STATEMASK_ALL)), ElementsAre(L"hdmi"));
    DWORD state = 0;
    ASSERT_EQ(held->GetState(&state), S_OK);
    EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_NOTPRESENT));
    BOOL mute = FALSE;
    EXPECT_EQ(volume->GetMute(&mute), AUDCLNT_E_DEVICE_INVALIDATED);
    EXPECT_THROW(sim.RemoveDevice(L"speakers"), std::invalid_argument);

    // The same id may be used again after a removal. The device takes a new place at the end of
    // the order, behind "hdmi", which had come after it before.
    sim.AddDevice(L"speakers", eRender);
    EXPECT_THAT(IdsIn(ListOf(enumerator, eRender, DEVICE_STATE_ACTIVE)),
                ElementsAre(L"hdmi", L"speakers"))
        << "added again, it comes last";
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
}

// The new name is in place before the report, so that a client reading it when told finds it.
TEST_F(SimulationTest, RenameDeviceSetsTheNameThenReportsTheFriendlyNameKey) {
    sim.AddDefaultRenderDevice(L"speakers");
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    ComPtr<IMMDevice> device;
    ASSERT_EQ(enumerator->GetDevice(L"speakers", device.Receive()), S_OK);
    ComPtr<IPropertyStore> store;
    ASSERT_EQ(device->OpenPropertyStore(STGM_READ, store.Receive()), S_OK);
    RecordingClient client;
    std::vector<std::wstring> namesWhenTold;
    // Runs on the simulation's thread during each report and reads the name at that moment. The
    // names are read by the test after WaitForNotifications, when no call is left that could add
    // to them.
    client.hook = [&] {
        PROPVARIANT value;
        EXPECT_EQ(store->GetValue(ardune::platform::kFriendlyNameKey, &value), S_OK);
        namesWhenTold.emplace_back(value.vt == VT_LPWSTR ? value.pwszVal : L"(empty)");
        // The name is copied into the vector first, since this call frees the string that GetValue
        // handed over. The count of live property values at the end is 0 because of it.
        PropVariantClear(&value);
    };
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    constexpr PROPERTYKEY kOtherKey = {kContext, 3};

    // Renaming makes one report by itself, the two lines below one each. The hook reads the name
    // of "speakers" in all three, even for the report with a null id, hence three equal names.
    sim.RenameDevice(L"speakers", L"Desk speakers");
    sim.ReportPropertyValueChanged(L"speakers", kOtherKey);
    sim.ReportPropertyValueChanged(nullptr);
    sim.WaitForNotifications();
    EXPECT_THAT(client.Calls(),
                ElementsAre("property speakers", "property speakers", "property (null)"));
    EXPECT_THAT(namesWhenTold, ElementsAre(L"Desk speakers", L"Desk speakers", L"Desk speakers"));
    const std::vector<PROPERTYKEY> keys = client.PropertyKeys();
    ASSERT_THAT(keys, SizeIs(3));
    EXPECT_EQ(keys[0].fmtid, ardune::platform::kFriendlyNameKey.fmtid);
    EXPECT_EQ(keys[0].pid, ardune::platform::kFriendlyNameKey.pid);
    EXPECT_EQ(keys[1].fmtid, kOtherKey.fmtid);
    EXPECT_EQ(keys[1].pid, kOtherKey.pid);
    EXPECT_EQ(keys[2].fmtid, GUID_NULL) << "the one-argument form reports a null key";
    EXPECT_EQ(keys[2].pid, 0u);
    EXPECT_THROW(sim.RenameDevice(L"nothing", L"Nothing"), std::invalid_argument);
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
    EXPECT_EQ(sim.LivePropertyValues(), 0);
}

// --- Faults ------------------------------------------------------------------------------------

TEST_F(SimulationTest, FaultsStrikeAfterTheirSkipForTheirTimes) {
    struct Case {
        int skip;
        int times;
        std::vector<HRESULT> answers;
    };
    // The first number is how many calls pass before the fault strikes, the second how many it
    // strikes, where -1 means without end and 0 not at all. With {1, 2} call 1 passes, calls 2 and
    // 3 fail, and call 4 passes again.
    const Case cases[] = {
        {0, -1, {E_FAIL, E_FAIL, E_FAIL, E_FAIL}}, {0, 1, {E_FAIL, S_OK, S_OK, S_OK}},
        {1, 2, {S_OK, E_FAIL, E_FAIL, S_OK}},      {2, -1, {S_OK, S_OK, E_FAIL, E_FAIL}},
        {0, 0, {S_OK, S_OK, S_OK, S_OK}},
    };
    sim.AddDefaultRenderDevice();
    ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"render-1");
    for (const Case& c : cases) {
        // Setting a fault for a name replaces the one before it. The first row's fault would
        // otherwise go on without end and fail the later rows, which expect successes.
        sim.Fail("GetMute", E_FAIL, c.skip, c.times);
        std::vector<HRESULT> answers;
        for (std::size_t call = 0; call < c.answers.size(); ++call) {
            BOOL mute = FALSE;
            answers.push_back(volume->GetMute(&mute));
        }
        EXPECT_EQ(answers, c.answers) << "skip " << c.skip << " times " << c.times;
    }
    sim.ClearFaults();
    BOOL mute = FALSE;
    EXPECT_EQ(volume->GetMute(&mute), S_OK);
}

TEST_F(SimulationTest, InjectedSuccessCodeLetsTheCallTakeEffect) {
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    // An injected code that counts as success, such as S_FALSE, changes the answer and nothing
    // else: the volume is stored and the callback told, as the checks below show.
    sim.Fail("SetMasterVolumeLevelScalar", S_FALSE);
    EXPECT_EQ(volume->SetMasterVolumeLevelScalar(0.5f, nullptr), S_FALSE);
    EXPECT_EQ(sim.Endpoint(L"render-1").scalar, 0.5f);
    sim.WaitForNotifications();
    EXPECT_THAT(callback.Notifications(), SizeIs(1));
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
}

TEST_F(SimulationTest, InjectedFailureCodeHasNoEffect) {
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    // Neither fault is given a number of times, so both go on striking. A failure code stops the
    // call before any effect: the volume stays at 1.0, no argument is recorded and nobody is told.
    sim.Fail("SetMasterVolumeLevelScalar", E_FAIL);
    sim.Fail("GetDefaultAudioEndpoint", E_OUTOFMEMORY);
    EXPECT_EQ(volume->SetMasterVolumeLevelScalar(0.5f, nullptr), E_FAIL);
    EXPECT_EQ(sim.Endpoint(L"render-1").scalar, 1.0f);
    // The endpoint starts with -1 here, a value outside the volume's range, so it still says that
    // no volume was set through the library's calls.
    EXPECT_EQ(sim.Endpoint(L"render-1").lastScalarArgument, -1.0f);
    IMMDevice* device = reinterpret_cast<IMMDevice*>(&sim);
    EXPECT_EQ(NewEnumerator()->GetDefaultAudioEndpoint(eRender, eConsole, &device), E_OUTOFMEMORY);
    EXPECT_EQ(device, nullptr);
    sim.WaitForNotifications();
    EXPECT_THAT(callback.Notifications(), IsEmpty());
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
}

TEST_F(SimulationTest, CallsWithoutAnHresultFailAsTheyCan) {
    const HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    const HWND window = sim.CreateWindow();
    sim.Fail("CreateEventW", E_FAIL);
    sim.Fail("SetEvent", E_FAIL);
    sim.Fail("ResetEvent", E_FAIL);
    // For a wait, the injected code is the value the wait itself returns. So the INFINITE wait
    // below answers WAIT_TIMEOUT at once even though the event is signalled; after that one time
    // the event answers normally.
    sim.Fail("WaitForSingleObject", static_cast<HRESULT>(WAIT_TIMEOUT), 0, 1);
    sim.Fail("PostMessageW", E_FAIL);

    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_FALSE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_TIMEOUT) << "answered at once";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the failed reset had no effect";
    EXPECT_FALSE(PostMessageW(window, 1, 0, 0));
    EXPECT_THAT(sim.AllMessages(), IsEmpty());
    // The one created at the top. The failed CreateEventW gave null and opened nothing.
    EXPECT_EQ(sim.OpenEvents(), 1);
    sim.ClearFaults();
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, CallNamesAreCheckedWhereTestsNameThem) {
    // Each of these names is slightly wrong: one does not exist, one has a wrong capital and one
    // ends in a space. Throwing exposes the mistake in the test, whereas a fault silently set on
    // such a name would never strike.
    EXPECT_THROW(sim.Fail("GetVolume", E_FAIL), std::invalid_argument);
    EXPECT_THROW(sim.SetCallDelay("IAudioEndpointVolume::Addref", 1us), std::invalid_argument);
    EXPECT_THROW(static_cast<void>(sim.CallCount("Activate ")), std::invalid_argument);
    EXPECT_THROW(sim.Fail("CoTaskMemFree", E_FAIL), std::invalid_argument) << "cannot fail";
    for (const char* name : {"CoInitialize",
                             "CoUninitialize",
                             "CoCreateInstance",
                             "CreateEventW",
                             "SetEvent",
                             "ResetEvent",
                             "WaitForSingleObject",
                             "CloseHandle",
                             "InitOnceExecuteOnce",
                             "PostMessageW",
                             "GetDefaultAudioEndpoint",
                             "GetDevice",
                             "RegisterEndpointNotificationCallback",
                             "UnregisterEndpointNotificationCallback",
                             "Activate",
                             "RegisterControlChangeNotify",
                             "UnregisterControlChangeNotify",
                             "GetMute",
                             "SetMute",
                             "GetMasterVolumeLevelScalar",
                             "SetMasterVolumeLevelScalar",
                             "VolumeStepUp",
                             "VolumeStepDown",
                             "IMMDeviceEnumerator::AddRef",
                             "IMMDevice::Release",
                             "IAudioEndpointVolume::AddRef",
                             "EnumAudioEndpoints",
                             "IMMDeviceCollection::AddRef",
                             "IMMDeviceCollection::Release",
                             "IMMDeviceCollection::GetCount",
                             "IMMDeviceCollection::Item",
                             "IMMEndpoint::GetDataFlow"}) {
        EXPECT_THAT(sim::Simulation::CallNames(), ::testing::Contains(name));
    }
}

TEST_F(SimulationTest, CallDelaySleepsWithoutHoldingUpOtherCalls) {
    sim.AddDefaultRenderDevice();
    ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"render-1");
    sim.SetCallDelay("GetMute", 2s);
    const auto start = std::chrono::steady_clock::now();
    std::future<HRESULT> delayed = std::async(std::launch::async, [&] {
        BOOL mute = FALSE;
        return volume->GetMute(&mute);
    });
    // The call is counted before it sleeps, so a count above zero means the other thread has
    // entered its delay. The checks that follow then run while it sleeps.
    while (sim.CallCount("GetMute") == 0) {
        std::this_thread::yield();
    }
    float level = 0.0f;
    EXPECT_EQ(volume->GetMasterVolumeLevelScalar(&level), S_OK);
    EXPECT_EQ(volume->SetMute(TRUE, nullptr), S_OK);
    EXPECT_THAT(sim.CallLog(), ::testing::Contains("GetMute"));
    // Asks without waiting. The read, the change and this check take far less than the 2 seconds
    // of delay, so the first call must still be asleep; if it held a lock while sleeping, they
    // would have had to wait for it.
    EXPECT_EQ(delayed.wait_for(0s), std::future_status::timeout)
        << "other calls went through while the delayed one slept";
    EXPECT_EQ(delayed.get(), S_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
}

// --- Endpoint volume -----------------------------------------------------------------------------

TEST_F(SimulationTest, SetMuteStoresItsArgumentAndTellsOnlyOfChanges) {
    // With inline delivery the callback has been called by the time SetMute returns, so the count
    // of notifications can be compared directly after each call.
    sim.SetDelivery(sim::Delivery::Inline);
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    struct Case {
        BOOL argument;
        HRESULT expected;
        bool told;
    };
    // The rows build on each other, starting from an unmuted device. What counts as a change is
    // muted or not: 2 mutes and is told, TRUE after it changes nothing and gives S_FALSE, although
    // the stored number becomes 1.
    const Case cases[] = {
        {FALSE, S_FALSE, false},  // unmuted already
        {2, S_OK, true},          // any non-zero mutes
        {TRUE, S_FALSE, false},   // muted already, however it is spelt
        {FALSE, S_OK, true},
    };
    for (const Case& c : cases) {
        const std::size_t toldBefore = callback.Notifications().size();
        EXPECT_EQ(volume->SetMute(c.argument, &kContext), c.expected) << c.argument;
        const sim::EndpointState endpoint = sim.Endpoint(L"render-1");
        EXPECT_EQ(endpoint.mute, c.argument) << "stored as given";
        EXPECT_EQ(endpoint.lastMuteArgument, c.argument);
        EXPECT_FALSE(endpoint.lastContextWasNull);
        EXPECT_EQ(callback.Notifications().size(), toldBefore + (c.told ? 1 : 0)) << c.argument;
    }
    // The first notification comes from the second row and carries the 2 as given, not turned into
    // 1, along with the context of the call.
    EXPECT_EQ(callback.Notifications().front().bMuted, 2);
    EXPECT_EQ(callback.Notifications().front().guidEventContext, kContext);
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
}

TEST_F(SimulationTest, SetMasterVolumeLevelScalarChecksRangeAndRecordsTheCall) {
    sim.SetDelivery(sim::Delivery::Inline);
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    // Just outside either end of the range from 0 to 1. Both are refused without a notification,
    // as the count of two at the end confirms.
    for (const float outside : {-0.01f, 1.01f}) {
        EXPECT_EQ(volume->SetMasterVolumeLevelScalar(outside, nullptr), E_INVALIDARG);
    }
    EXPECT_EQ(sim.Endpoint(L"render-1").scalar, 1.0f);

    ASSERT_EQ(volume->SetMasterVolumeLevelScalar(0.25f, &kContext), S_OK);
    sim::EndpointState endpoint = sim.Endpoint(L"render-1");
    EXPECT_EQ(endpoint.scalar, 0.25f);
    // The device has 50 steps by default, numbered 0 to 49. 0.25 times 49 is 12.25, and the
    // nearest step is 12, while the stored volume stays exactly 0.25.
    EXPECT_EQ(endpoint.step, 12u) << "the step nearest to 0.25 of 49";
    EXPECT_EQ(endpoint.lastScalarArgument, 0.25f);
    EXPECT_EQ(endpoint.lastContext, kContext);
    EXPECT_FALSE(endpoint.lastContextWasNull);

    ASSERT_EQ(volume->SetMasterVolumeLevelScalar(0.5f, nullptr), S_OK);
    endpoint = sim.Endpoint(L"render-1");
    EXPECT_TRUE(endpoint.lastContextWasNull);

    const std::vector<AUDIO_VOLUME_NOTIFICATION_DATA> told = callback.Notifications();
    ASSERT_THAT(told, SizeIs(2));
    EXPECT_EQ(told[0].guidEventContext, kContext);
    EXPECT_EQ(told[0].fMasterVolume, 0.25f);
    EXPECT_EQ(told[0].nChannels, 1u);
    EXPECT_EQ(told[0].afChannelVolumes[0], 0.25f);
    // The call without a context is told with GUID_NULL, while the endpoint's own record notes
    // separately that the context was null.
    EXPECT_EQ(told[1].guidEventContext, GUID_NULL);
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
}

TEST_F(SimulationTest, VolumeStepsStayWithinTheRangeAndTellOnlyWhenTheyMove) {
    sim.SetDelivery(sim::Delivery::Inline);
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    // Five steps are numbered 0 to 4 and lie 0.25 apart, so one step down from the top gives step
    // 3 and a volume of 3/4, which is 0.75 exactly.
    sim.SetStepCount(L"render-1", 5);
    // Sets the volume without telling anybody: the list of notifications is still empty below.
    // That makes it fit for preparing a state, while ChangeVolume plays a change that callbacks
    // hear of.
    sim.SetEndpoint(L"render-1", 1.0f, FALSE);

    // At either end a step answers S_OK though nothing moves, so the answer does not reveal
    // whether the volume changed; the missing notification does.
    EXPECT_EQ(volume->VolumeStepUp(nullptr), S_OK);
    EXPECT_EQ(sim.Endpoint(L"render-1").step, 4u);
    EXPECT_THAT(callback.Notifications(), IsEmpty()) << "at the top already";
    EXPECT_EQ(volume->VolumeStepDown(&kContext), S_OK);
    EXPECT_EQ(sim.Endpoint(L"render-1").step, 3u);
    EXPECT_EQ(sim.Endpoint(L"render-1").scalar, 0.75f);
    ASSERT_THAT(callback.Notifications(), SizeIs(1));
    EXPECT_EQ(callback.Notifications()[0].fMasterVolume, 0.75f);
    EXPECT_EQ(callback.Notifications()[0].guidEventContext, kContext);

    sim.SetEndpoint(L"render-1", 0.0f, FALSE);
    EXPECT_EQ(volume->VolumeStepDown(nullptr), S_OK);
    EXPECT_EQ(sim.Endpoint(L"render-1").step, 0u);
    EXPECT_THAT(callback.Notifications(), SizeIs(1)) << "at the bottom already";
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
}

TEST_F(SimulationTest, VolumeChangesReachCallbacksOnEveryControlOfThatDeviceOnly) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"render-2", eRender);
    // Two controls of one device and one of another, each with its own callback. A change to
    // "render-1" reaches both of the first two, since the volume belongs to the device and not to
    // the control through which it is seen.
    ComPtr<IAudioEndpointVolume> first = VolumeOf(L"render-1");
    ComPtr<IAudioEndpointVolume> second = VolumeOf(L"render-1");
    ComPtr<IAudioEndpointVolume> other = VolumeOf(L"render-2");
    RecordingVolumeCallback onFirst;
    RecordingVolumeCallback onSecond;
    RecordingVolumeCallback onOther;
    ASSERT_EQ(first->RegisterControlChangeNotify(&onFirst), S_OK);
    ASSERT_EQ(second->RegisterControlChangeNotify(&onSecond), S_OK);
    ASSERT_EQ(other->RegisterControlChangeNotify(&onOther), S_OK);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 3);

    sim.ChangeVolume(L"render-1", 0.3f, TRUE, kContext);
    sim.WaitForNotifications();
    for (const RecordingVolumeCallback* told : {&onFirst, &onSecond}) {
        ASSERT_THAT(told->Notifications(), SizeIs(1));
        EXPECT_EQ(told->Notifications()[0].fMasterVolume, 0.3f);
        EXPECT_EQ(told->Notifications()[0].bMuted, TRUE);
        EXPECT_EQ(told->Notifications()[0].guidEventContext, kContext);
    }
    EXPECT_THAT(onOther.Notifications(), IsEmpty());
    // The record of the last context covers calls made through a volume control. A change played
    // by the simulation passes its context to the callbacks but leaves this record alone.
    EXPECT_TRUE(sim.Endpoint(L"render-1").lastContextWasNull) << "not a change the library made";

    EXPECT_EQ(first->UnregisterControlChangeNotify(&onFirst), S_OK);
    EXPECT_EQ(second->UnregisterControlChangeNotify(&onSecond), S_OK);
    EXPECT_EQ(other->UnregisterControlChangeNotify(&onOther), S_OK);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 0);
}

TEST_F(SimulationTest, VolumeControlHoldsItsCallbacksAndEachCallHoldsOneMore) {
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    // The test's own reference and the registration's make 2. During a call the platform adds one
    // more, so the callback sees 3, and afterwards the count is back at 2.
    EXPECT_EQ(callback.references.load(), 2) << "the registration holds one";
    sim.ChangeVolume(L"render-1", 0.4f, FALSE);
    sim.WaitForNotifications();
    EXPECT_THAT(callback.ReferencesDuringCalls(), ElementsAre(3));
    EXPECT_EQ(callback.references.load(), 2);

    RecordingVolumeCallback stranger;
    // A callback that was never registered is refused with another code than a null pointer.
    // Neither attempt may touch the stranger's count, which is checked at the end.
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&stranger), E_INVALIDARG);
    EXPECT_EQ(volume->UnregisterControlChangeNotify(nullptr), E_POINTER);
    EXPECT_EQ(volume->RegisterControlChangeNotify(nullptr), E_POINTER);
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
    EXPECT_EQ(callback.references.load(), 1);
    EXPECT_EQ(stranger.references.load(), 1);
}

TEST_F(SimulationTest, AControlNobodyHoldsLetsGoOfItsCallbacks) {
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    ComPtr<IAudioEndpointVolume> other = VolumeOf(L"render-1");
    // The same callback is registered on two controls, so it is held three times: by the test and
    // by each control.
    ASSERT_EQ(other->RegisterControlChangeNotify(&callback), S_OK);
    EXPECT_EQ(callback.references.load(), 3);
    // Releasing a control's last reference ends its registrations without an Unregister call. The
    // count falls from 3 to 2, and the change below is told once, through the control that
    // remains.
    volume.Reset();
    EXPECT_EQ(callback.references.load(), 2) << "only the released control's hold goes";
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 1);
    sim.ChangeVolume(L"render-1", 0.4f, FALSE);
    sim.WaitForNotifications();
    EXPECT_THAT(callback.Notifications(), SizeIs(1)) << "told once, through the other control";
    other.Reset();
    EXPECT_EQ(callback.references.load(), 1);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 0);
}

// --- Notification clients and delivery ---------------------------------------------------------

TEST_F(SimulationTest, ClientsOfEveryEnumeratorAreToldInOrderOnOneThreadOfTheSimulation) {
    sim.AddDevice(L"speakers", eRender);
    ComPtr<IMMDeviceEnumerator> firstEnumerator = NewEnumerator();
    ComPtr<IMMDeviceEnumerator> secondEnumerator = NewEnumerator();
    RecordingClient first;
    RecordingClient second;
    ASSERT_EQ(firstEnumerator->RegisterEndpointNotificationCallback(&first), S_OK);
    ASSERT_EQ(secondEnumerator->RegisterEndpointNotificationCallback(&second), S_OK);
    EXPECT_EQ(first.references.load(), 1) << "the enumerator holds no reference on a client";
    EXPECT_EQ(sim.RegisteredNotificationClients(), 2);

    sim.SwitchDefault(eRender, eConsole, L"speakers");
    // An empty id stands for having no default at all; the clients are told of it with a null id,
    // hence "(null)" in their lines.
    sim.SwitchDefault(eRender, eMultimedia, L"");
    sim.ChangeDeviceState(L"speakers", DEVICE_STATE_UNPLUGGED);
    sim.ReportDeviceAdded(L"usb");
    sim.ReportDeviceRemoved(nullptr);
    sim.ReportPropertyValueChanged(L"speakers");
    std::thread::id workThread;
    // Runs this work on the same thread that delivers the reports, to learn its id. Every recorded
    // call is then compared with it, and it must differ from the test's own thread.
    sim.RunOnNotificationThread([&] { workThread = std::this_thread::get_id(); });
    sim.WaitForNotifications();

    for (const RecordingClient* client : {&first, &second}) {
        EXPECT_THAT(client->Calls(),
                    ElementsAre("default 0 0 speakers", "default 0 1 (null)", "state speakers 8",
                                "added usb", "removed (null)", "property speakers"));
        for (const std::thread::id thread : client->Threads()) {
            EXPECT_EQ(thread, workThread);
        }
    }
    EXPECT_NE(workThread, std::this_thread::get_id());
    ComPtr<IMMDevice> device;
    EXPECT_EQ(firstEnumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.Receive()),
              E_NOTFOUND)
        << "the switched-to default was stored, and is unplugged now";

    // A registration belongs to the enumerator it was made with. Another enumerator does not know
    // the client and answers E_NOTFOUND, though both belong to the same simulated platform.
    EXPECT_EQ(firstEnumerator->UnregisterEndpointNotificationCallback(&second), E_NOTFOUND)
        << "registered with the other enumerator";
    EXPECT_EQ(firstEnumerator->UnregisterEndpointNotificationCallback(&first), S_OK);
    EXPECT_EQ(secondEnumerator->UnregisterEndpointNotificationCallback(&second), S_OK);
    EXPECT_EQ(sim.RegisteredNotificationClients(), 0);
}

TEST_F(SimulationTest, InlineDeliveryTellsOnTheCallingThreadBeforeReturning) {
    sim.SetDelivery(sim::Delivery::Inline);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    RecordingClient client;
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);

    // No WaitForNotifications follows: with inline delivery both recorders are filled before these
    // calls return, and the recorded thread is the caller's own.
    sim.ReportDeviceAdded(L"usb");
    sim.ChangeVolume(L"render-1", 0.5f, FALSE);
    EXPECT_THAT(client.Calls(), ElementsAre("added usb"));
    EXPECT_THAT(client.Threads(), ElementsAre(std::this_thread::get_id()));
    EXPECT_THAT(callback.Notifications(), SizeIs(1));

    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
}

// Unregister waits for a call in flight unless told not to; either way no call starts after it.
TEST_F(SimulationTest, UnregisterWaitsForTheCallInFlightUnlessToldNotTo) {
    for (const bool waits : {true, false}) {
        sim.Reset();
        ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
        RecordingClient client;
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Blocks the first call and lets any later one through. The second report is queued behind
        // the blocked one, so it would reach the client next if unregistering did not prevent it.
        client.hook = [&, calls = 0]() mutable {
            if (calls++ == 0) {
                entered.set_value();
                released.wait();
            }
        };
        ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
        sim.SetUnregisterWaits(waits);
        sim.ReportDeviceAdded(L"first");
        sim.ReportDeviceAdded(L"queued behind the first");
        entered.get_future().wait();

        // On its own thread, because with waiting switched on it does not return until the running
        // call has ended, and the test itself has to release that call.
        std::future<HRESULT> unregistered = std::async(std::launch::async, [&] {
            return enumerator->UnregisterEndpointNotificationCallback(&client);
        });
        if (waits) {
            EXPECT_TRUE(StillPending(unregistered));
            release.set_value();
        } else {
            // The outcome is kept and the call released before it is checked, so the callback is
            // free to finish whether or not the check holds.
            const bool returnedWhileTheCallRan =
                unregistered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            release.set_value();
            EXPECT_TRUE(returnedWhileTheCallRan) << "Unregister waited for the call in flight";
        }
        EXPECT_EQ(unregistered.get(), S_OK) << waits;
        sim.WaitForNotifications();
        // The same in both modes: the client gets the call that was running and not the one queued
        // behind it.
        EXPECT_THAT(client.Calls(), ElementsAre("added first")) << waits;
        EXPECT_THAT(sim.Violations(), IsEmpty()) << waits;
    }
}

// The delivery already holds its list of clients; one unregistered meanwhile must not be called.
TEST_F(SimulationTest, ClientUnregisteredWhileADeliveryRunsIsNotCalledByIt) {
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    RecordingClient first;
    RecordingClient second;
    std::promise<void> entered;
    std::promise<void> release;
    first.hook = [&] {
        entered.set_value();
        release.get_future().wait();
    };
    // The order of registration matters: the first client is told first, and while its call
    // blocks, the delivery has yet to reach the second one.
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&first), S_OK);
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&second), S_OK);
    sim.ReportDeviceAdded(L"usb");
    entered.get_future().wait();
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&second), S_OK)
        << "returns at once: no call runs on the second client";
    release.set_value();
    sim.WaitForNotifications();
    EXPECT_THAT(second.Calls(), IsEmpty());
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&first), S_OK);
}

TEST_F(SimulationTest, VolumeUnregisterReleasesTheCallbackOnlyAfterItsCallReturned) {
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the platform's call open, so that unregistering happens in the middle of it. The
    // single volume change means the hook runs one time, so the promise is set just once.
    callback.hook = [&] {
        entered.set_value();
        released.wait();
    };
    sim.ChangeVolume(L"render-1", 0.2f, FALSE);
    entered.get_future().wait();

    std::future<HRESULT> unregistered = std::async(
        std::launch::async, [&] { return volume->UnregisterControlChangeNotify(&callback); });
    EXPECT_TRUE(StillPending(unregistered));
    // Test, registration and running call make 3. If the registration's reference were given back
    // before the call returned, this would already be 2.
    EXPECT_EQ(callback.references.load(), 3) << "registration and call still hold theirs";
    release.set_value();
    EXPECT_EQ(unregistered.get(), S_OK);
    EXPECT_EQ(callback.references.load(), 1);
}

TEST_F(SimulationTest, CallbackUnregisteringItselfIsRecordedInsteadOfAwaited) {
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    RecordingClient client;
    std::atomic<HRESULT> unregistered{E_FAIL};
    client.hook = [&] {
        // Unregistering normally waits for the running call, which here is the one it is made
        // from; waiting would never end. The simulation removes the client, answers S_OK and
        // records a violation, so the test gets a message instead of a hang.
        unregistered = enumerator->UnregisterEndpointNotificationCallback(&client);
    };
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    sim.ReportDeviceAdded(L"usb");
    sim.WaitForNotifications();
    EXPECT_EQ(unregistered.load(), S_OK);
    EXPECT_EQ(sim.RegisteredNotificationClients(), 0);
    EXPECT_THAT(sim.Violations(), ElementsAre(HasSubstr("callback unregistered itself")));
}

TEST_F(SimulationTest, ExceptionFromACallbackIsRecordedAndDeliveryGoesOn) {
    for (const sim::Delivery delivery : {sim::Delivery::OwnThread, sim::Delivery::Inline}) {
        sim.Reset();
        sim.SetDelivery(delivery);
        ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
        RecordingClient client;
        client.hook = [&client] {
            // The call is recorded before the hook runs, so the count is 1 during the first call,
            // which throws, and 2 during the second, which does not. One violation and two
            // recorded calls therefore show that the delivery went on.
            if (client.Calls().size() == 1) {
                throw std::runtime_error("boom");
            }
        };
        ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
        sim.ReportDeviceAdded(L"first");
        sim.ReportDeviceAdded(L"second");
        sim.WaitForNotifications();
        EXPECT_THAT(client.Calls(), ElementsAre("added first", "added second"));
        EXPECT_THAT(sim.Violations(),
                    ElementsAre(HasSubstr("exception escaped into the platform thread")));
        EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
    }
}

// --- Windows and heap --------------------------------------------------------------------------

TEST_F(SimulationTest, PostsReachOnlyWindowsThatExist) {
    // Only posts that succeed are kept: of the four below, the ones to the destroyed window and to
    // an address that is no window fail, which leaves two. A null window is valid and has a queue
    // of its own.
    const HWND window = sim.CreateWindow();
    const HWND destroyed = sim.CreateWindow();
    sim.DestroyWindow(destroyed);
    EXPECT_TRUE(PostMessageW(window, 0x8001, 7, 9));
    EXPECT_FALSE(PostMessageW(destroyed, 0x8002, 0, 0));
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(&sim), 0x8003, 0, 0));
    EXPECT_TRUE(PostMessageW(nullptr, 0x8004, 0, 0)) << "to the poster's own thread";

    const std::vector<sim::PostedMessage> all = sim.AllMessages();
    ASSERT_THAT(all, SizeIs(2));
    EXPECT_EQ(all[0].window, window);
    EXPECT_EQ(all[0].message, 0x8001u);
    EXPECT_EQ(all[0].wParam, 7u);
    EXPECT_EQ(all[0].lParam, 9);
    EXPECT_EQ(all[0].sender, std::this_thread::get_id());
    EXPECT_EQ(all[1].window, nullptr);
    EXPECT_THAT(sim.Messages(nullptr), SizeIs(1));

    // Taking empties that window's queue, while AllMessages keeps the full record, so both views
    // can be used in one test.
    EXPECT_THAT(sim.TakeMessages(window), SizeIs(1));
    EXPECT_THAT(sim.Messages(window), IsEmpty());
    EXPECT_THAT(sim.AllMessages(), SizeIs(2)) << "taking empties the queue, not the record";
}

TEST_F(SimulationTest, WaitForMessagesWakesOnAPostFromAnotherThread) {
    const HWND window = sim.CreateWindow();
    std::thread poster([window] {
        std::this_thread::sleep_for(20ms);
        PostMessageW(window, 1, 0, 0);
    });
    // Waits until the window has at least that many messages. The post comes some 20 ms later from
    // the other thread. The second message asked for below never comes, so that wait ends false
    // after its limit.
    EXPECT_TRUE(sim.WaitForMessages(window, 1));
    poster.join();
    EXPECT_FALSE(sim.WaitForMessages(window, 2, 20ms));
}

TEST_F(SimulationTest, ObjectHeapFailsAsToldAndCountsBlocksAndBytes) {
    using ardune::platform::AllocateObjectMemory;
    using ardune::platform::FreeObjectMemory;
    using ardune::platform::ObjectKind;
    // Lets one allocation pass and then fails one. The first below works, the second gives null
    // and the third works again, so two blocks are live.
    sim.FailAllocations(1, 1);
    void* first = AllocateObjectMemory(100, ObjectKind::Controller);
    EXPECT_EQ(AllocateObjectMemory(16, ObjectKind::Controller), nullptr);
    void* third = AllocateObjectMemory(0, ObjectKind::RegistrationEntry);
    EXPECT_EQ(sim.LiveAllocations(), 2);
    EXPECT_EQ(sim.Allocations(), 2) << "a failed allocation is not counted";
    // 100 bytes and a block of zero bytes come to at least 101, so an empty block still takes up
    // memory and has an address of its own.
    EXPECT_GE(sim.LiveAllocatedBytes(), 101);
    FreeObjectMemory(first);
    FreeObjectMemory(third);
    FreeObjectMemory(nullptr);
    EXPECT_EQ(sim.LiveAllocations(), 0);
    EXPECT_EQ(sim.LiveAllocatedBytes(), 0);
    EXPECT_EQ(sim.Allocations(), 2) << "frees leave the count of allocations made";
}

TEST_F(SimulationTest, QuietCallsSkipTheBookkeepingButKeepTheirDelaysAndEffects) {
    sim.AddDefaultRenderDevice();
    ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"render-1");
    const HWND window = sim.CreateWindow();
    const HWND destroyed = sim.CreateWindow();
    sim.DestroyWindow(destroyed);
    sim.ClearCallLog();
    // Set before the quiet phase and left in place by it: the quiet GetMute neither fails nor uses
    // the fault up, and the same call fails once quiet ends.
    sim.Fail("GetMute", E_FAIL);
    sim.SetCallDelay("SetMute", 50ms);

    sim.SetQuiet(true);
    BOOL mute = TRUE;
    EXPECT_EQ(volume->GetMute(&mute), S_OK) << "quiet calls are not faulted";
    EXPECT_EQ(mute, FALSE);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(volume->SetMute(TRUE, nullptr), S_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms) << "the delay still applies";
    EXPECT_TRUE(sim.Endpoint(L"render-1").mute);
    EXPECT_TRUE(PostMessageW(window, 7, 0, 0));
    EXPECT_FALSE(PostMessageW(destroyed, 7, 0, 0));
    EXPECT_THAT(sim.CallLog(), IsEmpty());
    EXPECT_EQ(sim.CallCount("SetMute"), 0);
    EXPECT_THAT(sim.Messages(window), IsEmpty()) << "quiet posts are not kept";
    // The successful post is counted although its message is not kept; the one to the destroyed
    // window is not. The post after the quiet phase makes it 2.
    EXPECT_EQ(sim.PostCount(), 1) << "but they are counted";

    sim.SetQuiet(false);
    EXPECT_EQ(volume->GetMute(&mute), E_FAIL);
    EXPECT_TRUE(PostMessageW(window, 8, 0, 0));
    EXPECT_THAT(sim.CallLog(), ElementsAre("GetMute", "PostMessageW"));
    EXPECT_THAT(sim.Messages(window), SizeIs(1));
    EXPECT_EQ(sim.PostCount(), 2);
}

TEST_F(SimulationTest, CallbackCallsAreTimedByKindOnThePlatformsThread) {
    RecordingVolumeCallback callback;
    // Each volume notification takes at least 20 ms, so two of them last at least 40 in total. The
    // device report runs through a client without a hook and stays below that, which shows that
    // the two kinds are timed apart.
    callback.hook = [] { std::this_thread::sleep_for(20ms); };
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    RecordingClient client;
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);

    sim.ChangeVolume(L"render-1", 0.5f, FALSE);
    sim.ChangeVolume(L"render-1", 0.25f, FALSE);
    sim.ReportDeviceAdded(L"usb");
    sim.WaitForNotifications();

    const sim::CallbackTimes notifications =
        sim.CallbackTimesOf(sim::CallbackKind::VolumeNotification);
    EXPECT_EQ(notifications.calls, 2);
    EXPECT_GE(notifications.longest, 20ms);
    EXPECT_GE(notifications.total, 40ms);
    EXPECT_LE(notifications.longest, notifications.total);
    const sim::CallbackTimes reports = sim.CallbackTimesOf(sim::CallbackKind::DeviceReport);
    EXPECT_EQ(reports.calls, 1);
    EXPECT_LT(reports.longest, 20ms);

    sim.ClearCallbackTimes();
    EXPECT_EQ(sim.CallbackTimesOf(sim::CallbackKind::VolumeNotification).calls, 0);
    EXPECT_EQ(sim.CallbackTimesOf(sim::CallbackKind::VolumeNotification).longest, 0ns);
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
}

TEST_F(SimulationTest, LatestVolumeControlIsTheOneTheLatestActivateHandedOut) {
    // Null until a volume control has been handed out. Afterwards it follows the most recent
    // successful Activate, even while older controls are still in use.
    EXPECT_EQ(sim.LatestVolumeControl(), nullptr);
    sim.AddDefaultRenderDevice();
    const ComPtr<IAudioEndpointVolume> first = VolumeOf(L"render-1");
    EXPECT_EQ(sim.LatestVolumeControl(), first.Get());
    const ComPtr<IAudioEndpointVolume> second = VolumeOf(L"render-1");
    EXPECT_EQ(sim.LatestVolumeControl(), second.Get());
    sim.Fail("Activate", E_FAIL);
    ComPtr<IMMDevice> device;
    ASSERT_EQ(NewEnumerator()->GetDevice(L"render-1", device.Receive()), S_OK);
    ComPtr<IAudioEndpointVolume> none;
    EXPECT_EQ(device->Activate(IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER, nullptr,
                               none.ReceiveVoid()),
              E_FAIL);
    EXPECT_EQ(sim.LatestVolumeControl(), second.Get()) << "a failed Activate changes nothing";
}

TEST_F(SimulationTest, EachKindOfAllocationIsCountedAndFailsByItsOwnName) {
    using ardune::platform::AllocateObjectMemory;
    using ardune::platform::FreeObjectMemory;
    using ardune::platform::ObjectKind;
    // The names are what Fail and CallCount accept for each kind of allocation, so a test can fail
    // one kind of object while the others go on being created.
    const std::pair<ObjectKind, const char*> kinds[] = {
        {ObjectKind::Controller, "new VolumeControl"},
        {ObjectKind::DeviceClient, "new AudioDeviceNotify"},
        {ObjectKind::VolumeCallback, "new VolumeNotify"},
        {ObjectKind::RegistrationEntry, "new WindowRegistration"},
        {ObjectKind::ReleaseBatch, "new ReleaseBatch"},
    };
    for (const auto& [failing, failingName] : kinds) {
        sim.Reset();
        // Passes the first allocation of that kind and fails the second. The inner loop allocates
        // every kind twice, so exactly one of ten attempts gives null.
        sim.Fail(failingName, E_OUTOFMEMORY, 1, 1);
        for (const auto& [kind, name] : kinds) {
            FreeObjectMemory(AllocateObjectMemory(8, kind));
            if (kind == failing) {
                EXPECT_EQ(AllocateObjectMemory(8, kind), nullptr) << name;
            } else {
                FreeObjectMemory(AllocateObjectMemory(8, kind));
            }
            // The failed attempt is counted as well, so each kind comes to 2. FailAllocations' own
            // counter, in the heap test, leaves failures out.
            EXPECT_EQ(sim.CallCount(name), 2) << name;
        }
        EXPECT_EQ(sim.LiveAllocations(), 0);
        EXPECT_THAT(sim.CallLog(), IsEmpty()) << "allocations are counted, not logged";
    }
}

TEST_F(SimulationTest, ResetLeavesAnEmptyWorld) {
    // Fills the simulation with one of each thing that Reset must clear: a device, a window with a
    // message, a violation, a fault, a logged call and a changed way of delivery.
    sim.AddDefaultRenderDevice();
    const HWND window = sim.CreateWindow();
    PostMessageW(window, 1, 0, 0);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    CoUninitialize();  // a violation
    sim.Fail("GetDevice", E_FAIL);
    sim.SetDelivery(sim::Delivery::Inline);
    // Released before Reset, so that the smart pointer does not hold an object of the world that
    // is about to be cleared.
    enumerator.Reset();

    sim.Reset();
    EXPECT_THAT(sim.Violations(), IsEmpty());
    EXPECT_THAT(sim.CallLog(), IsEmpty());
    EXPECT_EQ(sim.CallCount("CoCreateInstance"), 0);
    EXPECT_THAT(sim.AllMessages(), IsEmpty());
    EXPECT_FALSE(PostMessageW(window, 1, 0, 0)) << "windows are gone";
    EXPECT_EQ(sim.OutstandingReferences(), 0);
    EXPECT_EQ(sim.PostCount(), 0);
    EXPECT_EQ(sim.LatestVolumeControl(), nullptr);

    enumerator = NewEnumerator();
    ComPtr<IMMDevice> device;
    // Both searches fail for lack of the device. The earlier fault on GetDevice would have given
    // E_FAIL, so E_NOTFOUND also shows that the fault is gone.
    EXPECT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, device.Receive()), E_NOTFOUND);
    EXPECT_EQ(enumerator->GetDevice(L"render-1", device.Receive()), E_NOTFOUND)
        << "no device, and no fault either";
    RecordingClient client;
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    sim.ReportDeviceAdded(L"usb");
    sim.WaitForNotifications();
    EXPECT_THAT(client.Threads(), ::testing::Not(::testing::Contains(std::this_thread::get_id())))
        << "delivery is back on the simulation's thread";
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
}

// --- COM apartments ----------------------------------------------------------------------------

TEST_F(SimulationTest, CoInitializeExKeepsTheThreadInOneApartmentUntilItsLastUninitialize) {
    const std::thread::id self = std::this_thread::get_id();
    EXPECT_EQ(sim.ApartmentOn(self), sim::Apartment::None);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // The extra flag does not change the apartment, so this counts as a repeat and gives S_FALSE.
    // The two requests for the other apartment are refused and not counted, which leaves 2 to
    // undo.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitialize(nullptr), RPC_E_CHANGED_MODE) << "CoInitialize asks for the STA";
    EXPECT_EQ(sim.ComInitialisationsOn(self), 2) << "the refused calls need no CoUninitialize";
    EXPECT_EQ(sim.ApartmentOn(self), sim::Apartment::MultiThreaded);
    CoUninitialize();
    EXPECT_EQ(sim.ApartmentOn(self), sim::Apartment::MultiThreaded);
    CoUninitialize();
    EXPECT_EQ(sim.ApartmentOn(self), sim::Apartment::None);

    // After its last CoUninitialize the thread belongs to no apartment, so the single-threaded
    // one, refused above, is now accepted.
    EXPECT_EQ(CoInitialize(nullptr), S_OK) << "the thread may choose again";
    EXPECT_EQ(sim.ApartmentOn(self), sim::Apartment::SingleThreaded);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
    EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
    std::thread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK)
            << "apartments are per thread";
        CoUninitialize();
    }).join();
    CoUninitialize();
    CoUninitialize();
    EXPECT_TRUE(sim.ComBalanced());
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

// --- Processes and registered waits ------------------------------------------------------------

TEST_F(SimulationTest, OpenProcessFindsOnlyRunningProcessesAndItsHandlesOutliveThem) {
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 4321), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The Win32 code for an invalid parameter maps to the very HRESULT E_INVALIDARG, so code that
    // converts the last error can compare with that constant.
    EXPECT_EQ(HRESULT_FROM_WIN32(GetLastError()), E_INVALIDARG);

    sim.AddProcess(4321, L"C:\\Games\\player.exe");
    // The access rights decide what the handle can do later: SYNCHRONIZE allows waiting on it, the
    // query right allows asking for the image path. This one has both.
    const HANDLE old = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, 4321);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_TIMEOUT) << "runs";
    // Signals every wait on the process and takes the pid out of use, so opening it fails below.
    // The handle opened earlier stays valid and still answers, which is what tells an ended
    // process from one that never existed.
    sim.EndProcess(4321);
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_OBJECT_0) << "stays signalled";
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 4321), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_THROW(sim.EndProcess(4321), std::invalid_argument);
    wchar_t endedPath[64] = {};
    DWORD endedSize = 64;
    EXPECT_TRUE(QueryFullProcessImageNameW(old, 0, endedPath, &endedSize)) << "ended, still asked";
    EXPECT_EQ(std::wstring(endedPath), L"C:\\Games\\player.exe");

    sim.AddProcess(4321, L"C:\\Tools\\recorder.exe");  // the pid is given out again
    const HANDLE reused = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 4321);
    ASSERT_NE(reused, nullptr);
    // Both handles were opened with the pid 4321, yet each gives the path of its own process. A
    // handle stands for the process and not for its number, which may be given out again.
    for (const auto& [handle, expected] :
         {std::pair{old, std::wstring(L"C:\\Games\\player.exe")},
          std::pair{reused, std::wstring(L"C:\\Tools\\recorder.exe")}}) {
        wchar_t path[64] = {};
        DWORD size = 64;
        EXPECT_TRUE(QueryFullProcessImageNameW(handle, 0, path, &size));
        EXPECT_EQ(std::wstring(path), expected);
        // On success the size becomes the number of characters without the closing NUL.
        EXPECT_EQ(size, expected.size());
    }
    EXPECT_EQ(sim.OpenProcessHandles(), 2);
    EXPECT_TRUE(CloseHandle(old));
    EXPECT_TRUE(CloseHandle(reused));
    EXPECT_EQ(sim.OpenProcessHandles(), 0);
    EXPECT_FALSE(CloseHandle(reused));
    EXPECT_THAT(sim.Violations(), ElementsAre(HasSubstr("CloseHandle on a closed process handle")));
}

TEST_F(SimulationTest, ImagePathComesWithinTheBufferInEitherFormOnlyToAHandleThatMayAsk) {
    sim.AddProcess(77, L"C:\\Games\\player.exe");
    const HANDLE asking = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 77);
    // May be waited on but not asked, so the query through it fails with access denied.
    const HANDLE waiting = OpenProcess(SYNCHRONIZE, FALSE, 77);
    const std::wstring win32 = L"C:\\Games\\player.exe";
    const std::wstring native = L"\\Device\\HarddiskVolume3\\Games\\player.exe";
    struct Case {
        const char* what;
        HANDLE handle;
        DWORD flags;
        DWORD size;
        bool succeeds;
        DWORD error;
        std::wstring path;
    };
    // Sizes are in characters and include the closing NUL. The path has 19 characters: a size of
    // 20 fits exactly and 19 fails. The native form names the volume as a device instead of a
    // drive letter.
    const Case cases[] = {
        {"win32", asking, 0, 64, true, 0, win32},
        {"native", asking, PROCESS_NAME_NATIVE, 64, true, 0, native},
        {"exactly fits", asking, 0, static_cast<DWORD>(win32.size() + 1), true, 0, win32},
        {"no room for the NUL", asking, 0, static_cast<DWORD>(win32.size()), false,
         ERROR_INSUFFICIENT_BUFFER, L""},
        {"unknown flags", asking, 2, 64, false, ERROR_INVALID_PARAMETER, L""},
        {"opened to wait only", waiting, 0, 64, false, ERROR_ACCESS_DENIED, L""},
    };
    for (const Case& c : cases) {
        wchar_t path[64] = {};
        DWORD size = c.size;
        EXPECT_EQ(QueryFullProcessImageNameW(c.handle, c.flags, path, &size) != FALSE, c.succeeds)
            << c.what;
        if (c.succeeds) {
            EXPECT_EQ(std::wstring(path), c.path) << c.what;
            EXPECT_EQ(size, c.path.size()) << c.what;
        } else {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
            // A failed query leaves the size as it was passed in; in particular it does not say
            // how much room would have been needed.
            EXPECT_EQ(size, c.size) << c.what << ": untouched";
        }
    }
    DWORD size = 64;
    EXPECT_FALSE(QueryFullProcessImageNameW(asking, 0, nullptr, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    CloseHandle(asking);
    CloseHandle(waiting);
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

TEST_F(SimulationTest, RegisteredWaitFiresOnceOnAPoolThreadWhenTheProcessEnds) {
    sim.AddProcess(500, L"C:\\Games\\player.exe");
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, 500);
    WaitRecord record;
    HANDLE wait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, process, RecordWait, &record, INFINITE,
                                            WT_EXECUTEONLYONCE));
    EXPECT_EQ(sim.RegisteredWaits(), 1);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(record.Firings(), 0u) << "fired while the process runs";

    sim.EndProcess(500);
    ASSERT_TRUE(record.WaitForFirings(1));
    // When this returns the callback has finished, so the record's vectors can be read without its
    // lock in the lines below.
    sim.WaitForThreadPool();
    EXPECT_THAT(record.timedOut, ElementsAre(FALSE));
    EXPECT_NE(record.threads.front(), std::this_thread::get_id());
    // An ended process stays signalled for good. The pause gives a wait that wrongly went on the
    // time to fire again.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(record.Firings(), 1u) << "the process stays signalled, but the wait was for once";

    // Closing the handle is fine now, because the wait has fired and was for once. Closing it
    // while the wait is pending would be recorded as misuse. The wait itself must still be
    // unregistered.
    EXPECT_TRUE(CloseHandle(process)) << "a wait that has fired waits on nothing";
    EXPECT_TRUE(UnregisterWaitEx(wait, INVALID_HANDLE_VALUE));
    EXPECT_EQ(sim.RegisteredWaits(), 0);

    sim.AddProcess(501, L"C:\\Games\\other.exe");
    const HANDLE unwaitable = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 501);
    // Registering needs the right to wait on the handle. Without it the call fails with access
    // denied, and a direct wait on the same handle fails too; neither is recorded as a violation.
    EXPECT_FALSE(RegisterWaitForSingleObject(&wait, unwaitable, RecordWait, &record, INFINITE,
                                             WT_EXECUTEONLYONCE))
        << "opened without SYNCHRONIZE";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(WaitForSingleObject(unwaitable, 0), WAIT_FAILED);
    CloseHandle(unwaitable);
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

TEST_F(SimulationTest, WaitsTimeOutAndOnlyAWaitForOnceStopsAfterFiring) {
    const HANDLE once = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WaitRecord timed;
    HANDLE timedWait = nullptr;
    // Nothing signals this event, so the wait ends by its 20 ms limit and passes TRUE to the
    // callback.
    ASSERT_TRUE(
        RegisterWaitForSingleObject(&timedWait, once, RecordWait, &timed, 20, WT_EXECUTEONLYONCE));
    ASSERT_TRUE(timed.WaitForFirings(1));
    sim.WaitForThreadPool();
    EXPECT_THAT(timed.timedOut, ElementsAre(TRUE));
    // Shows that the wait stopped after its one firing: still active, it would have taken this
    // auto-reset signal, and the direct wait would time out.
    SetEvent(once);
    EXPECT_EQ(WaitForSingleObject(once, 0), WAIT_OBJECT_0) << "nobody else took the signal";

    const HANDLE repeated = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WaitRecord again;
    HANDLE repeatedWait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&repeatedWait, repeated, RecordWait, &again, INFINITE,
                                            WT_EXECUTEDEFAULT));
    SetEvent(repeated);
    // Each signal is waited for before the next is sent. An auto-reset event holds one signal, so
    // two sent in quick succession might lead to a single firing.
    ASSERT_TRUE(again.WaitForFirings(1));
    SetEvent(repeated);
    ASSERT_TRUE(again.WaitForFirings(2));
    // INVALID_HANDLE_VALUE makes the call wait for a callback still running, so after it nothing
    // touches the record any more.
    EXPECT_TRUE(UnregisterWaitEx(repeatedWait, INVALID_HANDLE_VALUE));
    SetEvent(repeated);
    sim.WaitForThreadPool();
    EXPECT_THAT(again.timedOut, ElementsAre(FALSE, FALSE)) << "none after unregistering";

    EXPECT_TRUE(UnregisterWaitEx(timedWait, INVALID_HANDLE_VALUE));
    CloseHandle(once);
    CloseHandle(repeated);
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

// The three ways to end a wait whose callback runs: wait for it, do not, or be signalled after.
TEST_F(SimulationTest, UnregisterWaitExWaitsForTheRunningCallbackOnlyWhenAskedTo) {
    enum class Completion { Wait, None, Event };
    for (const Completion completion : {Completion::Wait, Completion::None, Completion::Event}) {
        sim.Reset();
        const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        const HANDLE completed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        WaitRecord record;
        // Keeps the callback running after it has recorded its firing, so that each of the three
        // ways to unregister is tried while it runs.
        record.hook = [released] { released.wait(); };
        HANDLE wait = nullptr;
        ASSERT_TRUE(RegisterWaitForSingleObject(&wait, event, RecordWait, &record, INFINITE,
                                                WT_EXECUTEONLYONCE));
        SetEvent(event);
        ASSERT_TRUE(record.WaitForFirings(1));

        // The second argument of UnregisterWaitEx selects the behaviour: INVALID_HANDLE_VALUE
        // waits for the callback, null returns at once, and an event is signalled when the
        // callback has ended.
        const HANDLE given = completion == Completion::Wait   ? INVALID_HANDLE_VALUE
                             : completion == Completion::None ? nullptr
                                                              : completed;
        std::future<std::pair<BOOL, DWORD>> unregistered = std::async(std::launch::async, [&] {
            const BOOL result = UnregisterWaitEx(wait, given);
            // The last error belongs to a thread, so it has to be read on the thread that made the
            // call; read by the test after get(), it would be another thread's.
            return std::pair{result, GetLastError()};
        });
        if (completion == Completion::Wait) {
            EXPECT_TRUE(StillPending(unregistered));
            release.set_value();
            EXPECT_TRUE(unregistered.get().first);
        } else {
            const std::pair<BOOL, DWORD> answer = unregistered.get();  // while the callback runs
            if (completion == Completion::None) {
                // FALSE with ERROR_IO_PENDING is no failure here: the wait is unregistered, but
                // its callback has not ended yet, so the data it uses must stay alive.
                EXPECT_FALSE(answer.first);
                EXPECT_EQ(answer.second, static_cast<DWORD>(ERROR_IO_PENDING));
            } else {
                EXPECT_TRUE(answer.first);
                // Not signalled while the callback still runs. It is signalled after the release,
                // and being manual-reset it stays so for the check at the end of the pass.
                EXPECT_EQ(WaitForSingleObject(completed, 0), WAIT_TIMEOUT);
            }
            release.set_value();
        }
        sim.WaitForThreadPool();
        EXPECT_EQ(WaitForSingleObject(completed, 0),
                  completion == Completion::Event ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
        EXPECT_EQ(sim.RegisteredWaits(), 0);
        CloseHandle(event);
        CloseHandle(completed);
        EXPECT_THAT(sim.Violations(), IsEmpty());
    }
}

TEST_F(SimulationTest, MisusedWaitsAreRecordedInsteadOfHanging) {
    sim.AddProcess(600, L"C:\\Games\\player.exe");
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, 600);
    WaitRecord pending;
    HANDLE pendingWait = nullptr;
    ASSERT_TRUE(RegisterWaitForSingleObject(&pendingWait, process, RecordWait, &pending, INFINITE,
                                            WT_EXECUTEONLYONCE));
    // The close succeeds and so does the first unregistering below, but closing a handle that a
    // wait still uses is recorded. The second unregistering of the same wait fails and is recorded
    // too.
    EXPECT_TRUE(CloseHandle(process));
    EXPECT_TRUE(UnregisterWaitEx(pendingWait, INVALID_HANDLE_VALUE));
    EXPECT_FALSE(UnregisterWaitEx(pendingWait, INVALID_HANDLE_VALUE));

    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WaitRecord selfish;
    HANDLE selfishWait = nullptr;
    std::atomic<BOOL> unregisteredInside{FALSE};
    selfish.hook = [&] {
        // Asks to wait for the callback it is called from, which would never end on its own. The
        // simulation records it, unregisters the wait and answers TRUE. The handle is set before
        // the event is signalled, so the hook reads a valid one.
        unregisteredInside = UnregisterWaitEx(selfishWait, INVALID_HANDLE_VALUE);
    };
    ASSERT_TRUE(RegisterWaitForSingleObject(&selfishWait, event, RecordWait, &selfish, INFINITE,
                                            WT_EXECUTEONLYONCE));
    SetEvent(event);
    ASSERT_TRUE(selfish.WaitForFirings(1));
    sim.WaitForThreadPool();
    EXPECT_TRUE(unregisteredInside.load());
    EXPECT_EQ(sim.RegisteredWaits(), 0);
    CloseHandle(event);
    EXPECT_THAT(sim.Violations(),
                ElementsAre(HasSubstr("CloseHandle on a process handle that a registered wait"),
                            HasSubstr("UnregisterWaitEx on a wait unregistered already"),
                            HasSubstr("UnregisterWaitEx waiting for its own callback")));
}

TEST_F(SimulationTest, KernelCallsMadeToFailLeaveTheirCodeForGetLastError) {
    sim.AddProcess(10, L"C:\\Games\\player.exe");
    sim.Fail("OpenProcess", E_ACCESSDENIED, 0, 1);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 10), nullptr);
    // E_ACCESSDENIED is the HRESULT form of a Win32 code, and the last error is that code. E_FAIL,
    // used below, has no Win32 code; it is left as the last error itself, and HRESULT_FROM_WIN32
    // passes such a negative value through unchanged.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, 10);
    ASSERT_NE(process, nullptr) << "the fault struck once";

    sim.Fail("RegisterWaitForSingleObject", E_FAIL, 0, 1);
    WaitRecord record;
    HANDLE wait = nullptr;
    EXPECT_FALSE(RegisterWaitForSingleObject(&wait, process, RecordWait, &record, INFINITE,
                                             WT_EXECUTEONLYONCE));
    EXPECT_EQ(HRESULT_FROM_WIN32(GetLastError()), E_FAIL);
    EXPECT_EQ(sim.RegisteredWaits(), 0);
    // The failed call counts as well: one failed and one successful OpenProcess make 2.
    EXPECT_EQ(sim.CallCount("OpenProcess"), 2);
    EXPECT_EQ(sim.CallCount("RegisterWaitForSingleObject"), 1);
    CloseHandle(process);
}

// --- Audio sessions ----------------------------------------------------------------------------

TEST_F(SimulationTest, ActivateGivesASessionManagerOfAnActiveDeviceThroughEitherInterface) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"off", eRender, DEVICE_STATE_DISABLED);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    ComPtr<IMMDevice> device;
    ASSERT_EQ(enumerator->GetDevice(L"render-1", device.Receive()), S_OK);
    ComPtr<IAudioSessionManager> first;
    ASSERT_EQ(device->Activate(IID_IAudioSessionManager, CLSCTX_ALL, nullptr, first.ReceiveVoid()),
              S_OK);
    ComPtr<IAudioSessionManager2> second;
    ASSERT_EQ(first->QueryInterface(IID_IAudioSessionManager2, second.ReceiveVoid()), S_OK);
    // The newer interface derives from the older, so both pointers lead to one object and can be
    // compared after the cast.
    EXPECT_EQ(static_cast<IAudioSessionManager*>(second.Get()), first.Get()) << "one object";
    ComPtr<IAudioSessionControl> own;
    // Not offered by the simulation, which answers so and leaves the pointer null.
    EXPECT_EQ(first->GetAudioSessionControl(nullptr, 0, own.Receive()), E_NOTIMPL);
    EXPECT_EQ(own.Get(), nullptr);

    ComPtr<IMMDevice> off;
    ASSERT_EQ(enumerator->GetDevice(L"off", off.Receive()), S_OK);
    void* object = &sim;
    EXPECT_EQ(off->Activate(IID_IAudioSessionManager2, CLSCTX_ALL, nullptr, &object),
              AUDCLNT_E_DEVICE_INVALIDATED);
    EXPECT_EQ(object, nullptr);
    // A refused Activate is logged like any other call.
    EXPECT_EQ(sim.CallLog().back(), "Activate");
}

TEST_F(SimulationTest, SessionEnumeratorIsASnapshotOfTheDevicesLiveSessionsInTheirOrder) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"render-2", eRender);
    sim.AddSession(L"render-1", 30);
    sim.AddSystemSoundsSession(L"render-1");
    const sim::SessionId expiring = sim.AddSession(L"render-1", 10, AudioSessionStateInactive);
    sim.AddSession(L"render-2", 99);
    const sim::SessionId leaving = sim.AddSession(L"render-1", 20);
    sim.AddSession(L"render-1", 20);  // a second session of the same process
    ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");

    // Held while the sessions change below, to show that the controls of a list outlive it. The
    // indexes follow the order of adding: 30, system sounds, 10, 20 and 20; the session on
    // "render-2" is absent.
    std::vector<ComPtr<IAudioSessionControl2>> before = SessionsListedBy(manager);
    ASSERT_THAT(before, SizeIs(5));
    EXPECT_THAT(PidsListedBy(manager), ElementsAre(30, 0, 10, 20, 20));
    EXPECT_EQ(before[0]->IsSystemSoundsSession(), S_FALSE);
    EXPECT_EQ(before[1]->IsSystemSoundsSession(), S_OK);

    sim.ChangeSessionState(expiring, AudioSessionStateExpired);
    sim.DisconnectSession(leaving, DisconnectReasonSessionDisconnected);
    sim.AddSession(L"render-1", 40);
    // Process 10 is gone because its session expired, and one of the two sessions of process 20
    // because it was disconnected. The new session comes last.
    EXPECT_THAT(PidsListedBy(manager), ElementsAre(30, 0, 20, 40));
    AudioSessionState state = AudioSessionStateActive;
    EXPECT_EQ(before[2]->GetState(&state), S_OK) << "an expired session's control still answers";
    EXPECT_EQ(state, AudioSessionStateExpired);
    EXPECT_EQ(sim.SessionState(expiring), AudioSessionStateExpired);

    ComPtr<IAudioSessionEnumerator> sessions;
    ASSERT_EQ(manager->GetSessionEnumerator(sessions.Receive()), S_OK);
    ComPtr<IAudioSessionControl> control;
    // Four sessions have the indexes 0 to 3, so -1 and 4 are the nearest ones outside.
    for (const int index : {-1, 4}) {
        EXPECT_EQ(sessions->GetSession(index, control.Receive()), E_INVALIDARG) << index;
        EXPECT_EQ(control.Get(), nullptr);
    }
    EXPECT_EQ(sessions->GetSession(0, nullptr), E_POINTER);
    EXPECT_EQ(sessions->GetCount(nullptr), E_POINTER);

    std::vector<std::wstring> instances;
    for (const ComPtr<IAudioSessionControl2>& listed : SessionsListedBy(manager)) {
        LPWSTR instance = nullptr;
        ASSERT_EQ(listed->GetSessionInstanceIdentifier(&instance), S_OK);
        instances.emplace_back(instance);
        CoTaskMemFree(instance);
    }
    // Sorted first, because adjacent_find compares neighbours only. The two sessions that process
    // 20 started with would share an identifier if it were made from the pid alone; each session
    // has to have one of its own.
    std::sort(instances.begin(), instances.end());
    EXPECT_EQ(std::adjacent_find(instances.begin(), instances.end()), instances.end())
        << "every session has an instance of its own";
    EXPECT_EQ(sim.LiveIdStrings(), 0);
    EXPECT_THROW(sim.AddSession(L"nowhere", 1), std::invalid_argument);
    // A pid of 0 is refused, since that is what the system sounds session answers and it has a
    // method of its own for adding.
    EXPECT_THROW(sim.AddSession(L"render-1", 0), std::invalid_argument);
}

TEST_F(SimulationTest, SessionControlIsItsVolumeAndTheLibrarysChangesTellWithTheirContext) {
    sim.AddDefaultRenderDevice();
    const sim::SessionId session = sim.AddSession(L"render-1", 10, AudioSessionStateActive, 0.5f);
    ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
    ComPtr<IAudioSessionControl2> control = SessionsListedBy(manager).front();
    ComPtr<ISimpleAudioVolume> volume = VolumeOfSession(control);
    EXPECT_EQ(sim.OutstandingReferences(), 3) << "manager, and the control twice";
    RecordingSessionEvents events;
    ASSERT_EQ(control->RegisterAudioSessionNotification(&events), S_OK);

    float level = 0.0f;
    EXPECT_EQ(volume->GetMasterVolume(&level), S_OK);
    EXPECT_EQ(level, 0.5f);
    EXPECT_EQ(volume->SetMasterVolume(0.25f, &kContext), S_OK);
    EXPECT_EQ(volume->SetMute(TRUE, nullptr), S_OK);
    // Unlike the mute of a device, which is told only on a change, a session's mute is told again
    // when set to the value it has. Together with the volume and the first mute this makes three
    // events.
    EXPECT_EQ(volume->SetMute(TRUE, &kContext), S_OK) << "told even when nothing changes";
    EXPECT_EQ(volume->SetMasterVolume(1.5f, &kContext), E_INVALIDARG);
    // NaN compares false with every number, so a check written as "below 0 or above 1" would let
    // it through; it must be refused like 1.5. Neither refused call leaves an event or changes the
    // stored volume.
    EXPECT_EQ(volume->SetMasterVolume(std::nanf(""), &kContext), E_INVALIDARG);
    sim.WaitForNotifications();

    EXPECT_THAT(events.Calls(),
                ElementsAre("volume 25 mute 0", "volume 25 mute 1", "volume 25 mute 1"));
    // The middle entry belongs to the call with a null context, which reaches the events as
    // GUID_NULL.
    EXPECT_THAT(events.Contexts(), ElementsAre(kContext, GUID_NULL, kContext));
    const sim::SessionVolumeState stored = sim.SessionVolume(session);
    EXPECT_EQ(stored.volume, 0.25f);
    EXPECT_EQ(stored.mute, TRUE);
    EXPECT_FALSE(stored.lastContextWasNull);
    EXPECT_EQ(stored.lastContext, kContext);
    BOOL mute = FALSE;
    EXPECT_EQ(volume->GetMute(&mute), S_OK);
    EXPECT_EQ(mute, TRUE);
    EXPECT_EQ(volume->GetMute(nullptr), E_POINTER);

    sim.RemoveDevice(L"render-1");
    EXPECT_EQ(volume->GetMasterVolume(&level), AUDCLNT_E_DEVICE_INVALIDATED);
    // Unregistering works although the device is gone, so a registration can be undone after a
    // removal while reading the volume already fails.
    EXPECT_EQ(control->UnregisterAudioSessionNotification(&events), S_OK);
}

TEST_F(SimulationTest, SessionEventsCarryTheirValuesInOrderWithTheOtherNotifications) {
    sim.AddDefaultRenderDevice();
    const sim::SessionId session = sim.AddSession(L"render-1", 10);
    const sim::SessionId other = sim.AddSession(L"render-1", 20);
    ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
    const std::vector<ComPtr<IAudioSessionControl2>> controls = SessionsListedBy(manager);
    RecordingSessionEvents events;
    RecordingSessionEvents otherEvents;
    ASSERT_EQ(controls[0]->RegisterAudioSessionNotification(&events), S_OK);
    ASSERT_EQ(controls[1]->RegisterAudioSessionNotification(&otherEvents), S_OK);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    RecordingClient client;
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    // Guards the common list that both hooks append to. Each hook adds the line its recorder has
    // just stored, so the list shows the order across two different kinds of notification.
    std::mutex orderMutex;
    std::vector<std::string> order;
    events.hook = [&] {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(events.Calls().back());
    };
    client.hook = [&] {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(client.Calls().back());
    };

    sim.ChangeSessionVolume(session, 0.4f, TRUE, kContext);
    sim.ReportDeviceAdded(L"usb");
    sim.ChangeSessionState(session, AudioSessionStateInactive);
    sim.DisconnectSession(session, DisconnectReasonDeviceRemoval);
    sim.WaitForNotifications();

    // A device report made between two session changes arrives between them: both kinds go through
    // one queue and one thread, which the check of the thread ids below confirms.
    EXPECT_THAT(order, ElementsAre("volume 40 mute 1", "added usb", "state 0", "disconnected 0"));
    EXPECT_THAT(events.Contexts(), ElementsAre(kContext));
    EXPECT_THAT(events.ReferencesDuringVolumeCalls(), ElementsAre(3))
        << "the registration holds one, and so does the call";
    const std::vector<std::thread::id> threads = events.Threads();
    EXPECT_THAT(threads, ::testing::Each(client.Threads().front()));
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_THAT(otherEvents.Calls(), IsEmpty()) << "told of another session";
    EXPECT_EQ(sim.SessionVolume(session).volume, 0.4f);
    EXPECT_TRUE(sim.SessionVolume(session).lastContextWasNull) << "not a change of the library's";
    EXPECT_EQ(sim.SessionState(session), AudioSessionStateInactive);

    ComPtr<ISimpleAudioVolume> volume = VolumeOfSession(controls[0]);
    EXPECT_EQ(volume->SetMute(FALSE, nullptr), AUDCLNT_E_DEVICE_INVALIDATED) << "disconnected";
    // A disconnected session is no longer listed, though its control is still held and can still
    // be unregistered from at the end.
    EXPECT_THAT(PidsListedBy(manager), ElementsAre(20));
    // Volume, state and disconnection make three. The device report is timed under its own kind.
    EXPECT_EQ(sim.CallbackTimesOf(sim::CallbackKind::SessionNotification).calls, 3);
    EXPECT_THROW(sim.ChangeSessionState(static_cast<sim::SessionId>(999), AudioSessionStateActive),
                 std::invalid_argument);

    EXPECT_EQ(controls[0]->UnregisterAudioSessionNotification(&events), S_OK);
    EXPECT_EQ(controls[1]->UnregisterAudioSessionNotification(&otherEvents), S_OK);
    EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
    // Used for nothing but the session's presence; the cast keeps the compiler from warning of an
    // unused variable.
    static_cast<void>(other);
}

// The platform tells of new sessions only a registration made in the multithreaded apartment, and
// only once a manager of the device has listed its sessions; the others hear nothing, silently.
TEST_F(SimulationTest, NewSessionsAreToldOnlyToMtaRegistrantsOnceTheDeviceWasEnumerated) {
    enum class Enumerated { SameManager, OtherManagerOfTheDevice, OtherDevice, Never };
    struct Case {
        const char* what;
        sim::Apartment registrant;
        Enumerated enumerated;
        bool told;
    };
    const Case cases[] = {
        {"MTA, enumerated", sim::Apartment::MultiThreaded, Enumerated::SameManager, true},
        {"MTA, enumerated by another manager", sim::Apartment::MultiThreaded,
         Enumerated::OtherManagerOfTheDevice, true},
        {"MTA, only another device enumerated", sim::Apartment::MultiThreaded,
         Enumerated::OtherDevice, false},
        {"MTA, never enumerated", sim::Apartment::MultiThreaded, Enumerated::Never, false},
        {"STA, enumerated", sim::Apartment::SingleThreaded, Enumerated::SameManager, false},
        {"without COM, enumerated", sim::Apartment::None, Enumerated::SameManager, false},
    };
    for (const Case& c : cases) {
        sim.Reset();
        sim.AddDefaultRenderDevice();
        sim.AddDevice(L"render-2", eRender);
        ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
        RecordingSessionNotification notification;
        // The thread's apartment at this moment decides whether the registration will hear of new
        // sessions. The call answers S_OK in each case, so a wrong apartment shows in nothing but
        // silence.
        OnThreadIn(c.registrant, [&] {
            EXPECT_EQ(manager->RegisterSessionNotification(&notification), S_OK) << c.what;
        });
        EXPECT_EQ(notification.references.load(), 2) << c.what << ": held while registered";
        // Comes after the registration but before any list was asked for, so it is not told in any
        // row, not even in those expected to hear of the session added later.
        sim.AddSession(L"render-1", 1);  // before any enumeration
        sim.WaitForNotifications();
        switch (c.enumerated) {
            case Enumerated::SameManager:
                PidsListedBy(manager);
                break;
            case Enumerated::OtherManagerOfTheDevice:
                // The listing goes through another manager of the same device and counts for it
                // too: what matters is that the device was listed, not by whom.
                PidsListedBy(SessionManagerOf(L"render-1"));
                break;
            case Enumerated::OtherDevice:
                PidsListedBy(SessionManagerOf(L"render-2"));
                break;
            case Enumerated::Never:
                break;
        }
        // Process 2 is the one that may be told. Process 3 starts on the other device and must not
        // reach a registration made on "render-1", even in the row that listed "render-2".
        sim.AddSession(L"render-1", 2);
        sim.AddSession(L"render-2", 3);
        sim.WaitForNotifications();

        EXPECT_EQ(notification.Pids(), c.told ? std::vector<DWORD>{2} : std::vector<DWORD>{})
            << c.what;
        EXPECT_EQ(manager->UnregisterSessionNotification(&notification), S_OK) << c.what;
        EXPECT_EQ(notification.references.load(), 1) << c.what;
        manager.Reset();
        // With the manager released nothing may be left. A leftover here would be the control that
        // the platform created in order to hand the new session to the callback.
        EXPECT_EQ(sim.OutstandingReferences(), 0)
            << c.what << ": the platform gave back its reference on the new session's control";
        EXPECT_THAT(sim.Violations(), IsEmpty()) << c.what;
    }
}

TEST_F(SimulationTest, SessionRegistrationsHoldTheirObjectsUntilUnregisteredNotUntilReleased) {
    sim.AddDefaultRenderDevice();
    const sim::SessionId session = sim.AddSession(L"render-1", 10);
    ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
    ComPtr<IAudioSessionControl2> control = SessionsListedBy(manager).front();
    RecordingSessionEvents events;
    RecordingSessionNotification notification;
    ASSERT_EQ(control->RegisterAudioSessionNotification(&events), S_OK);
    RegisterFromTheMta(manager, notification);
    EXPECT_EQ(events.references.load(), 2);
    EXPECT_EQ(notification.references.load(), 2);

    RecordingSessionEvents stranger;
    EXPECT_EQ(control->UnregisterAudioSessionNotification(&stranger), E_INVALIDARG);
    EXPECT_EQ(control->UnregisterAudioSessionNotification(nullptr), E_POINTER);
    EXPECT_EQ(control->RegisterAudioSessionNotification(nullptr), E_POINTER);
    EXPECT_EQ(manager->UnregisterSessionNotification(nullptr), E_POINTER);
    EXPECT_EQ(manager->RegisterSessionNotification(nullptr), E_POINTER);

    // The registrations belong to the session and to the device's manager inside the platform, not
    // to the objects released here. This differs from a volume control, whose last release ends
    // its registrations.
    control.Reset();
    manager.Reset();
    EXPECT_EQ(sim.OutstandingReferences(), 0);
    EXPECT_EQ(events.references.load(), 2) << "the session still holds the events";
    EXPECT_EQ(notification.references.load(), 2) << "and the manager's registration its object";
    EXPECT_EQ(sim.RegisteredSessionEvents(), 1);
    EXPECT_EQ(sim.RegisteredSessionNotifications(), 1);
    // With no control and no manager held, both objects are still called. A program that drops its
    // pointers without unregistering goes on receiving calls.
    sim.ChangeSessionVolume(session, 0.3f, FALSE);
    sim.AddSession(L"render-1", 20);
    sim.WaitForNotifications();
    EXPECT_THAT(events.Calls(), ElementsAre("volume 30 mute 0"));
    EXPECT_THAT(notification.Pids(), ElementsAre(20));
    EXPECT_EQ(sim.OutstandingReferences(), 0);
    EXPECT_THAT(sim.Violations(), IsEmpty());
}

TEST_F(SimulationTest, UnregisteringSessionEventsWaitsForTheCallInFlightThenLetsGo) {
    sim.AddDefaultRenderDevice();
    const sim::SessionId session = sim.AddSession(L"render-1", 10);
    ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
    ComPtr<IAudioSessionControl2> control = SessionsListedBy(manager).front();
    RecordingSessionEvents events;
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The first call blocks until released, with a second change queued behind it. Later calls
    // would pass straight through, so the second would be recorded if it were delivered.
    events.hook = [&, calls = 0]() mutable {
        if (calls++ == 0) {
            entered.set_value();
            released.wait();
        }
    };
    ASSERT_EQ(control->RegisterAudioSessionNotification(&events), S_OK);
    sim.ChangeSessionVolume(session, 0.2f, FALSE);
    sim.ChangeSessionState(session, AudioSessionStateInactive);  // queued behind the first
    entered.get_future().wait();

    std::future<HRESULT> unregistered = std::async(
        std::launch::async, [&] { return control->UnregisterAudioSessionNotification(&events); });
    EXPECT_TRUE(StillPending(unregistered));
    // Test, registration and running call. Once unregistering has returned, the count is down to 1
    // and the object may go.
    EXPECT_EQ(events.references.load(), 3) << "registration and call still hold theirs";
    release.set_value();
    EXPECT_EQ(unregistered.get(), S_OK);
    sim.WaitForNotifications();
    EXPECT_EQ(events.references.load(), 1);
    EXPECT_THAT(events.Calls(), ElementsAre("volume 20 mute 0")) << "none after unregistering";
}

// Registering or unregistering either kind of session notification inside a session callback
// deadlocks on the platform; inside any other notification it is allowed.
TEST_F(SimulationTest, SessionRegistrationInsideASessionCallbackIsAViolation) {
    struct Case {
        const char* what;
        std::function<void(sim::SessionId)> trigger;
        bool violates;
    };
    sim::Simulation& simulation = sim;
    // Each row sets off one notification that runs the hook. The first three reach the session's
    // events and the fourth the session notification; those must give violations. The last is a
    // device report, inside which the same calls are allowed.
    const Case cases[] = {
        {"OnSimpleVolumeChanged",
         [&](sim::SessionId session) { simulation.ChangeSessionVolume(session, 0.5f, FALSE); },
         true},
        {"OnStateChanged",
         [&](sim::SessionId session) {
             simulation.ChangeSessionState(session, AudioSessionStateInactive);
         },
         true},
        {"OnSessionDisconnected",
         [&](sim::SessionId session) {
             simulation.DisconnectSession(session, DisconnectReasonSessionLogoff);
         },
         true},
        {"OnSessionCreated", [&](sim::SessionId) { simulation.AddSession(L"render-1", 77); }, true},
        {"a device report", [&](sim::SessionId) { simulation.ReportDeviceAdded(L"usb"); }, false},
    };
    for (const Case& c : cases) {
        sim.Reset();
        sim.AddDefaultRenderDevice();
        const sim::SessionId session = sim.AddSession(L"render-1", 10);
        ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
        // Listing the sessions is also what lets the fourth row work: without an earlier
        // enumeration of the device, the session it adds would not be told and the hook would not
        // run.
        ComPtr<IAudioSessionControl2> control = SessionsListedBy(manager).front();
        RecordingSessionEvents otherEvents;
        RecordingSessionNotification otherNotification;
        // All four calls answer S_OK even where they break the rule, so the violations are the one
        // sign of it. The objects registered here have no hooks and are unregistered at once.
        const auto registerAndUnregisterBoth = [&] {
            EXPECT_EQ(control->RegisterAudioSessionNotification(&otherEvents), S_OK);
            EXPECT_EQ(control->UnregisterAudioSessionNotification(&otherEvents), S_OK);
            EXPECT_EQ(manager->RegisterSessionNotification(&otherNotification), S_OK);
            EXPECT_EQ(manager->UnregisterSessionNotification(&otherNotification), S_OK);
        };
        RecordingSessionEvents events;
        events.hook = registerAndUnregisterBoth;
        RecordingSessionNotification notification;
        notification.hook = [&](IAudioSessionControl*) { registerAndUnregisterBoth(); };
        RecordingClient client;
        client.hook = registerAndUnregisterBoth;
        ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
        ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
        ASSERT_EQ(control->RegisterAudioSessionNotification(&events), S_OK);
        // Made outside any callback and from the multithreaded apartment, so setting up adds no
        // violation and the notification does hear of new sessions.
        RegisterFromTheMta(manager, notification);

        c.trigger(session);
        sim.WaitForNotifications();
        if (c.violates) {
            EXPECT_THAT(sim.Violations(),
                        ElementsAre("RegisterAudioSessionNotification inside a session callback",
                                    "UnregisterAudioSessionNotification inside a session callback",
                                    "RegisterSessionNotification inside a session callback",
                                    "UnregisterSessionNotification inside a session callback"))
                << c.what;
        } else {
            EXPECT_THAT(sim.Violations(), IsEmpty()) << c.what;
        }
        // Back to the test's own reference: even a call recorded as a violation registers and
        // unregisters fully.
        EXPECT_EQ(otherEvents.references.load(), 1) << c.what;
        EXPECT_EQ(otherNotification.references.load(), 1) << c.what;
        EXPECT_EQ(control->UnregisterAudioSessionNotification(&events), S_OK);
        EXPECT_EQ(manager->UnregisterSessionNotification(&notification), S_OK);
        EXPECT_EQ(enumerator->UnregisterEndpointNotificationCallback(&client), S_OK);
    }
}

TEST_F(SimulationTest, LastReleaseOfASessionObjectInsideANotificationIsAViolation) {
    sim.AddDefaultRenderDevice();
    sim.AddSession(L"render-1", 10);
    ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
    ComPtr<IAudioSessionEnumerator> sessions;
    ASSERT_EQ(manager->GetSessionEnumerator(sessions.Receive()), S_OK);
    ComPtr<IAudioSessionControl> control;
    ASSERT_EQ(sessions->GetSession(0, control.Receive()), S_OK);

    // The control that OnSessionCreated hands over is the platform's until the library takes a
    // reference of its own: an AddRef and Release inside is no last Release, and one kept lasts.
    RecordingSessionNotification notification;
    ComPtr<IAudioSessionControl> kept;
    notification.hook = [&](IAudioSessionControl* session) {
        session->AddRef();
        session->Release();
        // Share takes a reference of its own, which keeps the control alive after the
        // notification. The plain pointer would not be valid beyond the call.
        kept = ComPtr<IAudioSessionControl>::Share(session);
    };
    RegisterFromTheMta(manager, notification);
    sim.AddSession(L"render-1", 20);
    sim.WaitForNotifications();
    ASSERT_TRUE(kept);
    // The manager, the enumerator, the control from the list and the one kept from the
    // notification.
    EXPECT_EQ(sim.OutstandingReferences(), 4);
    EXPECT_THAT(sim.Violations(), IsEmpty());

    RecordingVolumeCallback callback;
    callback.hook = [&] {
        // The order of these releases is the order of the three violations expected below.
        // Unregistering has to come before the manager is released, as it goes through it, and is
        // no violation because this is a volume callback, not a session one.
        control.Reset();
        sessions.Reset();
        EXPECT_EQ(manager->UnregisterSessionNotification(&notification), S_OK);
        manager.Reset();
    };
    ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"render-1");
    ASSERT_EQ(volume->RegisterControlChangeNotify(&callback), S_OK);
    sim.ChangeVolume(L"render-1", 0.5f, FALSE);
    sim.WaitForNotifications();
    EXPECT_THAT(sim.Violations(),
                ElementsAre("last Release of IAudioSessionControl inside a notification",
                            "last Release of IAudioSessionEnumerator inside a notification",
                            "last Release of IAudioSessionManager2 inside a notification"));
    // The same kind of release, but outside any notification, so it is allowed. The list of
    // violations was checked before it.
    kept.Reset();
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
}

TEST_F(SimulationTest, SessionCallsAreLoggedCountedHeldAndFailByTheirNamesWithoutEffect) {
    sim.AddDefaultRenderDevice();
    const sim::SessionId session = sim.AddSession(L"render-1", 10);
    ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
    sim.ClearCallLog();
    {
        ComPtr<IAudioSessionEnumerator> sessions;
        ASSERT_EQ(manager->GetSessionEnumerator(sessions.Receive()), S_OK);
        int count = 0;
        ASSERT_EQ(sessions->GetCount(&count), S_OK);
        ComPtr<IAudioSessionControl> control;
        ASSERT_EQ(sessions->GetSession(0, control.Receive()), S_OK);
        ComPtr<ISimpleAudioVolume> volume;
        ASSERT_EQ(control->QueryInterface(IID_ISimpleAudioVolume, volume.ReceiveVoid()), S_OK);
        float level = 0.0f;
        EXPECT_EQ(volume->GetMasterVolume(&level), S_OK);
        AudioSessionState state = AudioSessionStateExpired;
        EXPECT_EQ(control->GetState(&state), S_OK);
        // One object stands behind the control and its volume interface, and reference calls are
        // logged under the control's name. Hence one AddRef and three Releases of
        // IAudioSessionControl: this pair, then both smart pointers at the end of the block. The
        // enumerator was declared first and goes last.
        volume->AddRef();
        volume->Release();
    }
    EXPECT_THAT(sim.CallLog(),
                ElementsAre("GetSessionEnumerator", "IAudioSessionEnumerator::GetCount",
                            "GetSession", "QueryInterface", "ISimpleAudioVolume::GetMasterVolume",
                            "IAudioSessionControl::GetState", "IAudioSessionControl::AddRef",
                            "IAudioSessionControl::Release", "IAudioSessionControl::Release",
                            "IAudioSessionControl::Release", "IAudioSessionEnumerator::Release"));
    for (const std::string& name : sim.CallLog()) {
        EXPECT_THAT(sim::Simulation::CallNames(), ::testing::Contains(name));
    }
    for (const char* name :
         {"CoInitializeEx", "OpenProcess", "QueryFullProcessImageNameW",
          "RegisterWaitForSingleObject", "UnregisterWaitEx", "IAudioSessionManager2::AddRef",
          "RegisterSessionNotification", "UnregisterSessionNotification",
          "RegisterAudioSessionNotification", "UnregisterAudioSessionNotification", "GetProcessId",
          "IsSystemSoundsSession", "GetSessionInstanceIdentifier",
          "ISimpleAudioVolume::SetMasterVolume", "ISimpleAudioVolume::SetMute",
          "ISimpleAudioVolume::GetMute"}) {
        EXPECT_THAT(sim::Simulation::CallNames(), ::testing::Contains(name));
    }

    // A failed GetSessionEnumerator has listed nothing, so new sessions are still not told.
    sim.AddDevice(L"render-2", eRender);
    ComPtr<IAudioSessionManager2> other = SessionManagerOf(L"render-2");
    RecordingSessionNotification notification;
    RegisterFromTheMta(other, notification);
    // Fails the one listing that "render-2" gets, so the device still counts as never enumerated.
    // The registration on it was made correctly, and the session added below goes untold for that
    // reason alone.
    sim.Fail("GetSessionEnumerator", E_FAIL, 0, 1);
    ComPtr<IAudioSessionEnumerator> none;
    EXPECT_EQ(other->GetSessionEnumerator(none.Receive()), E_FAIL);
    EXPECT_EQ(none.Get(), nullptr);
    sim.AddSession(L"render-2", 20);
    sim.WaitForNotifications();
    EXPECT_THAT(notification.Pids(), IsEmpty());

    ComPtr<IAudioSessionControl2> control = SessionsListedBy(manager).front();
    ComPtr<ISimpleAudioVolume> volume = VolumeOfSession(control);
    RecordingSessionEvents events;
    sim.Fail("RegisterAudioSessionNotification", E_OUTOFMEMORY, 0, 1);
    EXPECT_EQ(control->RegisterAudioSessionNotification(&events), E_OUTOFMEMORY);
    // A failed registration keeps no reference. The same call then works, since the fault was for
    // one time.
    EXPECT_EQ(events.references.load(), 1);
    ASSERT_EQ(control->RegisterAudioSessionNotification(&events), S_OK);
    sim.Fail("ISimpleAudioVolume::SetMasterVolume", E_FAIL, 0, 1);
    EXPECT_EQ(volume->SetMasterVolume(0.1f, &kContext), E_FAIL);
    sim.Fail("GetProcessId", S_FALSE, 0, 1);
    DWORD pid = 0;
    EXPECT_EQ(control->GetProcessId(&pid), S_FALSE);
    EXPECT_EQ(pid, 10u) << "an injected success code lets the call answer";
    sim.WaitForNotifications();
    // Still the volume the session started with; the refused SetMasterVolume neither stored its
    // value nor told the events.
    EXPECT_EQ(sim.SessionVolume(session).volume, 1.0f);
    EXPECT_THAT(events.Calls(), IsEmpty());

    sim.HoldCalls("ISimpleAudioVolume::GetMute");
    std::future<HRESULT> held = std::async(std::launch::async, [&] {
        BOOL mute = TRUE;
        return volume->GetMute(&mute);
    });
    // Makes sure that the other thread has reached the held call before its future is checked, so
    // that pending means held and not merely late.
    EXPECT_TRUE(sim.WaitUntilHeld("ISimpleAudioVolume::GetMute"));
    EXPECT_TRUE(StillPending(held));
    sim.ReleaseHeldCalls();
    EXPECT_EQ(held.get(), S_OK);
    EXPECT_EQ(control->UnregisterAudioSessionNotification(&events), S_OK);
    EXPECT_EQ(other->UnregisterSessionNotification(&notification), S_OK);
}

TEST_F(SimulationTest, WithoutSessionsTheManagerAnswersNotImplementedAndTakesNothing) {
    sim.AddDefaultRenderDevice();
    sim.AddSession(L"render-1", 10);
    // Plays a platform whose manager exists but offers no session functions. Activate succeeds, so
    // code has to look at the answers of the manager's own methods to notice.
    sim.SetSessionsUnsupported(true);
    ComPtr<IAudioSessionManager2> manager = SessionManagerOf(L"render-1");
    ASSERT_TRUE(manager) << "the manager is still given";
    ComPtr<IAudioSessionEnumerator> sessions;
    EXPECT_EQ(manager->GetSessionEnumerator(sessions.Receive()), E_NOTIMPL);
    EXPECT_EQ(sessions.Get(), nullptr);
    RecordingSessionNotification notification;
    OnThreadIn(sim::Apartment::MultiThreaded,
               [&] { EXPECT_EQ(manager->RegisterSessionNotification(&notification), E_NOTIMPL); });
    // The refused registration holds nothing, so no unregistering is needed. The one outstanding
    // reference below is the manager's.
    EXPECT_EQ(notification.references.load(), 1);
    EXPECT_EQ(sim.RegisteredSessionNotifications(), 0);
    EXPECT_EQ(sim.OutstandingReferences(), 1);

    sim.SetSessionsUnsupported(false);
    // The same manager works as soon as sessions are supported again, and the session added
    // earlier was there all the time.
    EXPECT_THAT(PidsListedBy(manager), ElementsAre(10));
}

TEST_F(SimulationTest, ResetForgetsSessionsProcessesWaitsAndApartments) {
    sim.AddDefaultRenderDevice();
    const sim::SessionId session = sim.AddSession(L"render-1", 10);
    sim.SetSessionsUnsupported(true);
    sim.AddProcess(10, L"C:\\Games\\player.exe");
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, 10);
    WaitRecord record;
    HANDLE wait = nullptr;
    // Left pending, with its process still running, so that Reset has a live wait and an open
    // handle to clear away.
    ASSERT_TRUE(RegisterWaitForSingleObject(&wait, process, RecordWait, &record, INFINITE,
                                            WT_EXECUTEONLYONCE));
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);

    // The wait is dropped without firing, as the record shows below, and this thread's COM
    // initialisation is forgotten too, so no CoUninitialize follows.
    sim.Reset();
    EXPECT_EQ(sim.RegisteredWaits(), 0);
    EXPECT_EQ(sim.OpenProcessHandles(), 0);
    EXPECT_EQ(sim.ApartmentOn(std::this_thread::get_id()), sim::Apartment::None);
    // An id from before the reset is unknown now and throws, so a test that carries one over
    // learns of it. Ids are not given out again either: the new session below has the same device
    // and pid but another id.
    EXPECT_THROW(static_cast<void>(sim.SessionState(session)), std::invalid_argument);
    EXPECT_EQ(OpenProcess(SYNCHRONIZE, FALSE, 10), nullptr);
    EXPECT_EQ(record.Firings(), 0u);
    sim.AddDefaultRenderDevice();
    const sim::SessionId fresh = sim.AddSession(L"render-1", 10);
    EXPECT_NE(fresh, session) << "an old id never names a new session";
    EXPECT_THAT(PidsListedBy(SessionManagerOf(L"render-1")), ElementsAre(10))
        << "sessions are supported again";
}

}  // namespace
