// Following the default device: the hand-off of a default-device change between the platform's
// thread and the host's, and the rebuild after a device-state change, through the exports and
// the simulated platform.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DeviceStateCases.h"
#include "SimulatedPlatformTest.h"
#include "controller/VolumeControl.h"
#include "errors/create_object_failed.h"

namespace ardune::testing {
namespace {

constexpr UINT kDefaultMessage = 0x8001;
constexpr UINT kVolumeMessage = 0x8101;

class DeviceChanges : public SimulatedPlatformTest {
  protected:
    HWND host = nullptr;    // the window given to Ardune_InitEx
    HWND volume = nullptr;  // a window registered for volume messages

    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        host = sim.CreateWindow();
        volume = sim.CreateWindow();
        sim.AddDevice(L"render-1", eRender);
        sim.AddDevice(L"render-2", eRender);
        sim.AddDevice(L"capture-1", eCapture);
        sim.SetDefaultForAllRoles(eRender, L"render-1");
        sim.SetDefaultForAllRoles(eCapture, L"capture-1");
        sim.SetEndpoint(L"render-1", 0.10f, FALSE);
        sim.SetEndpoint(L"render-2", 0.20f, FALSE);
    }

    void InitialiseWithTarget() {
        ASSERT_EQ(Ardune_InitEx(host, kDefaultMessage, 0), 1);
        ASSERT_EQ(Ardune_Register(volume, kVolumeMessage), 1);
    }

    // The level that the library reads, or -1 when it cannot read one.
    int Level() {
        unsigned int level = 0;
        return Ardune_GetVolumeLevel(&level) == 1 ? static_cast<int>(level) : -1;
    }

    std::size_t DefaultMessages() {
        std::size_t count = 0;
        for (const sim::PostedMessage& m : sim.TakeMessages(host)) {
            EXPECT_EQ(m.message, kDefaultMessage);
            EXPECT_EQ(m.wParam, 0u);
            EXPECT_EQ(m.lParam, 0);
            ++count;
        }
        return count;
    }

    // The levels of the volume messages that `window` received since the last call.
    std::vector<WORD> VolumeLevels(HWND window) {
        sim.WaitForNotifications();
        std::vector<WORD> levels;
        for (const sim::PostedMessage& m : sim.TakeMessages(window)) {
            levels.push_back(LOWORD(m.wParam));
        }
        return levels;
    }

    void SwitchEveryRoleTo(const std::wstring& id) {
        for (const ERole role : {eConsole, eMultimedia, eCommunications}) {
            sim.SwitchDefault(eRender, role, id);
        }
        sim.WaitForNotifications();
    }
};

TEST_F(DeviceChanges, TheUsualSequenceMovesEverythingToTheNewDevice) {
    InitialiseWithTarget();
    ASSERT_EQ(Level(), 10);
    SwitchEveryRoleTo(L"render-2");
    EXPECT_EQ(DefaultMessages(), 1u) << "one message, for the multimedia role only";
    EXPECT_EQ(Level(), -1) << "not ready between the two halves";
    EXPECT_EQ(Ardune_Register(volume, kVolumeMessage), 1) << "registrations still accepted";

    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(Level(), 20);
    sim.ChangeVolume(L"render-2", 0.35f, FALSE);
    sim.ChangeVolume(L"render-1", 0.45f, FALSE);
    EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{35, 35}))
        << "both registrations, on the new device only";
}

TEST_F(DeviceChanges, SignalsWithoutACompletionBetweenThemCountAsOne) {
    InitialiseWithTarget();
    sim.ReportDefaultChanged(eRender, eConsole, L"render-1");
    sim.ReportDefaultChanged(eRender, eCommunications, L"render-1");
    sim.WaitForNotifications();
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    // No report since the last successful wait: the second completion times out (after about
    // three seconds) and changes nothing.
    const auto activationsBefore = sim.CallCount("Activate");
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 0);
    EXPECT_EQ(sim.LastWaitTimeout(), 3000u);
    EXPECT_EQ(sim.CallCount("Activate"), activationsBefore);
    EXPECT_EQ(Level(), 10);
}

TEST_F(DeviceChanges, ACompletionDuringAReportWaitsForItAndLandsOnTheNewDevice) {
    InitialiseWithTarget();
    sim.SetCallDelay("GetDevice", std::chrono::milliseconds(200));
    sim.ReportDefaultChanged(eRender, eMultimedia, L"render-2");
    while (sim.CallCount("GetDevice") == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(Level(), 20);
}

TEST_F(DeviceChanges, ACompletionWhoseControlCannotBeActivatedLeavesItNotReady) {
    InitialiseWithTarget();
    SwitchEveryRoleTo(L"render-2");
    sim.Fail("Activate", AUDCLNT_E_DEVICE_INVALIDATED, 0, 1);
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(Level(), -1);
    EXPECT_EQ(Ardune_Register(volume, kVolumeMessage), 1);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 0);
}

TEST_F(DeviceChanges, AReportDuringTheInitialisationIsAnnounced) {
    sim.SetCallDelay("Activate", std::chrono::milliseconds(200));
    std::thread platform([this] {
        while (sim.CallCount("Activate") == 0) {
            std::this_thread::yield();
        }
        sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    });
    ASSERT_EQ(Ardune_InitEx(host, kDefaultMessage, 0), 1);
    platform.join();
    sim.WaitForNotifications();
    EXPECT_EQ(DefaultMessages(), 1u) << "the report came while the controller was being made";
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(Level(), 20);
}

TEST_F(DeviceChanges, InitExAfterInitNeverPostsTheDefaultDeviceMessage) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_InitEx(host, kDefaultMessage, 0), 1);
    SwitchEveryRoleTo(L"render-2");
    EXPECT_TRUE(sim.AllMessages().empty());
}

// Nobody is told of the switch in these cases, so the library completes it itself: the volume
// exports reach the new default, registered windows hear it and not the old one, and a completion
// called anyway changes nothing.
TEST_F(DeviceChanges, AHostThatIsNeverToldFollowsTheSwitchByItself) {
    struct Case {
        const char* what;
        std::function<int()> initialise;
    };
    const Case cases[] = {
        {"Ardune_Init", [] { return Ardune_Init(); }},
        {"a default-device message of 0", [this] { return Ardune_InitEx(host, 0, 0); }},
        {"no hand-off event",
         [this] {
             sim.Fail("CreateEventW", E_FAIL);
             return Ardune_InitEx(host, kDefaultMessage, 0);
         }},
        // Neither is a window of the host's: a null window would post into the queue of the
        // platform's thread, the broadcast handle to every top-level window of the session.
        {"a null window", [] { return Ardune_InitEx(nullptr, kDefaultMessage, 0); }},
        {"the broadcast handle",
         [] {
             const HWND broadcast = reinterpret_cast<HWND>(static_cast<WPARAM>(0xFFFF));
             return Ardune_InitEx(broadcast, kDefaultMessage, 0);
         }},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_EQ(c.initialise(), 1) << c.what;
        ASSERT_EQ(Ardune_Register(volume, kVolumeMessage), 1);
        sim.SwitchDefault(eRender, eMultimedia, L"render-2");
        sim.WaitForNotifications();
        EXPECT_TRUE(sim.Messages(host).empty()) << c.what;
        EXPECT_EQ(sim.CallCount("PostMessageW"), 0) << c.what << ": posted the message anywhere";
        EXPECT_EQ(Level(), 20) << c.what;
        EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 1) << c.what;

        const auto activations = sim.CallCount("Activate");
        EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 0) << c.what;
        EXPECT_EQ(sim.CallCount("Activate"), activations) << c.what << ": changed something";
        EXPECT_EQ(sim.CallCount("WaitForSingleObject"), 0) << c.what;

        sim.ChangeVolume(L"render-1", 0.6f, FALSE);
        sim.ChangeVolume(L"render-2", 0.7f, FALSE);
        EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{70})) << c.what;
        Ardune_DeInit();
        sim.WaitForNotifications();
        ExpectEverythingGivenBack();
    }
}

// A host whose window was destroyed would never answer: the post fails, and the library takes the
// new device itself rather than leave the volume calls waiting for a completion that never comes.
// A completion that still comes takes the change over as usual.
TEST_F(DeviceChanges, AHostWhoseWindowIsGoneIsNotWaitedFor) {
    InitialiseWithTarget();
    sim.DestroyWindow(host);
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), 20);
    sim.ChangeVolume(L"render-2", 0.7f, FALSE);
    EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{70}));
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(Level(), 70);
}

// While a rebuild takes the device again, the volume calls say so, whatever came before: neither a
// hand-off that is long over nor a device that is missing.
TEST_F(DeviceChanges, VolumeCallsDuringARebuildSayThatItIsRunning) {
    for (const bool afterAHandOff : {false, true}) {
        SetUp();
        InitialiseWithTarget();
        if (afterAHandOff) {
            SwitchEveryRoleTo(L"render-2");
            ASSERT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
        }
        sim.HoldCalls("GetDefaultAudioEndpoint");
        sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
        ASSERT_TRUE(sim.WaitUntilHeld("GetDefaultAudioEndpoint"));
        EXPECT_EQ(Level(), -1);
        EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_REBUILDING)
            << "after a hand-off: " << afterAHandOff;
        sim.ReleaseHeldCalls();
        sim.WaitForNotifications();
        EXPECT_EQ(Level(), afterAHandOff ? 20 : 10);
        Ardune_DeInit();
        sim.WaitForNotifications();
        ExpectEverythingGivenBack();
    }
}

TEST_F(DeviceChanges, OtherRolesAndFlowsOnlySignalTheHandOff) {
    struct Case {
        EDataFlow flow;
        ERole role;
    };
    const Case cases[] = {{eRender, eConsole},
                          {eRender, eCommunications},
                          {eCapture, eConsole},
                          {eCapture, eMultimedia},
                          {eCapture, eCommunications}};
    InitialiseWithTarget();
    for (const Case& c : cases) {
        sim.ReportDefaultChanged(c.flow, c.role, L"render-2");
        sim.WaitForNotifications();
        EXPECT_EQ(DefaultMessages(), 0u) << c.flow << "/" << c.role;
        EXPECT_EQ(Level(), 10) << "device and readiness unchanged";
        // The event was left signalled: the completion returns at once and activates the same
        // device again.
        const auto activationsBefore = sim.CallCount("Activate");
        EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
        EXPECT_EQ(sim.CallCount("Activate"), activationsBefore + 1);
        EXPECT_EQ(Level(), 10);
    }
    EXPECT_EQ(sim.CallCount("GetDevice"), 0);
}

TEST_F(DeviceChanges, AReportWithoutADeviceLeavesTheControllerWithoutVolumeControl) {
    InitialiseWithTarget();
    sim.ReportDefaultChanged(eRender, eMultimedia, nullptr);
    sim.WaitForNotifications();
    EXPECT_EQ(DefaultMessages(), 1u);
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(Level(), -1);
    EXPECT_EQ(Ardune_SetMute(TRUE), 0);
    EXPECT_EQ(Ardune_Register(volume, kVolumeMessage), 1);
}

TEST_F(DeviceChanges, AReportNamingTheHeldDeviceIsHandledLikeAnyOther) {
    InitialiseWithTarget();
    sim.ReportDefaultChanged(eRender, eMultimedia, L"render-1");
    sim.WaitForNotifications();
    EXPECT_EQ(DefaultMessages(), 1u);
    EXPECT_EQ(sim.CallCount("GetDevice"), 1);
    EXPECT_EQ(Level(), -1);
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(Level(), 10);
}

TEST_F(DeviceChanges, EachHalfAndTheRebuildMakeTheirCallsInOrder) {
    using Calls = std::vector<std::string>;
    InitialiseWithTarget();
    sim.ClearCallLog();
    sim.ReportDefaultChanged(eRender, eMultimedia, L"render-2");
    sim.WaitForNotifications();
    sim.WaitForThreadPool();
    // The old device is not given back on the platform's thread, but by the release work on the
    // pool's, once the report that replaced it has returned.
    EXPECT_EQ(sim.CallLog(), (Calls{"ResetEvent", "IMMDeviceEnumerator::AddRef", "GetDevice",
                                    "IMMDeviceEnumerator::Release", "TrySubmitThreadpoolCallback",
                                    "PostMessageW", "SetEvent", "IMMDevice::Release"}))
        << "the message goes out after the device is taken and before the event is signalled";

    // The new control is in place, with the callback registered, before the old one lets it go,
    // so that no change is missed; what was replaced goes on the pool's thread afterwards.
    sim.ClearCallLog();
    ASSERT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    sim.WaitForThreadPool();
    EXPECT_EQ(sim.CallLog(), (Calls{"WaitForSingleObject", "IMMDevice::AddRef", "IMMDevice::AddRef",
                                    "Activate", "IMMDevice::Release", "RegisterControlChangeNotify",
                                    "UnregisterControlChangeNotify", "TrySubmitThreadpoolCallback",
                                    "IMMDevice::Release", "IAudioEndpointVolume::Release"}));
    EXPECT_EQ(sim.LastWaitTimeout(), 3000u);

    sim.ClearCallLog();
    sim.ReportDeviceState(L"render-2", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    sim.WaitForThreadPool();
    EXPECT_EQ(sim.CallLog(), (Calls{
                                 "CoInitialize",
                                 // the default device and a control on it, with the fresh callback
                                 "IMMDeviceEnumerator::AddRef",
                                 "GetDefaultAudioEndpoint",
                                 "IMMDeviceEnumerator::Release",
                                 "IMMDevice::AddRef",
                                 "Activate",
                                 "IMMDevice::Release",
                                 "RegisterControlChangeNotify",
                                 // in place; then the old callback leaves the old control, which
                                 // goes with the old device by the release work, once the
                                 // rebuild has returned
                                 "UnregisterControlChangeNotify",
                                 "TrySubmitThreadpoolCallback",
                                 "CoUninitialize",
                                 "IMMDevice::Release",
                                 "IAudioEndpointVolume::Release",
                             }));
    sim.ClearCallLog();
    sim.ReportDefaultChanged(eRender, eConsole, L"render-1");
    sim.WaitForNotifications();
    EXPECT_EQ(sim.CallLog(), (Calls{"ResetEvent", "SetEvent"}));
}

TEST_F(DeviceChanges, OnlyActiveAndNotPresentRebuildTheRenderSide) {
    InitialiseWithTarget();
    for (const DeviceStateCase& c : DeviceStateCases()) {
        const auto lookupsBefore = sim.CallCount("GetDefaultAudioEndpoint");
        sim.ReportDeviceState(c.device, c.state);
        sim.WaitForNotifications();
        EXPECT_EQ(sim.CallCount("GetDefaultAudioEndpoint"), lookupsBefore + (c.rebuilds ? 1 : 0))
            << c.state;
        EXPECT_EQ(Level(), 10) << c.state;
    }
    sim.ChangeVolume(L"render-1", 0.6f, FALSE);
    EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{60})) << "the registration was kept";
}

TEST_F(DeviceChanges, ARebuildKeepsEveryRegistrationInOrderWithDuplicates) {
    InitialiseWithTarget();
    const HWND other = sim.CreateWindow();
    ASSERT_EQ(Ardune_Register(other, kVolumeMessage), 1);
    ASSERT_EQ(Ardune_Register(volume, kVolumeMessage), 1);
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();

    sim.ChangeVolume(L"render-1", 0.5f, FALSE);
    sim.WaitForNotifications();
    std::vector<HWND> recipients;
    for (const sim::PostedMessage& m : sim.AllMessages()) {
        recipients.push_back(m.window);
    }
    EXPECT_EQ(recipients, (std::vector<HWND>{volume, other, volume}));
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 1) << "the old callback was unregistered";
}

TEST_F(DeviceChanges, ARebuildWithoutADefaultDeviceLeavesTheHostUndisturbed) {
    InitialiseWithTarget();
    sim.SetDefault(eRender, eMultimedia, L"");
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_NOTPRESENT);
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), -1);
    EXPECT_EQ(Ardune_Register(volume, kVolumeMessage), 1);

    sim.SetDefault(eRender, eMultimedia, L"render-2");
    sim.ReportDeviceState(L"render-2", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), 20);
    sim.ChangeVolume(L"render-2", 0.3f, FALSE);
    EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{30, 30}));
}

TEST_F(DeviceChanges, ARebuildWhoseControlCannotBeActivatedLeavesItNotReady) {
    InitialiseWithTarget();
    sim.Fail("Activate", AUDCLNT_E_DEVICE_INVALIDATED, 0, 1);
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), -1);
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), 10);
}

TEST_F(DeviceChanges, ARebuildBetweenTheTwoHalvesLeavesTheControllerOnTheCurrentDefault) {
    InitialiseWithTarget();
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    sim.ReportDeviceState(L"render-2", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), 20);
    const auto activationsBefore = sim.CallCount("Activate");
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(sim.CallCount("Activate"), activationsBefore + 1);
    EXPECT_EQ(Level(), 20);
}

TEST_F(DeviceChanges, ARebuildWithoutMemoryForTheFreshCallbackKeepsTheRegistrations) {
    InitialiseWithTarget();
    sim.FailAllocations(0, 1);
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), -1) << "device and volume control given back";
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 0);
    EXPECT_EQ(Ardune_Register(host, kVolumeMessage), 1) << "the old callback is still held";

    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), 10);
    sim.ChangeVolume(L"render-1", 0.7f, FALSE);
    EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{70}));
    EXPECT_EQ(VolumeLevels(host), (std::vector<WORD>{70}));
}

TEST_F(DeviceChanges, AFreshCallbackThatCannotBeRegisteredLeavesTheControllerReadyButSilent) {
    InitialiseWithTarget();
    // The rebuild registers the fresh callback with the new control, once.
    sim.Fail("RegisterControlChangeNotify", E_FAIL, 0, 1);
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(Level(), 10);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 0);
    sim.ChangeVolume(L"render-1", 0.6f, FALSE);
    EXPECT_TRUE(VolumeLevels(volume).empty());
    const auto unregistrationsBefore = sim.CallCount("UnregisterControlChangeNotify");
    Ardune_DeInit();
    EXPECT_EQ(sim.CallCount("UnregisterControlChangeNotify"), unregistrationsBefore);
}

TEST_F(DeviceChanges, AnUnregisterDuringARebuildIsNotUndoneByTheOldCallback) {
    InitialiseWithTarget();
    sim.SetDelivery(sim::Delivery::Inline);
    // The rebuild unregisters the old callback from the old control once the fresh one is in
    // place.
    sim.SetCallDelay("UnregisterControlChangeNotify", std::chrono::milliseconds(200));
    std::thread platform([this] { sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE); });
    while (sim.CallCount("UnregisterControlChangeNotify") < 1) {
        std::this_thread::yield();
    }
    // The fresh callback is in place; the old one is still registered.
    EXPECT_EQ(Ardune_Unregister(volume, kVolumeMessage), 1);
    sim.ChangeVolume(L"render-1", 0.6f, FALSE);
    platform.join();
    sim.ChangeVolume(L"render-1", 0.7f, FALSE);
    EXPECT_TRUE(VolumeLevels(volume).empty()) << "posted to a window after it unregistered";
}

TEST_F(DeviceChanges, RebuildsBalanceComOnThePlatformsThread) {
    InitialiseWithTarget();
    for (int i = 0; i < 3; ++i) {
        sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    }
    sim.SetDefault(eRender, eMultimedia, L"");
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_NOTPRESENT);  // raises inside the rebuild
    sim.WaitForNotifications();
    EXPECT_EQ(sim.CallCount("CoInitialize"), 1 + 4);
    EXPECT_EQ(sim.CallCount("CoUninitialize"), 4) << "one for each rebuild, the raising one too";
    EXPECT_EQ(sim.ComInitialisationsOn(std::this_thread::get_id()), 1) << "the library's own";
}

TEST_F(DeviceChanges, TeardownWaitsForAReportThatIsRunning) {
    InitialiseWithTarget();
    sim.SetCallDelay("GetDevice", std::chrono::milliseconds(200));
    sim.ReportDefaultChanged(eRender, eMultimedia, L"render-2");
    while (sim.CallCount("GetDevice") == 0) {
        std::this_thread::yield();
    }
    Ardune_DeInit();
    // The report finished inside the controller before it was destroyed, and nothing of the
    // controller was used afterwards.
    EXPECT_EQ(DefaultMessages(), 1u);
    sim.WaitForNotifications();
    ExpectEverythingGivenBack();
}

TEST_F(DeviceChanges, TeardownWaitsForARunningReportEvenWhenUnregisteringDoesNot) {
    InitialiseWithTarget();
    sim.SetUnregisterWaits(false);
    sim.SetCallDelay("GetDevice", std::chrono::milliseconds(200));
    sim.ReportDefaultChanged(eRender, eMultimedia, L"render-2");
    while (sim.CallCount("GetDevice") == 0) {
        std::this_thread::yield();
    }
    Ardune_DeInit();
    EXPECT_EQ(DefaultMessages(), 1u) << "the report ran to its end before the controller went";
    sim.WaitForNotifications();
    ExpectEverythingGivenBack();
}

TEST_F(DeviceChanges, ReportsAfterTeardownReachNothing) {
    InitialiseWithTarget();
    Ardune_DeInit();
    sim.ReportDefaultChanged(eRender, eMultimedia, L"render-2");
    sim.ReportDeviceState(L"render-2", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_EQ(sim.CallCount("GetDevice"), 0);
    EXPECT_TRUE(sim.AllMessages().empty());
}

TEST_F(DeviceChanges, InlineReportsOnHostThreadsKeepEachStepWhole) {
    InitialiseWithTarget();
    sim.SetDelivery(sim::Delivery::Inline);
    std::atomic<int> running{4};
    std::vector<std::thread> platform;
    for (int t = 0; t < 4; ++t) {
        platform.emplace_back([this, t, &running] {
            for (int i = 0; i < 50; ++i) {
                const wchar_t* id = (i + t) % 2 == 0 ? L"render-1" : L"render-2";
                sim.ReportDefaultChanged(eRender, eMultimedia, id);
                if (i % 10 == 0) {
                    sim.ReportDeviceState(id, DEVICE_STATE_ACTIVE);
                }
            }
            running.fetch_sub(1);
        });
    }
    while (running.load() > 0) {
        Ardune_OnDefaultDeviceChanged();
        Level();
    }
    for (std::thread& t : platform) {
        t.join();
    }
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    EXPECT_EQ(Level(), 10);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 1);
}

// The controller on its own, made without the module.
// The platform's thread never waits for a host: not for a completion that is inside a slow
// platform call, whatever the report is for.
TEST_F(DeviceChanges, AReportReturnsWhileAHostsCompletionIsInsideThePlatform) {
    InitialiseWithTarget();
    SwitchEveryRoleTo(L"render-2");
    sim.HoldCalls("Activate");
    std::thread completion([] { EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1); });
    ASSERT_TRUE(sim.WaitUntilHeld("Activate"));
    sim.ReportDefaultChanged(eCapture, eConsole, L"capture-1");
    sim.ReportDefaultChanged(eRender, eCommunications, L"render-2");
    sim.ChangeVolume(L"render-1", 0.3f, FALSE);
    EXPECT_TRUE(sim.WaitForNotificationsFor(std::chrono::seconds(5)))
        << "a report waited for the host's completion";
    sim.ReleaseHeldCalls();
    completion.join();
    EXPECT_EQ(Level(), 20);
}

// What the reports and rebuilds replace is never given back on the platform's thread (the
// simulation flags that as a violation), and needs no host call to go: the release work gives it
// back on a thread of the pool.
TEST_F(DeviceChanges, WhatTheReportsReplaceIsGivenBackWithoutAnyHostCall) {
    sim.AddDevice(L"render-3", eRender);
    sim.SetEndpoint(L"render-3", 0.30f, FALSE);
    InitialiseWithTarget();
    // More switches, each leaving a device behind, than the queue holds without memory of its own.
    for (int i = 0; i < 20; ++i) {
        sim.SwitchDefault(eRender, eMultimedia, i % 2 == 0 ? L"render-2" : L"render-3");
    }
    sim.ReportDeviceState(L"render-3", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    sim.WaitForThreadPool();
    EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
    EXPECT_EQ(sim.OutstandingReferences(), 3) << "the enumerator, the device and its control";
    EXPECT_EQ(Level(), 30) << "render-3, as the rebuild found it";
}

// A volume change made while a rebuild puts its fresh callback in place still reaches every
// registered window: the old callback speaks for the same list until it is unregistered.
TEST_F(DeviceChanges, AVolumeChangeDuringARebuildReachesEveryRegisteredWindow) {
    InitialiseWithTarget();
    const HWND other = sim.CreateWindow();
    ASSERT_EQ(Ardune_Register(other, kVolumeMessage), 1);
    sim.HoldCalls("RegisterControlChangeNotify");
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    ASSERT_TRUE(sim.WaitUntilHeld("RegisterControlChangeNotify"));
    sim.SetDelivery(sim::Delivery::Inline);
    sim.ChangeVolume(L"render-1", 0.6f, FALSE);
    sim.ReleaseHeldCalls();
    sim.SetDelivery(sim::Delivery::OwnThread);
    EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{60}));
    EXPECT_EQ(VolumeLevels(other), (std::vector<WORD>{60}));
    sim.ChangeVolume(L"render-1", 0.7f, FALSE);
    EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{70})) << "and once the rebuild is done";
}

// A host that answers every default-device message, as it should, is never held up by the
// messages whose change an earlier completion already took over.
TEST_F(DeviceChanges, CompletionsWithNothingLeftToTakeOverAnswerAtOnce) {
    sim.AddDevice(L"render-3", eRender);
    sim.SetEndpoint(L"render-3", 0.30f, FALSE);
    InitialiseWithTarget();
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 0) << "a stray completion";
    EXPECT_EQ(sim.CallCount("WaitForSingleObject"), 0);

    SwitchEveryRoleTo(L"render-2");
    SwitchEveryRoleTo(L"render-3");
    SwitchEveryRoleTo(L"render-2");
    SwitchEveryRoleTo(L"render-3");
    ASSERT_EQ(DefaultMessages(), 4u);
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    for (int answered = 1; answered < 4; ++answered) {
        EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 0);
    }
    EXPECT_EQ(sim.CallCount("WaitForSingleObject"), 1);
    EXPECT_EQ(sim.TimedOutWaits(), 0);
    EXPECT_EQ(Level(), 30);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 1);
    sim.ChangeVolume(L"render-1", 0.6f, FALSE);
    sim.ChangeVolume(L"render-2", 0.7f, FALSE);
    sim.ChangeVolume(L"render-3", 0.8f, FALSE);
    EXPECT_EQ(VolumeLevels(volume), (std::vector<WORD>{80}));
}

// The teardown wakes a completion that is waiting for a hand-off, and each woken completion wakes
// the next, so that none waits out its time.
TEST_F(DeviceChanges, TheTeardownWakesEveryWaitingCompletion) {
    InitialiseWithTarget();
    sim.Fail("SetEvent", E_FAIL, 0, 1);  // a report that never signals the hand-off
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    sim.WaitForNotifications();
    std::vector<std::thread> completions;
    std::atomic<int> answers{0};
    for (int i = 0; i < 3; ++i) {
        completions.emplace_back([&] { answers.fetch_add(Ardune_OnDefaultDeviceChanged()); });
    }
    while (sim.CallCount("WaitForSingleObject") < 3) {
        std::this_thread::yield();
    }
    Ardune_DeInit();
    for (std::thread& t : completions) {
        t.join();
    }
    EXPECT_EQ(answers.load(), 0);
    EXPECT_EQ(sim.TimedOutWaits(), 0) << "a completion waited out its time";
}

// The teardown does not return while a platform call is still running in a callback object, even
// where unregistering does not wait for it.
TEST_F(DeviceChanges, TheTeardownWaitsForACallStillRunningInACallback) {
    InitialiseWithTarget();
    sim.SetUnregisterWaits(false);
    sim.HoldCalls("PostMessageW");
    sim.ChangeVolume(L"render-1", 0.3f, FALSE);
    ASSERT_TRUE(sim.WaitUntilHeld("PostMessageW"));
    std::atomic<bool> returned{false};
    std::atomic<bool> returnedWhileHeld{false};
    // However long it is given, the teardown stays until the post has been made.
    std::thread platform([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < until && !returned.load()) {
            std::this_thread::yield();
        }
        returnedWhileHeld.store(returned.load());
        sim.ReleaseHeldCalls();
    });
    Ardune_DeInit();
    returned.store(true);
    platform.join();
    EXPECT_FALSE(returnedWhileHeld.load());
    EXPECT_EQ(sim.TakeMessages(volume).size(), 1u);
}

class Controller : public SimulatedPlatformTest {};

TEST_F(Controller, ASecondNotificationTargetKeepsTheOneEvent) {
    sim.AddDefaultRenderDevice();
    VolumeControl controller;
    const NotifyTarget target{sim.CreateWindow(), kDefaultMessage, 0};
    EXPECT_EQ(controller.SetNotifyTarget(&target), 1);
    EXPECT_EQ(controller.SetNotifyTarget(&target), 1);
    EXPECT_EQ(sim.OpenEvents(), 1);
}

// A report that began before a second target was kept still signals the event it found: the
// event lives as long as the controller, so no report ever signals one that was closed under it.
TEST_F(Controller, ASecondTargetDuringAReportLeavesItsEventOpen) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"render-2", eRender);
    const NotifyTarget first{sim.CreateWindow(), kDefaultMessage, 0};
    VolumeControl controller(&first);
    sim.HoldCalls("GetDevice");
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    ASSERT_TRUE(sim.WaitUntilHeld("GetDevice"));
    const NotifyTarget second{sim.CreateWindow(), kDefaultMessage, 0};
    EXPECT_EQ(controller.SetNotifyTarget(&second), 1);
    sim.ReleaseHeldCalls();
    sim.WaitForNotifications();
    EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
    EXPECT_EQ(sim.TakeMessages(first.targetWindow).size(), 1u) << "the report's own target";
    EXPECT_EQ(controller.CompleteDefaultDeviceChange(), 1);
    EXPECT_EQ(sim.OpenEvents(), 1);
}

TEST_F(Controller, RebuildRecordsNameTheObjectThatCouldNotBeHad) {
    struct Case {
        const char* failingCall;
        const char* objectName;
    };
    for (const Case& c :
         {Case{"GetDefaultAudioEndpoint", "IMMDevice"}, Case{"Activate", "IAudioEndpointVolume"}}) {
        sim.Reset();
        sim.AddDefaultRenderDevice();
        VolumeControl controller;
        ASSERT_EQ(controller.IsReady(), 1);
        sim.Fail(c.failingCall, E_FAIL);
        try {
            controller.Reinitialize();
            ADD_FAILURE() << c.failingCall << ": nothing raised";
        } catch (const create_object_failed<unsigned long>& record) {
            EXPECT_EQ(record.ObjectName(), c.objectName);
            EXPECT_STREQ(record.what(), "Create object failed");
            EXPECT_EQ(record.Code(), 5ul);
            EXPECT_THAT(record.Location(),
                        ::testing::MatchesRegex("File: .*VolumeControl\\.cpp, Line: [1-9][0-9]*"));
        }
        EXPECT_EQ(controller.IsReady(), 0) << c.failingCall;
        // What the rebuild gave up goes back by the release work, on a thread of the pool.
        sim.WaitForThreadPool();
        EXPECT_EQ(sim.OutstandingReferences(), 1) << "only the enumerator is still held";
        EXPECT_EQ(sim.ComInitialisationsOn(std::this_thread::get_id()), 0);
    }
}

TEST_F(Controller, ATargetGivenAfterConstructionIsUsedLikeOneGivenWithIt) {
    sim.AddDefaultRenderDevice();
    sim.AddDevice(L"render-2", eRender);
    const HWND window = sim.CreateWindow();
    VolumeControl controller;
    EXPECT_EQ(sim.OpenEvents(), 0);
    const NotifyTarget target{window, kDefaultMessage, 0};
    EXPECT_EQ(controller.SetNotifyTarget(&target), 1);
    EXPECT_EQ(sim.OpenEvents(), 1);
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    sim.WaitForNotifications();
    EXPECT_EQ(sim.TakeMessages(window).size(), 1u);
    EXPECT_EQ(controller.CompleteDefaultDeviceChange(), 1);
    EXPECT_EQ(controller.IsReady(), 1);
}

TEST_F(Controller, AnEnumeratorThatCannotBeMadeIsNamedToo) {
    sim.Fail("CoCreateInstance", REGDB_E_CLASSNOTREG);
    try {
        VolumeControl controller;
        ADD_FAILURE() << "nothing raised";
    } catch (const create_object_failed<unsigned long>& record) {
        EXPECT_EQ(record.ObjectName(), "IMMDeviceEnumerator");
        EXPECT_THAT(record.Location(),
                    ::testing::MatchesRegex("File: .*VolumeControl\\.cpp, Line: [1-9][0-9]*"));
    }
}

}  // namespace
}  // namespace ardune::testing
