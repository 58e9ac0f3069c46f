// The controller's construction and teardown: the platform calls in their order, each call on the
// enumerator and the device inside its own AddRef and Release, and what a failure at each step
// leaves behind.
#include <string>
#include <vector>

#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

using Calls = std::vector<std::string>;

// The calls of an initialisation that finds a default device. CoCreateInstance,
// GetDefaultAudioEndpoint and Activate each hand over a reference without an AddRef in the log;
// the AddRef and Release pairs only bracket a call and cancel out.
const Calls kConstructionCalls = {
    "CoInitialize",
    "CoCreateInstance",
    "IMMDeviceEnumerator::AddRef",
    "RegisterEndpointNotificationCallback",
    "IMMDeviceEnumerator::Release",
    "IMMDeviceEnumerator::AddRef",
    "GetDefaultAudioEndpoint",
    "IMMDeviceEnumerator::Release",
    "IMMDevice::AddRef",
    "Activate",
    "IMMDevice::Release",
    "RegisterControlChangeNotify",
};

// The objects go back in the reverse order of their making, and CoUninitialize comes last because
// COM must stay up until the final Release. Of the two enumerator Releases, the first closes the
// bracket and the second gives up the controller's own reference.
const Calls kTeardownCalls = {
    "IMMDeviceEnumerator::AddRef",   "UnregisterEndpointNotificationCallback",
    "IMMDeviceEnumerator::Release",  "UnregisterControlChangeNotify",
    "IAudioEndpointVolume::Release", "IMMDevice::Release",
    "IMMDeviceEnumerator::Release",  "CoUninitialize",
};

class Construction : public SimulatedPlatformTest {
  protected:
    // Clears the log first, so the answer holds the teardown's calls alone. A test that also
    // checks the construction must read the log before calling this.
    Calls TeardownLog() {
        sim.ClearCallLog();
        Ardune_DeInit();
        return sim.CallLog();
    }
};

TEST_F(Construction, TakesEachObjectInOrderInsideBrackets) {
    InitialiseWithDevice();
    EXPECT_EQ(sim.CallLog(), kConstructionCalls);
    EXPECT_EQ(sim.RegisteredNotificationClients(), 1);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 1);
    EXPECT_EQ(sim.OutstandingReferences(), 3) << "enumerator, device and volume control";
}

TEST_F(Construction, TeardownUnregistersBothCallbacksBeforeGivingBackTheObjects) {
    InitialiseWithDevice();
    // A callback still registered while the objects go back could be called in the middle of the
    // teardown, so both Unregister calls must stand before the Releases of what the controller
    // holds.
    EXPECT_EQ(TeardownLog(), kTeardownCalls);
    EXPECT_EQ(sim.RegisteredNotificationClients(), 0);
    EXPECT_EQ(sim.RegisteredVolumeCallbacks(), 0);
}

TEST_F(Construction, WithATargetTheEventIsMadeAfterTheControllerAndClosedWithIt) {
    sim.AddDefaultRenderDevice();
    ASSERT_EQ(Ardune_InitEx(sim.CreateWindow(), 0x8001, 0), 1);
    Calls expected = kConstructionCalls;
    expected.push_back("CreateEventW");
    EXPECT_EQ(sim.CallLog(), expected);
    EXPECT_EQ(sim.OpenEvents(), 1);

    // The teardown first wakes any completion waiting for a hand-off, and closes the event only
    // once every platform object has gone.
    Calls expectedTeardown = kTeardownCalls;
    // The place before the last entry is just ahead of CoUninitialize. With SetEvent put in front,
    // the 8 calls become 10.
    expectedTeardown.insert(expectedTeardown.end() - 1, "CloseHandle");
    expectedTeardown.insert(expectedTeardown.begin(), "SetEvent");
    EXPECT_EQ(TeardownLog(), expectedTeardown);
}

TEST_F(Construction, AMessageOfZeroStillMakesTheEvent) {
    sim.AddDefaultRenderDevice();
    // The window alone decides that there is a target; the message value plays no part in whether
    // the event is made.
    ASSERT_EQ(Ardune_InitEx(sim.CreateWindow(), 0, 0), 1);
    EXPECT_EQ(sim.OpenEvents(), 1);
}

TEST_F(Construction, AnEventThatCannotBeMadeDoesNotFailTheInitialisation) {
    sim.AddDefaultRenderDevice();
    sim.Fail("CreateEventW", E_FAIL);
    // The controller is complete before the event is tried, so the failure costs only what needs
    // the event: Ardune_OnDefaultDeviceChanged then answers 0.
    ASSERT_EQ(Ardune_InitEx(sim.CreateWindow(), 0x8001, 0), 1);
    EXPECT_EQ(sim.OpenEvents(), 0);
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 0);
    EXPECT_EQ(sim.CallCount("CloseHandle"), 0);
}

TEST_F(Construction, WithoutADefaultDeviceOnlyTheEnumeratorAndCallbacksAreHeld) {
    // The device exists but is nobody's default, so the search for a default endpoint comes back
    // empty and the steps from Activate on are left out.
    sim.AddDevice(L"render-1", eRender);
    ASSERT_EQ(Ardune_InitEx(sim.CreateWindow(), 0x8001, 0), 1);
    EXPECT_EQ(sim.OutstandingReferences(), 1);
    EXPECT_EQ(sim.CallCount("Activate"), 0);
    // With no device and no volume control held, the teardown has no UnregisterControlChangeNotify
    // and no Release for either; the rest keeps its order.
    EXPECT_EQ(TeardownLog(), (Calls{
                                 "SetEvent",
                                 "IMMDeviceEnumerator::AddRef",
                                 "UnregisterEndpointNotificationCallback",
                                 "IMMDeviceEnumerator::Release",
                                 "IMMDeviceEnumerator::Release",
                                 "CloseHandle",
                                 "CoUninitialize",
                             }));
}

TEST_F(Construction, AControlThatCannotBeActivatedGivesTheDeviceBackAtOnce) {
    sim.AddDefaultRenderDevice();
    sim.Fail("Activate", AUDCLNT_E_DEVICE_INVALIDATED);
    ASSERT_EQ(Ardune_Init(), 1);
    const Calls log = sim.CallLog();
    // Stops the test here on a shorter log, since end() - 2 below would then point before the
    // beginning.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(Calls(log.end() - 2, log.end()), (Calls{"IMMDevice::Release", "IMMDevice::Release"}))
        << "the bracket's Release, then the controller's own";
    // The device's count goes 1 from GetDefaultAudioEndpoint, 2 in the bracket, then 1 and 0,
    // which leaves the enumerator's reference.
    EXPECT_EQ(sim.OutstandingReferences(), 1);
}

TEST_F(Construction, AnEnumeratorThatCannotBeMadeLeavesNothingHeld) {
    sim.AddDefaultRenderDevice();
    sim.Fail("CoCreateInstance", REGDB_E_CLASSNOTREG);
    EXPECT_EQ(Ardune_Init(), 0);
    // The CoInitialize that succeeded is balanced within the failed initialisation itself, without
    // a call to Ardune_DeInit.
    EXPECT_EQ(sim.CallLog(), (Calls{"CoInitialize", "CoCreateInstance", "CoUninitialize"}));
    ExpectEverythingGivenBack();
}

TEST_F(Construction, AClientThatCannotBeRegisteredIsStillUnregisteredAndReleased) {
    sim.Fail("RegisterEndpointNotificationCallback", E_FAIL);
    InitialiseWithDevice();
    unsigned int level = 0;
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1);
    EXPECT_EQ(sim.CallCount("UnregisterEndpointNotificationCallback"), 0);
    Ardune_DeInit();
    // The teardown unregisters the client whether or not its registration succeeded, unlike the
    // volume callback, which is unregistered only after a successful registration.
    EXPECT_EQ(sim.CallCount("UnregisterEndpointNotificationCallback"), 1);
}

TEST_F(Construction, AClientThePlatformWouldNotUnregisterIsLeftAliveAndDetached) {
    sim.AddDevice(L"render-2", eRender);
    const HWND host = sim.CreateWindow();
    sim.AddDefaultRenderDevice();
    ASSERT_EQ(Ardune_InitEx(host, 0x8001, 0), 1);
    // Set after the initialisation, so the client is really registered and only the teardown meets
    // the failure.
    sim.Fail("UnregisterEndpointNotificationCallback", E_FAIL);
    Ardune_DeInit();
    EXPECT_EQ(sim.RegisteredNotificationClients(), 1);
    // The platform still calls the client it holds no reference on: it must still be there, and
    // reach nothing.
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    sim.ReportDeviceState(L"render-2", DEVICE_STATE_ACTIVE);
    sim.WaitForNotifications();
    EXPECT_TRUE(sim.AllMessages().empty());
    EXPECT_EQ(sim.CallCount("GetDevice"), 0);
    EXPECT_EQ(sim.LiveAllocations(), 1) << "the client, kept";
    EXPECT_EQ(sim.OutstandingReferences(), 0);
    sim.Reset();  // the platform keeps the client for the life of the process
}

TEST_F(Construction, AVolumeCallbackThatCannotBeRegisteredIsNotUnregistered) {
    // Must be set before the initialisation, as the registration is its last platform call here.
    sim.Fail("RegisterControlChangeNotify", E_FAIL);
    InitialiseWithDevice();
    unsigned int level = 0;
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1) << "the controller is ready all the same";
    Ardune_DeInit();
    EXPECT_EQ(sim.CallCount("UnregisterControlChangeNotify"), 0);
}

TEST_F(Construction, NoMemoryForACallbackObjectSkipsOnlyWhatNeedsIt) {
    struct Case {
        const char* what;
        // How many allocations succeed before the one that fails: 1 lets the controller through
        // and fails the client, 2 lets the client through as well and fails the volume callback.
        int allocationsBefore;  // the controller is the first allocation, the client the second
        const char* skippedCall;
    };
    for (const Case& c : {Case{"device client", 1, "RegisterEndpointNotificationCallback"},
                          Case{"volume callback", 2, "RegisterControlChangeNotify"}}) {
        // Starts each case with an empty log and no device, so the call counts below belong to
        // that case alone.
        sim.Reset();
        sim.AddDefaultRenderDevice();
        sim.FailAllocations(c.allocationsBefore, 1);
        ASSERT_EQ(Ardune_Init(), 1) << c.what;
        EXPECT_EQ(sim.CallCount(c.skippedCall), 0) << c.what;
        unsigned int level = 0;
        EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1) << c.what;
        Ardune_DeInit();
        ExpectEverythingGivenBack();
    }
}

}  // namespace
}  // namespace ardune::testing
