// The simulated platform itself: the behaviour that the library's suite relies on when it judges
// the library by what the simulation saw.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

constexpr GUID kContext = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};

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
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--references); }

    HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR id, DWORD state) override {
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
        return Record("default " + std::to_string(flow) + " " + std::to_string(role) + " " +
                      Narrow(id));
    }
    HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR id, const PROPERTYKEY key) override {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            propertyKeys_.push_back(key);
        }
        return Record("property " + Narrow(id));
    }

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
            notifications_.push_back(*data);
            referencesDuringCall_.push_back(references.load());
        }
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
    std::function<void()> hook;

  private:
    mutable std::mutex mutex_;
    std::vector<AUDIO_VOLUME_NOTIFICATION_DATA> notifications_;
    std::vector<long> referencesDuringCall_;
};

class SimulationTest : public ::testing::Test {
  protected:
    sim::Simulation& sim = sim::Simulation::Instance();

    void SetUp() override { sim.Reset(); }
    void TearDown() override { sim.WaitForNotifications(); }

    ComPtr<IMMDeviceEnumerator> NewEnumerator() {
        ComPtr<IMMDeviceEnumerator> enumerator;
        EXPECT_EQ(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IMMDeviceEnumerator, enumerator.ReceiveVoid()),
                  S_OK);
        return enumerator;
    }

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
        ComPtr<IMMDeviceCollection> devices;
        EXPECT_EQ(enumerator->EnumAudioEndpoints(flow, stateMask, devices.Receive()), S_OK);
        return devices;
    }

    // The ids of a list's devices, in its order, read as the library reads them: every device
    // and id given back.
    static std::vector<std::wstring> IdsIn(const ComPtr<IMMDeviceCollection>& devices) {
        UINT count = 0;
        EXPECT_EQ(devices->GetCount(&count), S_OK);
        std::vector<std::wstring> ids;
        for (UINT index = 0; index < count; ++index) {
            ComPtr<IMMDevice> device;
            EXPECT_EQ(devices->Item(index, device.Receive()), S_OK);
            ids.push_back(IdOf(device));
        }
        return ids;
    }

    static std::wstring IdOf(const ComPtr<IMMDevice>& device) {
        LPWSTR id = nullptr;
        EXPECT_EQ(device->GetId(&id), S_OK);
        std::wstring copy = id != nullptr ? id : L"(none)";
        CoTaskMemFree(id);
        return copy;
    }

    static EDataFlow FlowOf(const ComPtr<IMMDevice>& device) {
        ComPtr<IMMEndpoint> endpoint;
        EXPECT_EQ(device->QueryInterface(IID_IMMEndpoint, endpoint.ReceiveVoid()), S_OK);
        EDataFlow flow = EDataFlow_enum_count;
        EXPECT_EQ(endpoint->GetDataFlow(&flow), S_OK);
        return flow;
    }

    // The default render device's volume control, with `callback` registered on it.
    ComPtr<IAudioEndpointVolume> RenderVolumeWith(RecordingVolumeCallback& callback) {
        sim.AddDefaultRenderDevice();
        ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"render-1");
        EXPECT_EQ(volume->RegisterControlChangeNotify(&callback), S_OK);
        return volume;
    }
};

// --- Events ------------------------------------------------------------------------------------

TEST_F(SimulationTest, AutoResetEventLetsOneWaitThroughPerSignal) {
    const HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "created signalled";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "the wait took the signal";
    ASSERT_TRUE(SetEvent(event));
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "two signals do not add up";
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, ManualResetEventStaysSignalledUntilReset) {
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
    auto wait = [event] { return WaitForSingleObject(event, 1000); };
    std::future<DWORD> first = std::async(std::launch::async, wait);
    std::future<DWORD> second = std::async(std::launch::async, wait);
    ASSERT_TRUE(SetEvent(event));
    const std::vector<DWORD> results = {first.get(), second.get()};
    EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_OBJECT_0), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_TIMEOUT), 1);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, WaitWithTimeoutWaitsThatLongInRealTime) {
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 60), WAIT_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, TheLongestWaitCutsTimeoutsShortButNotSignals) {
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    sim.SetLongestWait(0ms);
    std::future<DWORD> waiter =
        std::async(std::launch::async, [event] { return WaitForSingleObject(event, 600000); });
    ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready) << "the wait was not cut short";
    EXPECT_EQ(waiter.get(), WAIT_TIMEOUT);
    EXPECT_EQ(sim.LastWaitTimeout(), 600000u) << "recorded as asked";
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 600000), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, InfiniteWaitEndsWhenAnotherThreadSignals) {
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::future<DWORD> waiter =
        std::async(std::launch::async, [event] { return WaitForSingleObject(event, INFINITE); });
    EXPECT_TRUE(StillPending(waiter));
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(waiter.get(), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, OpenEventsAreCountedAndClosedHandlesFailAsViolations) {
    const HANDLE first = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const HANDLE second = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(sim.OpenEvents(), 2);
    EXPECT_EQ(WaitForSingleObject(nullptr, INFINITE), WAIT_FAILED);
    EXPECT_THAT(sim.Violations(), IsEmpty()) << "a null handle fails, but is no violation";

    EXPECT_TRUE(CloseHandle(first));
    EXPECT_EQ(sim.OpenEvents(), 1);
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
    std::atomic<int> runs{0};
    std::vector<BOOL> answers;  // what the runs answer, in turn; TRUE after the last
    std::function<void()> during;
    void* context = nullptr;
};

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
    alignas(8) static int produced = 0;
    InitWork work;
    work.answers = {FALSE, TRUE};
    work.context = &produced;

    EXPECT_EQ(InitOnceExecuteOnce(&guard, &RunInitWork, &work, nullptr), FALSE);
    void* context = nullptr;
    EXPECT_EQ(InitOnceExecuteOnce(&guard, &RunInitWork, &work, &context), TRUE);
    EXPECT_EQ(context, &produced);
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
    for (const Case c : {Case{TRUE, 1}, Case{FALSE, 2}}) {
        INIT_ONCE guard = INIT_ONCE_STATIC_INIT;
        std::promise<void> entered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        InitWork work;
        work.answers = {c.firstAnswer};
        work.during = [&, calls = 0]() mutable {
            if (calls++ == 0) {
                entered.set_value();
                released.wait();
            }
        };
        std::future<BOOL> first = std::async(std::launch::async, [&] {
            return InitOnceExecuteOnce(&guard, &RunInitWork, &work, nullptr);
        });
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
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(sim.ComInitialisationsOn(std::this_thread::get_id()), 2);
    std::thread([] {
        EXPECT_EQ(CoInitialize(nullptr), S_OK) << "a new thread starts afresh";
    }).join();
    EXPECT_FALSE(sim.ComBalanced());

    CoUninitialize();
    CoUninitialize();
    EXPECT_EQ(sim.ComInitialisationsOn(std::this_thread::get_id()), 0);
    EXPECT_FALSE(sim.ComBalanced()) << "the other thread never uninitialised";
    EXPECT_THAT(sim.Violations(), IsEmpty());

    CoUninitialize();
    EXPECT_THAT(sim.Violations(), ElementsAre(HasSubstr("CoUninitialize without")));
}

TEST_F(SimulationTest, CoInitializeFailureHasNoEffect) {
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
    ComPtr<IMMDevice> device;
    EXPECT_EQ(NewEnumerator()->GetDefaultAudioEndpoint(eRender, eConsole, device.Receive()),
              E_NOTFOUND)
        << "a default is per role";
    EXPECT_EQ(NewEnumerator()->GetDefaultAudioEndpoint(eCapture, eMultimedia, device.Receive()),
              E_NOTFOUND)
        << "and per flow";
}

TEST_F(SimulationTest, GetDeviceFindsADeviceInAnyStateByItsId) {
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
    for (const Case& c : {Case{IID_IAudioEndpointVolume, CLSCTX_INPROC_SERVER, S_OK},
                          Case{IID_IAudioEndpointVolume, CLSCTX_ALL, S_OK},
                          Case{IID_IMMDeviceEnumerator, CLSCTX_INPROC_SERVER, E_NOINTERFACE},
                          Case{IID_IAudioEndpointVolumeCallback, CLSCTX_ALL, E_NOINTERFACE}}) {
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
    EXPECT_EQ(sim.OutstandingReferences(), 3);

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(first->QueryInterface(IID_IUnknown, unknown.ReceiveVoid()), S_OK);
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
    IAudioEndpointVolume* volume = VolumeOf(L"render-1").Get();  // last reference given back
    float level = 0.0f;
    EXPECT_EQ(volume->GetMasterVolumeLevelScalar(&level), S_OK);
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
    for (const std::string& name : sim.CallLog()) {
        EXPECT_THAT(sim::Simulation::CallNames(), ::testing::Contains(name));
    }
}

// --- Device lists, endpoints and ids -----------------------------------------------------------

// The platform's order is the order in which the devices were added, not that of their ids.
TEST_F(SimulationTest, DeviceListsHoldTheMatchingDevicesInThePlatformsOrder) {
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
    EXPECT_EQ(sim.OutstandingReferences(), 2);
    sim.AddDevice(L"usb", eRender);
    sim.ChangeDeviceState(L"hdmi", DEVICE_STATE_UNPLUGGED);
    sim.RemoveDevice(L"speakers");
    EXPECT_THAT(IdsIn(devices), ElementsAre(L"speakers", L"hdmi")) << "as when it was made";

    ComPtr<IMMDevice> first;
    ComPtr<IMMDevice> again;
    ASSERT_EQ(devices->Item(1, first.Receive()), S_OK);
    ASSERT_EQ(devices->Item(1, again.Receive()), S_OK);
    EXPECT_NE(first.Get(), again.Get());
    EXPECT_EQ(sim.OutstandingReferences(), 4) << "one reference on each, the caller's";
    DWORD state = 0;
    ASSERT_EQ(first->GetState(&state), S_OK);
    EXPECT_EQ(state, static_cast<DWORD>(DEVICE_STATE_UNPLUGGED)) << "the device as it is now";

    auto* none = reinterpret_cast<IMMDevice*>(&sim);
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
    endpoint.Reset();
    EXPECT_THAT(sim.CallLog(),
                ElementsAre("EnumAudioEndpoints", "IMMDeviceCollection::GetCount",
                            "IMMDeviceCollection::Item", "QueryInterface",
                            "IMMEndpoint::GetDataFlow", "IMMDeviceCollection::AddRef",
                            "IMMDeviceCollection::Release", "IMMDevice::Release"));

    ASSERT_EQ(device->QueryInterface(IID_IMMEndpoint, endpoint.ReceiveVoid()), S_OK);
    const long held = sim.OutstandingReferences();
    sim.Fail("EnumAudioEndpoints", E_OUTOFMEMORY, 0, 1);
    sim.Fail("IMMDeviceCollection::GetCount", E_FAIL, 0, 1);
    sim.Fail("IMMDeviceCollection::Item", E_OUTOFMEMORY, 0, 1);
    sim.Fail("IMMEndpoint::GetDataFlow", E_UNEXPECTED, 0, 1);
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
        ComPtr<IMMDevice> byId;
        ASSERT_EQ(enumerator->GetDevice(L"speakers", byId.Receive()), S_OK);
        EXPECT_EQ(FlowOf(byId), eRender);
        ComPtr<IMMDevice> byDefault;
        ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, byDefault.Receive()),
                  S_OK);
        EXPECT_EQ(FlowOf(byDefault), eCapture);
        const ComPtr<IMMDeviceCollection> all = ListOf(enumerator, eAll, DEVICE_STATE_ACTIVE);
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
    EXPECT_EQ(endpoint->AddRef(), 3u) << "counted with the device's own references";
    EXPECT_EQ(endpoint->Release(), 2u);
    ComPtr<IUnknown> throughDevice;
    ComPtr<IUnknown> throughEndpoint;
    ASSERT_EQ(device->QueryInterface(IID_IUnknown, throughDevice.ReceiveVoid()), S_OK);
    ASSERT_EQ(endpoint->QueryInterface(IID_IUnknown, throughEndpoint.ReceiveVoid()), S_OK);
    EXPECT_EQ(throughDevice.Get(), throughEndpoint.Get()) << "one object";
    throughDevice.Reset();
    throughEndpoint.Reset();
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
    CoTaskMemFree(first);
    CoTaskMemFree(nullptr);
    EXPECT_EQ(sim.LiveIdStrings(), 1);
    EXPECT_THAT(sim.CallLog(), IsEmpty()) << "CoTaskMemFree is not logged";
    EXPECT_THAT(sim.Violations(), IsEmpty()) << "freeing null is fine";

    wchar_t foreign[] = L"render-1";
    CoTaskMemFree(foreign);
    CoTaskMemFree(first);  // freed already
    EXPECT_EQ(sim.LiveIdStrings(), 1);
    EXPECT_THAT(sim.Violations(), ElementsAre(HasSubstr("CoTaskMemFree of memory"),
                                              HasSubstr("CoTaskMemFree of memory")));
    EXPECT_EQ(std::wstring(foreign), L"render-1") << "left alone";

    device.Reset();
    sim.Reset();
    EXPECT_EQ(sim.LiveIdStrings(), 0) << "Reset frees what is left";
}

TEST_F(SimulationTest, RemovedDeviceIsForgottenWithoutAReport) {
    sim.AddDefaultRenderDevice(L"speakers");
    sim.AddDevice(L"hdmi", eRender);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    RecordingClient client;
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    ComPtr<IMMDevice> held;
    ASSERT_EQ(enumerator->GetDevice(L"speakers", held.Receive()), S_OK);
    const ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"speakers");

    sim.RemoveDevice(L"speakers");
    sim.WaitForNotifications();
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
    client.hook = [&] {
        PROPVARIANT value;
        EXPECT_EQ(store->GetValue(ardune::platform::kFriendlyNameKey, &value), S_OK);
        namesWhenTold.emplace_back(value.vt == VT_LPWSTR ? value.pwszVal : L"(empty)");
        PropVariantClear(&value);
    };
    ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(&client), S_OK);
    constexpr PROPERTYKEY kOtherKey = {kContext, 3};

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
    const Case cases[] = {
        {0, -1, {E_FAIL, E_FAIL, E_FAIL, E_FAIL}}, {0, 1, {E_FAIL, S_OK, S_OK, S_OK}},
        {1, 2, {S_OK, E_FAIL, E_FAIL, S_OK}},      {2, -1, {S_OK, S_OK, E_FAIL, E_FAIL}},
        {0, 0, {S_OK, S_OK, S_OK, S_OK}},
    };
    sim.AddDefaultRenderDevice();
    ComPtr<IAudioEndpointVolume> volume = VolumeOf(L"render-1");
    for (const Case& c : cases) {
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
    sim.Fail("SetMasterVolumeLevelScalar", E_FAIL);
    sim.Fail("GetDefaultAudioEndpoint", E_OUTOFMEMORY);
    EXPECT_EQ(volume->SetMasterVolumeLevelScalar(0.5f, nullptr), E_FAIL);
    EXPECT_EQ(sim.Endpoint(L"render-1").scalar, 1.0f);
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
    sim.Fail("WaitForSingleObject", static_cast<HRESULT>(WAIT_TIMEOUT), 0, 1);
    sim.Fail("PostMessageW", E_FAIL);

    EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, nullptr), nullptr);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_FALSE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, INFINITE), WAIT_TIMEOUT) << "answered at once";
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the failed reset had no effect";
    EXPECT_FALSE(PostMessageW(window, 1, 0, 0));
    EXPECT_THAT(sim.AllMessages(), IsEmpty());
    EXPECT_EQ(sim.OpenEvents(), 1);
    sim.ClearFaults();
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(SimulationTest, CallNamesAreCheckedWhereTestsNameThem) {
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
    while (sim.CallCount("GetMute") == 0) {
        std::this_thread::yield();
    }
    float level = 0.0f;
    EXPECT_EQ(volume->GetMasterVolumeLevelScalar(&level), S_OK);
    EXPECT_EQ(volume->SetMute(TRUE, nullptr), S_OK);
    EXPECT_THAT(sim.CallLog(), ::testing::Contains("GetMute"));
    EXPECT_EQ(delayed.wait_for(0s), std::future_status::timeout)
        << "other calls went through while the delayed one slept";
    EXPECT_EQ(delayed.get(), S_OK);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2s);
}

// --- Endpoint volume -----------------------------------------------------------------------------

TEST_F(SimulationTest, SetMuteStoresItsArgumentAndTellsOnlyOfChanges) {
    sim.SetDelivery(sim::Delivery::Inline);
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    struct Case {
        BOOL argument;
        HRESULT expected;
        bool told;
    };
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
    EXPECT_EQ(callback.Notifications().front().bMuted, 2);
    EXPECT_EQ(callback.Notifications().front().guidEventContext, kContext);
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
}

TEST_F(SimulationTest, SetMasterVolumeLevelScalarChecksRangeAndRecordsTheCall) {
    sim.SetDelivery(sim::Delivery::Inline);
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    for (const float outside : {-0.01f, 1.01f}) {
        EXPECT_EQ(volume->SetMasterVolumeLevelScalar(outside, nullptr), E_INVALIDARG);
    }
    EXPECT_EQ(sim.Endpoint(L"render-1").scalar, 1.0f);

    ASSERT_EQ(volume->SetMasterVolumeLevelScalar(0.25f, &kContext), S_OK);
    sim::EndpointState endpoint = sim.Endpoint(L"render-1");
    EXPECT_EQ(endpoint.scalar, 0.25f);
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
    EXPECT_EQ(told[1].guidEventContext, GUID_NULL);
    EXPECT_EQ(volume->UnregisterControlChangeNotify(&callback), S_OK);
}

TEST_F(SimulationTest, VolumeStepsStayWithinTheRangeAndTellOnlyWhenTheyMove) {
    sim.SetDelivery(sim::Delivery::Inline);
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    sim.SetStepCount(L"render-1", 5);
    sim.SetEndpoint(L"render-1", 1.0f, FALSE);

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
    EXPECT_TRUE(sim.Endpoint(L"render-1").lastContextWasNull) << "not a change the library made";

    EXPECT_EQ(first->UnregisterControlChangeNotify(&onFirst), S_OK);
    EXPECT_EQ(second->UnregisterControlChangeNotify(&onSecond), S_OK);
    EXPECT_EQ(other->UnregisterControlChangeNotify(&onOther), S_OK);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 0);
}

TEST_F(SimulationTest, VolumeControlHoldsItsCallbacksAndEachCallHoldsOneMore) {
    RecordingVolumeCallback callback;
    ComPtr<IAudioEndpointVolume> volume = RenderVolumeWith(callback);
    EXPECT_EQ(callback.references.load(), 2) << "the registration holds one";
    sim.ChangeVolume(L"render-1", 0.4f, FALSE);
    sim.WaitForNotifications();
    EXPECT_THAT(callback.ReferencesDuringCalls(), ElementsAre(3));
    EXPECT_EQ(callback.references.load(), 2);

    RecordingVolumeCallback stranger;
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
    ASSERT_EQ(other->RegisterControlChangeNotify(&callback), S_OK);
    EXPECT_EQ(callback.references.load(), 3);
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
    sim.SwitchDefault(eRender, eMultimedia, L"");
    sim.ChangeDeviceState(L"speakers", DEVICE_STATE_UNPLUGGED);
    sim.ReportDeviceAdded(L"usb");
    sim.ReportDeviceRemoved(nullptr);
    sim.ReportPropertyValueChanged(L"speakers");
    std::thread::id workThread;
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

        std::future<HRESULT> unregistered = std::async(std::launch::async, [&] {
            return enumerator->UnregisterEndpointNotificationCallback(&client);
        });
        if (waits) {
            EXPECT_TRUE(StillPending(unregistered));
            release.set_value();
        } else {
            const bool returnedWhileTheCallRan =
                unregistered.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
            release.set_value();
            EXPECT_TRUE(returnedWhileTheCallRan) << "Unregister waited for the call in flight";
        }
        EXPECT_EQ(unregistered.get(), S_OK) << waits;
        sim.WaitForNotifications();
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
    callback.hook = [&] {
        entered.set_value();
        released.wait();
    };
    sim.ChangeVolume(L"render-1", 0.2f, FALSE);
    entered.get_future().wait();

    std::future<HRESULT> unregistered = std::async(
        std::launch::async, [&] { return volume->UnregisterControlChangeNotify(&callback); });
    EXPECT_TRUE(StillPending(unregistered));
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
    EXPECT_TRUE(sim.WaitForMessages(window, 1));
    poster.join();
    EXPECT_FALSE(sim.WaitForMessages(window, 2, 20ms));
}

TEST_F(SimulationTest, ObjectHeapFailsAsToldAndCountsBlocksAndBytes) {
    using ardune::platform::AllocateObjectMemory;
    using ardune::platform::FreeObjectMemory;
    using ardune::platform::ObjectKind;
    sim.FailAllocations(1, 1);
    void* first = AllocateObjectMemory(100, ObjectKind::Controller);
    EXPECT_EQ(AllocateObjectMemory(16, ObjectKind::Controller), nullptr);
    void* third = AllocateObjectMemory(0, ObjectKind::RegistrationEntry);
    EXPECT_EQ(sim.LiveAllocations(), 2);
    EXPECT_EQ(sim.Allocations(), 2) << "a failed allocation is not counted";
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
    const std::pair<ObjectKind, const char*> kinds[] = {
        {ObjectKind::Controller, "new VolumeControl"},
        {ObjectKind::DeviceClient, "new AudioDeviceNotify"},
        {ObjectKind::VolumeCallback, "new VolumeNotify"},
        {ObjectKind::RegistrationEntry, "new WindowRegistration"},
        {ObjectKind::ReleaseBatch, "new ReleaseBatch"},
    };
    for (const auto& [failing, failingName] : kinds) {
        sim.Reset();
        sim.Fail(failingName, E_OUTOFMEMORY, 1, 1);
        for (const auto& [kind, name] : kinds) {
            FreeObjectMemory(AllocateObjectMemory(8, kind));
            if (kind == failing) {
                EXPECT_EQ(AllocateObjectMemory(8, kind), nullptr) << name;
            } else {
                FreeObjectMemory(AllocateObjectMemory(8, kind));
            }
            EXPECT_EQ(sim.CallCount(name), 2) << name;
        }
        EXPECT_EQ(sim.LiveAllocations(), 0);
        EXPECT_THAT(sim.CallLog(), IsEmpty()) << "allocations are counted, not logged";
    }
}

TEST_F(SimulationTest, ResetLeavesAnEmptyWorld) {
    sim.AddDefaultRenderDevice();
    const HWND window = sim.CreateWindow();
    PostMessageW(window, 1, 0, 0);
    ComPtr<IMMDeviceEnumerator> enumerator = NewEnumerator();
    CoUninitialize();  // a violation
    sim.Fail("GetDevice", E_FAIL);
    sim.SetDelivery(sim::Delivery::Inline);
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

}  // namespace
