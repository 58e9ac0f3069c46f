// The library's references on its own module, as the simulation counts them: held from the
// initialisation while anything the platform may call lives, and given back only where no code of
// the library's is left to run (the simulation records a violation otherwise).
#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

class ModuleLifetime : public SimulatedPlatformTest {
  protected:
    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        if (sim.ModuleReferences() != 0) {
            GTEST_SKIP() << "an earlier test in this process left the module loaded for good";
        }
        sim.AddDefaultRenderDevice();
    }

    // After a late release, whatever the pool does with the module has been done.
    void ReleaseLate() {
        sim.ReleaseKeptVolumeCallbacks();
        sim.WaitForThreadPool();
    }
};

TEST_F(ModuleLifetime, IsHeldWhileInitialisedAndGivenBackByTheTeardown) {
    ASSERT_EQ(Ardune_Init(), 1);
    EXPECT_EQ(sim.ModuleReferences(), 1);
    Ardune_DeInit();
    EXPECT_EQ(sim.ModuleReferences(), 0);
}

TEST_F(ModuleLifetime, AFailedInitialisationHoldsNothing) {
    sim.Fail("CoCreateInstance", E_FAIL);
    EXPECT_EQ(Ardune_Init(), 0);
    EXPECT_EQ(sim.ModuleReferences(), 0);
}

TEST_F(ModuleLifetime, AVolumeCallbackGivenBackLateKeepsTheModuleUntilItsLastRelease) {
    ASSERT_EQ(Ardune_Init(), 1);
    sim.KeepUnregisteredVolumeCallbacks();
    Ardune_DeInit();
    EXPECT_EQ(sim.ModuleReferences(), 1) << "given back while the platform held a callback";
    ReleaseLate();
    EXPECT_EQ(sim.ModuleReferences(), 0) << "not given back after the last callback went";
}

TEST_F(ModuleLifetime, AnInitialisationBeforeTheLateReleaseKeepsItsOwnHold) {
    ASSERT_EQ(Ardune_Init(), 1);
    sim.KeepUnregisteredVolumeCallbacks();
    Ardune_DeInit();
    ASSERT_EQ(Ardune_Init(), 1);
    ReleaseLate();
    EXPECT_EQ(sim.ModuleReferences(), 1) << "the initialised library lost its hold";
    Ardune_DeInit();
    EXPECT_EQ(sim.ModuleReferences(), 0);
}

TEST_F(ModuleLifetime, WithoutPoolWorkForTheLateReleaseItStaysForGood) {
    ASSERT_EQ(Ardune_Init(), 1);
    sim.KeepUnregisteredVolumeCallbacks();
    Ardune_DeInit();
    sim.Fail("TrySubmitThreadpoolCallback", E_OUTOFMEMORY);
    ReleaseLate();
    EXPECT_EQ(sim.ModuleReferences(), 1);
    sim.ClearFaults();
    ASSERT_EQ(Ardune_Init(), 1);
    Ardune_DeInit();
    EXPECT_EQ(sim.ModuleReferences(), 1) << "a later teardown gave back what stays for good";
}

TEST_F(ModuleLifetime, ADeviceClientThePlatformKeptKeepsItForGood) {
    ASSERT_EQ(Ardune_Init(), 1);
    sim.Fail("UnregisterEndpointNotificationCallback", E_FAIL);
    Ardune_DeInit();
    EXPECT_EQ(sim.ModuleReferences(), 1);
    sim.Reset();  // the platform keeps the client for the life of the process
}

TEST_F(ModuleLifetime, ATeardownThatGaveUpOnAReportKeepsItForGood) {
    ASSERT_EQ(Ardune_Init(), 1);
    sim.HoldCalls("GetDevice");
    sim.ReportDefaultChanged(eRender, eMultimedia, L"render-1");
    ASSERT_TRUE(sim.WaitUntilHeld("GetDevice"));
    Ardune_DeInit();
    sim.ReleaseHeldCalls();
    sim.WaitForNotifications();
    sim.WaitForThreadPool();
    EXPECT_EQ(sim.ModuleReferences(), 1);
    sim.Reset();  // what the teardown left alive stays so for the life of the process
}

}  // namespace
}  // namespace ardune::testing
