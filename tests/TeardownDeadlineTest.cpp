// A teardown that a call in flight outlasts: the call may need what the teardown's caller holds
// (the loader's lock, inside a DllMain), so the teardown waits for it only until its deadline and
// then returns, leaving the call everything it may still reach, and nothing that reaches a host.
#include <chrono>
#include <thread>

#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

constexpr UINT kVolumeMessage = 0x8101;

class TeardownDeadline : public SimulatedPlatformTest {
  protected:
    HWND listener = nullptr;

    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        listener = sim.CreateWindow();
        sim.AddDevice(L"render-1", eRender);
        sim.AddDevice(L"render-2", eRender);
        sim.SetDefaultForAllRoles(eRender, L"render-1");
        sim.SetEndpoint(L"render-1", 0.10f, FALSE);
        sim.SetEndpoint(L"render-2", 0.20f, FALSE);
    }

    // What a teardown left alive stays alive, holding its references: only what the platform
    // forbids, a call on what was given back among it, is checked.
    void TearDown() override {
        sim.ReleaseHeldCalls();
        sim.WaitForNotifications();
        sim.WaitForThreadPool();
        Ardune_DeInit();
        sim.WaitForNotifications();
        EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
    }

    void InitialiseAndRegister() {
        ASSERT_EQ(Ardune_Init(), 1);
        ASSERT_EQ(Ardune_Register(listener, kVolumeMessage), 1);
    }

    // Tears down while `call` is held inside the library, then lets it go on and waits for it:
    // false when the teardown did not return before the call was let go.
    bool TearDownWhileHeld(const char* call) {
        EXPECT_TRUE(sim.WaitUntilHeld(call)) << call << " never reached its hold";
        Ardune_DeInit();
        const bool returnedFirst = sim.WaitUntilHeld(call, std::chrono::milliseconds(0));
        sim.ReleaseHeldCalls();
        sim.WaitForNotifications();
        sim.WaitForThreadPool();
        return returnedFirst;
    }

    // Volume changes on both devices after the teardown.
    std::size_t PostsAfterVolumeChanges() {
        sim.TakeMessages(listener);
        sim.ChangeVolume(L"render-1", 0.30f, TRUE);
        sim.ChangeVolume(L"render-2", 0.40f, TRUE);
        sim.WaitForNotifications();
        return sim.Messages(listener).size();
    }

    void ExpectWorkingAgain() {
        ASSERT_EQ(Ardune_Init(), 1) << "initialised again after the teardown gave up";
        unsigned int level = 0;
        EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1);
    }
};

TEST_F(TeardownDeadline, AReportStillRunningIsLeftItsControllerAndReachesNoHost) {
    InitialiseAndRegister();
    sim.HoldCalls("GetDevice");
    sim.ReportDefaultChanged(eRender, eMultimedia, L"render-2");
    EXPECT_TRUE(TearDownWhileHeld("GetDevice")) << "the teardown waited for the report";
    EXPECT_EQ(PostsAfterVolumeChanges(), 0u) << "posted after the teardown";
    ExpectWorkingAgain();
}

// The rebuild registers a fresh callback on the new control, which would point at the
// registrations if it were put in place.
TEST_F(TeardownDeadline, ARebuildStillRunningPutsNoFreshCallbackInPlace) {
    InitialiseAndRegister();
    sim.HoldCalls("Activate");
    sim.ReportDeviceState(L"render-1", DEVICE_STATE_ACTIVE);
    EXPECT_TRUE(TearDownWhileHeld("Activate")) << "the teardown waited for the rebuild";
    EXPECT_EQ(PostsAfterVolumeChanges(), 0u) << "posted after the teardown";
    ExpectWorkingAgain();
}

TEST_F(TeardownDeadline, AHostCallStillRunningIsLeftItsControllerAndAnswers) {
    InitialiseAndRegister();
    sim.HoldCalls("GetMasterVolumeLevelScalar");
    int answer = -1;
    unsigned int level = 0;
    std::thread host([&] { answer = Ardune_GetVolumeLevel(&level); });
    const bool returnedFirst = TearDownWhileHeld("GetMasterVolumeLevelScalar");
    host.join();
    EXPECT_TRUE(returnedFirst) << "the teardown waited for the host call";
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(level, 10u);
    EXPECT_EQ(PostsAfterVolumeChanges(), 0u) << "posted after the teardown";
    ExpectWorkingAgain();
}

}  // namespace
}  // namespace ardune::testing
