// The six volume and mute exports on a ready controller, without a device, and when the
// platform refuses.
#include <functional>
#include <string>
#include <vector>

#include "SimulatedPlatformTest.h"
#include "controller/VolumeControl.h"

namespace ardune::testing {
namespace {

// Neither a level from 0 to 100 nor a mute state of 0 or 1, so a place that still holds it was not
// written to.
constexpr unsigned int kUnwritten = 0xABCDEF;

// Pairs an export with the platform call behind it, so that a test can make exactly that call
// answer with a chosen code and then run the export.
struct VolumeExport {
    const char* name;
    const char* platformCall;
    std::function<int()> call;
};

// Each export with arguments that succeed on a ready controller, and its one platform call.
std::vector<VolumeExport> VolumeExports(int* mute, unsigned int* level) {
    // The lambdas keep the two pointers, so the places must outlive the returned list. The order
    // matters as well: each read comes before the write of the same property, so it sees the
    // endpoint's initial state.
    return {
        {"Ardune_GetMute", "GetMute", [mute] { return Ardune_GetMute(mute); }},
        {"Ardune_SetMute", "SetMute", [] { return Ardune_SetMute(1); }},
        {"Ardune_GetVolumeLevel", "GetMasterVolumeLevelScalar",
         [level] { return Ardune_GetVolumeLevel(level); }},
        {"Ardune_SetVolumeLevel", "SetMasterVolumeLevelScalar",
         [] { return Ardune_SetVolumeLevel(30); }},
        {"Ardune_VolumeLevelStepUp", "VolumeStepUp", [] { return Ardune_VolumeLevelStepUp(); }},
        {"Ardune_VolumeLevelStepDown", "VolumeStepDown",
         [] { return Ardune_VolumeLevelStepDown(); }},
    };
}

class VolumeOperations : public SimulatedPlatformTest {
  protected:
    int mute = static_cast<int>(kUnwritten);
    unsigned int level = kUnwritten;

    void ExpectPlacesUnwritten() {
        EXPECT_EQ(mute, static_cast<int>(kUnwritten));
        EXPECT_EQ(level, kUnwritten);
    }
};

TEST_F(VolumeOperations, ReadTheEndpoint) {
    sim.AddDefaultRenderDevice();
    sim.SetEndpoint(L"render-1", 0.125f, TRUE);
    ASSERT_EQ(Ardune_Init(), 1);
    EXPECT_EQ(Ardune_GetMute(&mute), 1);
    EXPECT_EQ(mute, TRUE);
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1);
    // 0.125 is 12.5 percent, and the half is rounded up to 13.
    EXPECT_EQ(level, 13u);
}

TEST_F(VolumeOperations, ChangeTheEndpoint) {
    InitialiseWithDevice();
    EXPECT_EQ(Ardune_SetMute(TRUE), 1);
    EXPECT_EQ(sim.Endpoint(L"render-1").mute, TRUE);
    EXPECT_EQ(Ardune_SetVolumeLevel(0), 1);
    EXPECT_EQ(sim.Endpoint(L"render-1").lastScalarArgument, 0.0f);
    EXPECT_EQ(Ardune_SetVolumeLevel(100), 1);
    EXPECT_EQ(sim.Endpoint(L"render-1").lastScalarArgument, 1.0f);

    // 51 step positions leave 50 intervals of 2 percent each: from 50, one step up gives 52, and
    // two steps down from there give 48.
    sim.SetStepCount(L"render-1", 51);
    ASSERT_EQ(Ardune_SetVolumeLevel(50), 1);
    EXPECT_EQ(Ardune_VolumeLevelStepUp(), 1);
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1);
    EXPECT_EQ(level, 52u);
    EXPECT_EQ(Ardune_VolumeLevelStepDown(), 1);
    EXPECT_EQ(Ardune_VolumeLevelStepDown(), 1);
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1);
    EXPECT_EQ(level, 48u);
}

TEST_F(VolumeOperations, EveryLevelReadsBackAsSet) {
    InitialiseWithDevice();
    // Most hundredths have no exact float value, so a level may come back slightly above or below
    // what was set. Reading has to round to the nearest whole level for all 101 values to survive
    // the round trip.
    for (unsigned int set = 0; set <= 100; ++set) {
        ASSERT_EQ(Ardune_SetVolumeLevel(set), 1) << set;
        ASSERT_EQ(Ardune_GetVolumeLevel(&level), 1) << set;
        EXPECT_EQ(level, set);
    }
}

TEST_F(VolumeOperations, LevelsAbove100AreRefusedWithoutTouchingTheVolume) {
    InitialiseWithDevice();
    // The last two values are negative when taken as signed int, so a signed comparison with 100
    // would let them through.
    for (const unsigned int refused : {101u, 1000u, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Ardune_SetVolumeLevel(refused), 0) << refused;
    }
    EXPECT_EQ(sim.CallCount("SetMasterVolumeLevelScalar"), 0);
    // The endpoint still has its initial full volume.
    EXPECT_EQ(sim.Endpoint(L"render-1").scalar, 1.0f);
}

TEST_F(VolumeOperations, OnlyLevelChangesCarryTheLibrarysEventContext) {
    InitialiseWithDevice();
    // The value is spelled out here instead of being taken from the library, so that a change to
    // VolumeEventContext fails this test.
    const GUID expected = {
        0xD45AE01B, 0x1E5F, 0x409B, {0xAF, 0x09, 0xBF, 0x27, 0x3E, 0xCF, 0x11, 0x0D}};
    EXPECT_TRUE(IsEqualGUID(VolumeEventContext, expected));

    ASSERT_EQ(Ardune_SetVolumeLevel(20), 1);
    EXPECT_FALSE(sim.Endpoint(L"render-1").lastContextWasNull);
    EXPECT_TRUE(IsEqualGUID(sim.Endpoint(L"render-1").lastContext, expected));

    const std::vector<std::function<int()>> withoutContext = {
        [] { return Ardune_SetMute(TRUE); },
        [] { return Ardune_VolumeLevelStepUp(); },
        [] { return Ardune_VolumeLevelStepDown(); },
    };
    // The level change above left a context recorded on the endpoint, so the first call in this
    // loop has to replace it with null for its check to hold.
    for (const auto& call : withoutContext) {
        ASSERT_EQ(call(), 1);
        EXPECT_TRUE(sim.Endpoint(L"render-1").lastContextWasNull);
    }
}

TEST_F(VolumeOperations, MuteIsOneOrZeroBothWays) {
    InitialiseWithDevice();
    struct Case {
        int given;
        BOOL passedOn;
    };
    // The platform has to be given exactly TRUE or FALSE, so 2 and -1 are both passed on as 1.
    for (const Case& c : {Case{0, FALSE}, Case{1, TRUE}, Case{2, TRUE}, Case{-1, TRUE}}) {
        EXPECT_EQ(Ardune_SetMute(c.given), 1) << c.given;
        EXPECT_EQ(sim.Endpoint(L"render-1").lastMuteArgument, c.passedOn) << c.given;
    }
    // A platform that answers another non-zero state (Wine keeps what it was given) reads as 1.
    for (const BOOL state : {2, 0x10000, -1}) {
        sim.SetEndpoint(L"render-1", 0.5f, state);
        // Starts at a value other than 0 and 1, so reading 1 afterwards proves that the place was
        // written.
        int read = 7;
        ASSERT_EQ(Ardune_GetMute(&read), 1);
        EXPECT_EQ(read, 1) << state;
    }
}

TEST_F(VolumeOperations, SuccessCodesOtherThanOkCountAsSuccess) {
    InitialiseWithDevice();
    // The platform answers S_FALSE for a mute state that is already in force.
    EXPECT_EQ(Ardune_SetMute(FALSE), 1);
    for (const VolumeExport& e : VolumeExports(&mute, &level)) {
        // The faults are not cleared between rounds. Each one concerns a different platform call,
        // so those set earlier do not affect the export under test.
        sim.Fail(e.platformCall, S_FALSE);
        EXPECT_EQ(e.call(), 1) << e.name;
    }
    // S_FALSE must not keep the value from being written: both places hold what the endpoint had
    // before the setters later in the list ran, not muted and level 100.
    EXPECT_EQ(mute, FALSE);
    EXPECT_EQ(level, 100u);
}

TEST_F(VolumeOperations, APlatformFailureGivesZeroAndWritesNothing) {
    InitialiseWithDevice();
    for (const VolumeExport& e : VolumeExports(&mute, &level)) {
        // Leaves only the current export's call failing, so each 0 comes from that export's own
        // platform call.
        sim.ClearFaults();
        sim.Fail(e.platformCall, E_FAIL);
        EXPECT_EQ(e.call(), 0) << e.name;
    }
    ExpectPlacesUnwritten();
}

TEST_F(VolumeOperations, NullPlacesGiveZeroWithoutAPlatformCall) {
    InitialiseWithDevice();
    EXPECT_EQ(Ardune_GetMute(nullptr), 0);
    EXPECT_EQ(Ardune_GetVolumeLevel(nullptr), 0);
    // The null check comes before the platform is asked, so neither getter is called at all.
    EXPECT_EQ(sim.CallCount("GetMute") + sim.CallCount("GetMasterVolumeLevelScalar"), 0);
}

TEST_F(VolumeOperations, WithoutADefaultDeviceTheLibraryInitialisesButCannotBeUsed) {
    sim.AddDevice(L"render-1", eRender);  // present, but the default of no role
    ASSERT_EQ(Ardune_Init(), 1);
    for (const VolumeExport& e : VolumeExports(&mute, &level)) {
        EXPECT_EQ(e.call(), 0) << e.name;
    }
    ExpectPlacesUnwritten();
    // Without a default device there is nothing to activate a volume control on, so the exports
    // answer 0 and both places keep their marker values.
    EXPECT_EQ(sim.CallCount("Activate"), 0);
}

TEST_F(VolumeOperations, TheDefaultOfTheMultimediaRoleIsTheOneUsed) {
    sim.AddDevice(L"console", eRender);
    sim.AddDevice(L"multimedia", eRender);
    sim.AddDevice(L"capture", eCapture);
    // Only the multimedia role points at the second output. Choosing by either of the other roles
    // would read 25 instead of 75, and the capture default must not be picked either.
    sim.SetDefault(eRender, eConsole, L"console");
    sim.SetDefault(eRender, eCommunications, L"console");
    sim.SetDefault(eRender, eMultimedia, L"multimedia");
    sim.SetDefaultForAllRoles(eCapture, L"capture");
    sim.SetEndpoint(L"console", 0.25f, FALSE);
    sim.SetEndpoint(L"multimedia", 0.75f, FALSE);
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_GetVolumeLevel(&level), 1);
    EXPECT_EQ(level, 75u);
}

TEST_F(VolumeOperations, AControlThatCannotBeActivatedLeavesTheControllerNotReady) {
    sim.AddDefaultRenderDevice();
    sim.Fail("Activate", E_OUTOFMEMORY);
    // Ardune_Init succeeds even though activation fails. The controller exists but is not ready,
    // so the exports answer 0, and what was acquired on the way to the failed activation is
    // released again.
    ASSERT_EQ(Ardune_Init(), 1);
    for (const VolumeExport& e : VolumeExports(&mute, &level)) {
        EXPECT_EQ(e.call(), 0) << e.name;
    }
    ExpectPlacesUnwritten();
    EXPECT_EQ(sim.OutstandingReferences(), 1) << "only the enumerator stays held";
}

}  // namespace
}  // namespace ardune::testing
