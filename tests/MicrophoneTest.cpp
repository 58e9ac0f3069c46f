// The microphone beside the output, the device names, the reason behind each result and the
// version, through the exports and the simulated platform. Where the microphone behaves as the
// output does, one table of the two sides runs the same checks on each.
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

constexpr UINT kDefaultMessage = 0x8001;
constexpr UINT kVolumeMessage = 0x8101;
// The reason a side gives while its flow has no default device. The value has its top bit set, so
// it is cast to the negative int that Ardune_GetLastResult is compared with.
constexpr int kNoDevice = static_cast<int>(0x80070490u);

// Packs a posted change as the library does: the level in the low 16 bits, the mute flag in the 16
// above. Parameter(50, 1) is 0x10032. The cast comes before the shift so that the flag is shifted
// in the wider type.
WPARAM Parameter(WORD level, WORD muted) {
    return static_cast<WPARAM>(level) | (static_cast<WPARAM>(muted) << 16);
}

// One side of the library: its device, and its exports.
struct Side {
    const char* name;
    const wchar_t* device;
    // The device of the opposite flow, used to show that a call or a change on this side leaves
    // that one alone.
    const wchar_t* otherDevice;
    EDataFlow flow;
    std::function<int(int*)> getMute;
    std::function<int(int)> setMute;
    std::function<int(unsigned int*)> getLevel;
    std::function<int(unsigned int)> setLevel;
    std::function<int(HWND, UINT)> registerWindow;
    std::function<int(HWND, UINT)> unregisterWindow;
    // The tests also use it to tell the sides apart: 0 is the output, anything else the
    // microphone.
    int microphone;  // for Ardune_GetDeviceName
};

// The order matters: tests pick the opposite side as Sides()[0] for the output and Sides()[1] for
// the microphone. The table is built once, at the first call, so references into it stay valid
// between tests.
const std::vector<Side>& Sides() {
    static const std::vector<Side> sides = {
        {"output", L"render-1", L"capture-1", eRender, Ardune_GetMute, Ardune_SetMute,
         Ardune_GetVolumeLevel, Ardune_SetVolumeLevel, Ardune_Register, Ardune_Unregister, 0},
        {"microphone", L"capture-1", L"render-1", eCapture, Ardune_GetMicrophoneMute,
         Ardune_SetMicrophoneMute, Ardune_GetMicrophoneVolumeLevel, Ardune_SetMicrophoneVolumeLevel,
         [](HWND window, UINT message) { return Ardune_RegisterMicrophone(window, message); },
         [](HWND window, UINT message) { return Ardune_UnregisterMicrophone(window, message); }, 1},
    };
    return sides;
}

class Microphone : public SimulatedPlatformTest {
  protected:
    // The window given to Ardune_InitEx, which is told of the output's hand-offs; `window` below
    // is the one that registers for volume changes.
    HWND host = nullptr;
    HWND window = nullptr;

    // Only prepares the platform; each test initialises the library itself, so it can change the
    // devices first. It can run more than once in a test, which the test without a device relies
    // on.
    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        host = sim.CreateWindow();
        window = sim.CreateWindow();
        sim.AddDevice(L"render-1", eRender);
        sim.AddDevice(L"capture-1", eCapture);
        sim.AddDevice(L"capture-2", eCapture);
        // Every role gets the same device, because the two sides follow different ones: the tests
        // switch the output through eMultimedia and the microphone through eConsole.
        sim.SetDefaultForAllRoles(eRender, L"render-1");
        sim.SetDefaultForAllRoles(eCapture, L"capture-1");
        // Each device has a level of its own, so a level read back tells which one answered: 10
        // for render-1, 30 for capture-1, 40 for capture-2. Only capture-2 is muted, so a switch
        // to it shows in the mute flag too.
        sim.SetEndpoint(L"render-1", 0.10f, FALSE);
        sim.SetEndpoint(L"capture-1", 0.30f, FALSE);
        sim.SetEndpoint(L"capture-2", 0.40f, TRUE);
        sim.SetFriendlyName(L"render-1", L"Speakers (Sim Audio)");
        sim.SetFriendlyName(L"capture-1", L"Microphone (Sim Audio)");
    }

    // The count is read after the base teardown, in every test of this fixture, so a device name
    // lookup that leaves its property value uncleared is caught on the failing paths as well.
    void TearDown() override {
        SimulatedPlatformTest::TearDown();
        EXPECT_EQ(sim.LivePropertyValues(), 0) << "a property value was not cleared";
    }

    // Waits until the pending notifications are delivered, then takes the messages away, so the
    // next call returns only what was posted since. The message numbers are dropped; only the
    // packed parameters are compared.
    std::vector<WPARAM> Parameters(HWND to) {
        sim.WaitForNotifications();
        std::vector<WPARAM> parameters;
        for (const sim::PostedMessage& m : sim.TakeMessages(to)) {
            parameters.push_back(m.wParam);
        }
        return parameters;
    }
};

TEST_F(Microphone, EachSideReadsAndChangesItsOwnDevice) {
    ASSERT_EQ(Ardune_Init(), 1);
    for (const Side& side : Sides()) {
        unsigned int level = 0;
        ASSERT_EQ(side.getLevel(&level), 1) << side.name;
        EXPECT_EQ(level, side.flow == eRender ? 10u : 30u) << side.name;
        // Two different levels, neither of them a starting level, so that a write to the wrong
        // device cannot pass unnoticed.
        const unsigned int set = side.microphone != 0 ? 36 : 64;
        const float other = sim.Endpoint(side.otherDevice).scalar;
        EXPECT_EQ(side.setLevel(set), 1) << side.name;
        // Compared with a small tolerance, since the expected scalar is worked out here by a
        // division of its own. The other device must not be written at all, so its scalar is
        // compared exactly.
        EXPECT_FLOAT_EQ(sim.Endpoint(side.device).scalar, static_cast<float>(set) / 100.0f)
            << side.name;
        EXPECT_EQ(sim.Endpoint(side.otherDevice).scalar, other) << side.name;
        // Any value but 0 means muted, yet the platform must be handed TRUE itself, not the 2
        // passed in.
        EXPECT_EQ(side.setMute(2), 1) << side.name;
        EXPECT_EQ(sim.Endpoint(side.device).lastMuteArgument, TRUE) << side.name;
        // 7 is neither of the two answers, so the 1 expected below can only have been written by
        // the call.
        int mute = 7;
        ASSERT_EQ(side.getMute(&mute), 1) << side.name;
        EXPECT_EQ(mute, 1) << side.name;
        EXPECT_EQ(side.setMute(0), 1) << side.name;
        EXPECT_EQ(Ardune_GetLastResult(), 0) << side.name;

        EXPECT_EQ(side.setLevel(101), 0) << side.name;
        EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_LEVEL_TOO_HIGH) << side.name;
        EXPECT_EQ(side.getLevel(nullptr), 0) << side.name;
        EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_NULL_PLACE) << side.name;
    }
}

TEST_F(Microphone, EachSidePostsItsChangesToItsOwnRegistrationsOnly) {
    ASSERT_EQ(Ardune_Init(), 1);
    const HWND other = sim.CreateWindow();
    for (const Side& side : Sides()) {
        ASSERT_EQ(side.registerWindow(window, kVolumeMessage), 1) << side.name;
        sim.ChangeVolume(side.device, 0.5f, TRUE);
        // If the sides were mixed up, this change would reach the window as a second message,
        // Parameter(20, 0).
        sim.ChangeVolume(side.otherDevice, 0.2f, FALSE);
        EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(50, 1)})) << side.name;
        // The other side's list is its own: unregistering there removes nothing here.
        const Side& otherSide = side.microphone != 0 ? Sides()[0] : Sides()[1];
        // A null window with ARDUNE_ALL_MESSAGES empties the whole list of that side, and answers
        // 1 even though nothing is registered there at this point.
        ASSERT_EQ(otherSide.unregisterWindow(nullptr, ARDUNE_ALL_MESSAGES), 1);
        ASSERT_EQ(otherSide.registerWindow(other, kVolumeMessage), 1);
        sim.ChangeVolume(side.device, 0.6f, FALSE);
        EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(60, 0)})) << side.name;
        EXPECT_TRUE(Parameters(other).empty()) << side.name;
        // Both lists must be empty before the next round, which swaps the sides but uses the same
        // two windows; a registration left over would add messages to its counts.
        ASSERT_EQ(side.unregisterWindow(window, kVolumeMessage), 1) << side.name;
        ASSERT_EQ(otherSide.unregisterWindow(other, kVolumeMessage), 1) << side.name;
        sim.ChangeVolume(side.device, 0.7f, FALSE);
        EXPECT_TRUE(Parameters(window).empty()) << side.name;
    }
}

// A machine without one of the two devices: the library initialises, that side answers 0 with its
// places unwritten and says why, and the other side is undisturbed.
TEST_F(Microphone, WithoutADeviceThatSideAnswersZeroAndTheOtherWorks) {
    for (const Side& side : Sides()) {
        // Starts each round from a fresh set of devices and defaults, since the round before took
        // one side's default away and muted the other side.
        SetUp();
        sim.SetDefaultForAllRoles(side.flow, L"");
        ASSERT_EQ(Ardune_Init(), 1) << side.name;
        // 7 marks both places, so the checks further down can tell that the failed calls wrote
        // nothing. The level is used again for the other side only after that check.
        int mute = 7;
        unsigned int level = 7;
        EXPECT_EQ(side.getMute(&mute), 0) << side.name;
        EXPECT_EQ(Ardune_GetLastResult(), kNoDevice) << side.name;
        EXPECT_EQ(side.getLevel(&level), 0) << side.name;
        EXPECT_EQ(side.setMute(1), 0) << side.name;
        EXPECT_EQ(side.setLevel(50), 0) << side.name;
        EXPECT_EQ(Ardune_GetLastResult(), kNoDevice) << side.name;
        EXPECT_EQ(mute, 7) << side.name;
        EXPECT_EQ(level, 7u) << side.name;
        // Registering succeeds even so: unlike reading or setting, it does not need a device.
        EXPECT_EQ(side.registerWindow(window, kVolumeMessage), 1) << side.name;
        wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = L"unwritten";
        EXPECT_EQ(Ardune_GetDeviceName(side.microphone, name, ARDUNE_DEVICE_NAME_CAPACITY), 0);
        EXPECT_EQ(std::wstring(name), L"unwritten") << side.name;

        const Side& otherSide = side.microphone != 0 ? Sides()[0] : Sides()[1];
        EXPECT_EQ(otherSide.getLevel(&level), 1) << side.name;
        EXPECT_EQ(otherSide.setMute(1), 1) << side.name;
        // Each round tears down by itself, and waits for the notifications still under way before
        // it counts, or references about to be released would look like leaks.
        Ardune_DeInit();
        sim.WaitForNotifications();
        ExpectEverythingGivenBack();
    }
}

TEST_F(Microphone, FollowsASwitchOfItsDefaultByItselfAndTellsItsWindows) {
    ASSERT_EQ(Ardune_InitEx(host, kDefaultMessage, 0), 1);
    ASSERT_EQ(Ardune_RegisterMicrophone(window, kVolumeMessage), 1);
    sim.SwitchDefault(eCapture, eMultimedia, L"capture-2");  // another role: not followed
    sim.SwitchDefault(eCapture, eConsole, L"capture-2");
    // The single message also shows that the eMultimedia switch above posted nothing: had it been
    // followed, there would be one more.
    EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(40, 1)}))
        << "one message with the new device's level and mute";
    EXPECT_TRUE(sim.Messages(host).empty()) << "no hand-off for the microphone";
    unsigned int level = 0;
    ASSERT_EQ(Ardune_GetMicrophoneVolumeLevel(&level), 1);
    EXPECT_EQ(level, 40u);
    // The old device still changes, but its callback must be gone: only the 70 of capture-2 may
    // arrive, not the 60.
    sim.ChangeVolume(L"capture-1", 0.6f, FALSE);
    sim.ChangeVolume(L"capture-2", 0.7f, FALSE);
    EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(70, 0)}));
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1);
    EXPECT_EQ(level, 10u) << "the output stayed where it was";
}

// What the microphone's switch replaced goes back without a host call of either side: a host
// that only listens does not keep the old microphone for good.
TEST_F(Microphone, WhatASwitchReplacedIsGivenBackWithoutAnyHostCall) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterMicrophone(window, kVolumeMessage), 1);
    // Taken once the microphone is in use, so that the new device's references simply stand in for
    // the old one's and the count must come back to the same number.
    const long held = sim.OutstandingReferences();
    sim.SwitchDefault(eCapture, eConsole, L"capture-2");
    // The order matters: the switch is handled in the notification and what it replaced is
    // released by later work, so a wait for the thread pool first could find nothing queued yet.
    sim.WaitForNotifications();
    sim.WaitForThreadPool();
    EXPECT_EQ(sim.OutstandingReferences(), held);
}

TEST_F(Microphone, ARebuildAfterACaptureDeviceChangesStateKeepsItsRegistrations) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterMicrophone(window, kVolumeMessage), 1);
    // The same pair registered twice counts as two registrations, and both must outlive the
    // rebuild: the one change below is posted twice.
    ASSERT_EQ(Ardune_RegisterMicrophone(window, kVolumeMessage), 1);
    // The new default is in place before the state change, so the rebuild that follows it finds
    // capture-2.
    sim.SetDefaultForAllRoles(eCapture, L"capture-2");
    sim.ChangeDeviceState(L"capture-1", DEVICE_STATE_NOTPRESENT);
    sim.WaitForNotifications();
    unsigned int level = 0;
    ASSERT_EQ(Ardune_GetMicrophoneVolumeLevel(&level), 1);
    EXPECT_EQ(level, 40u);
    sim.ChangeVolume(L"capture-2", 0.5f, FALSE);
    // No messages were taken before this, so the list also shows that the rebuild itself posted
    // nothing: a report of the new device would appear first, as Parameter(40, 1).
    EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(50, 0), Parameter(50, 0)}));
    EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
}

TEST_F(Microphone, DeviceNamesFitOrAreNotWrittenAtAll) {
    ASSERT_EQ(Ardune_Init(), 1);
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {};
    ASSERT_EQ(Ardune_GetDeviceName(0, name, ARDUNE_DEVICE_NAME_CAPACITY), 1);
    EXPECT_EQ(std::wstring(name), L"Speakers (Sim Audio)");
    ASSERT_EQ(Ardune_GetDeviceName(1, name, ARDUNE_DEVICE_NAME_CAPACITY), 1);
    EXPECT_EQ(std::wstring(name), L"Microphone (Sim Audio)");

    const std::wstring speakers = L"Speakers (Sim Audio)";
    // The capacity counts the terminating NUL: 20 characters and 1 make 21. So fitted[21] is the
    // first element past the name and must keep its mark, and a capacity of 20 is one too few.
    const auto exact = static_cast<unsigned int>(speakers.size() + 1);
    wchar_t fitted[32];
    std::fill(std::begin(fitted), std::end(fitted), L'#');
    EXPECT_EQ(Ardune_GetDeviceName(0, fitted, exact), 1) << "the name and its NUL, exactly";
    EXPECT_EQ(std::wstring(fitted), speakers);
    EXPECT_EQ(fitted[exact], L'#');
    std::fill(std::begin(fitted), std::end(fitted), L'#');
    EXPECT_EQ(Ardune_GetDeviceName(0, fitted, exact - 1), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(fitted[0], L'#') << "nothing written";
    EXPECT_EQ(Ardune_GetDeviceName(0, nullptr, 10), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_NULL_PLACE);

    // A failure in reading the property is passed on as the platform's own code, not replaced by
    // one of the library's reasons.
    sim.Fail("GetValue", E_FAIL);
    EXPECT_EQ(Ardune_GetDeviceName(0, name, ARDUNE_DEVICE_NAME_CAPACITY), 0);
    EXPECT_EQ(Ardune_GetLastResult(), static_cast<int>(E_FAIL));
}

// Each of the library's own reasons, where a host meets it.
TEST_F(Microphone, EveryZeroSaysWhy) {
    unsigned int level = 0;
    int mute = 0;
    // Too short for either device's name, so asking for one with this capacity must fail.
    wchar_t name[4];
    struct Case {
        const char* what;
        std::function<int()> call;
        int reason;
    };
    // Two of these calls also have a bad argument, a null place and a level of 200. They must
    // still answer that the library is not initialised, so that check has to come before the
    // checks of the arguments.
    const Case beforeInitialisation[] = {
        {"GetMute", [&] { return Ardune_GetMute(&mute); }, ARDUNE_E_NOT_INITIALISED},
        {"GetMute without a place", [] { return Ardune_GetMute(nullptr); },
         ARDUNE_E_NOT_INITIALISED},
        {"SetVolumeLevel above 100", [] { return Ardune_SetVolumeLevel(200); },
         ARDUNE_E_NOT_INITIALISED},
        {"RegisterMicrophone", [&] { return Ardune_RegisterMicrophone(window, 1); },
         ARDUNE_E_NOT_INITIALISED},
        {"GetDeviceName", [&] { return Ardune_GetDeviceName(1, name, 4); },
         ARDUNE_E_NOT_INITIALISED},
    };
    for (const Case& c : beforeInitialisation) {
        EXPECT_EQ(c.call(), 0) << c.what;
        // Read straight after the call, since the next export called on this thread replaces the
        // reason.
        EXPECT_EQ(Ardune_GetLastResult(), c.reason) << c.what;
    }
    ASSERT_EQ(Ardune_InitEx(host, kDefaultMessage, 0), 1);
    EXPECT_EQ(Ardune_GetLastResult(), 0);
    const Case initialised[] = {
        {"a completion with nothing to take over", [] { return Ardune_OnDefaultDeviceChanged(); },
         ARDUNE_E_NOTHING_TO_TAKE_OVER},
        {"GetVolumeLevel without a place", [] { return Ardune_GetVolumeLevel(nullptr); },
         ARDUNE_E_NULL_PLACE},
        {"SetMicrophoneVolumeLevel above 100", [] { return Ardune_SetMicrophoneVolumeLevel(101); },
         ARDUNE_E_LEVEL_TOO_HIGH},
        {"a name that does not fit", [&] { return Ardune_GetDeviceName(0, name, 4); },
         ARDUNE_E_BUFFER_TOO_SMALL},
    };
    for (const Case& c : initialised) {
        EXPECT_EQ(c.call(), 0) << c.what;
        EXPECT_EQ(Ardune_GetLastResult(), c.reason) << c.what;
    }
    // A switch to the device already in use still starts a hand-off. Until the host completes it,
    // the output's calls answer 0 with the pending reason.
    sim.SwitchDefault(eRender, eMultimedia, L"render-1");
    sim.WaitForNotifications();
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_HAND_OFF_PENDING);
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 1);
    EXPECT_EQ(Ardune_GetLastResult(), 0);
    sim.Fail("SetMute", AUDCLNT_E_DEVICE_INVALIDATED);
    EXPECT_EQ(Ardune_SetMute(1), 0);
    EXPECT_EQ(Ardune_GetLastResult(), static_cast<int>(AUDCLNT_E_DEVICE_INVALIDATED))
        << "the platform's own code";
    sim.ClearFaults();

    // Makes the library's own allocation of a registration fail; the host must get an answer of 0
    // with a reason, not an exception.
    sim.Fail("new WindowRegistration", E_OUTOFMEMORY, 0, 1);
    EXPECT_EQ(Ardune_Register(window, kVolumeMessage), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_NO_MEMORY);

    // A report that does not finish: the completion waits its time out in vain.
    sim.HoldCalls("GetDevice");
    sim.SwitchDefault(eRender, eMultimedia, L"render-1");
    // The report must be inside the held call before the completion starts; otherwise the
    // completion could find nothing to take over and give that reason instead of the timeout.
    ASSERT_TRUE(sim.WaitUntilHeld("GetDevice"));
    sim.SetLongestWait(std::chrono::milliseconds(10));
    EXPECT_EQ(Ardune_OnDefaultDeviceChanged(), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_TIMEOUT);
    // Lets the held report finish before the test ends, so that no platform thread is still inside
    // a call during the teardown.
    sim.ReleaseHeldCalls();
    sim.WaitForNotifications();
}

TEST_F(Microphone, TheReasonIsKeptPerThread) {
    ASSERT_EQ(Ardune_Init(), 1);
    EXPECT_EQ(Ardune_SetVolumeLevel(101), 0);
    std::thread other([] {
        EXPECT_EQ(Ardune_GetLastResult(), 0) << "nothing called on this thread yet";
        unsigned int level = 0;
        // A thread that did not initialise the library can use it all the same.
        EXPECT_EQ(Ardune_GetMicrophoneVolumeLevel(&level), 1);
        EXPECT_EQ(Ardune_GetMute(nullptr), 0);
        EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_NULL_PLACE);
    });
    other.join();
    // The null place on the other thread has not replaced this thread's reason, nor has the
    // successful call there cleared it.
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_LEVEL_TOO_HIGH);
}

// No microphone call waits for another thread's initialisation, teardown or making of the
// microphone's side, each held inside a platform call as long as the test likes: it answers 0 at
// once, not initialised yet (or any more), while the output's calls answer as they do.
TEST_F(Microphone, NoCallWaitsForAnotherThreadsStartOrStop) {
    struct Case {
        const char* name;
        // Whether this thread initialises the library before the platform call is held. The last
        // case needs it: there the first microphone call, not the initialisation, is the one
        // caught in Activate.
        bool initialisedFirst;
        const char* heldCall;
        std::function<void()> otherThread;
    };
    // The other thread tears down where it initialised, as COM wants.
    const auto initialiseAndTearDown = [] {
        Ardune_Init();
        Ardune_DeInit();
    };
    // Both of the first two cases run the same function, and the held call decides where it stops:
    // Activate catches it in Ardune_Init, the unregistering of the callback lets that pass and
    // catches it in Ardune_DeInit.
    const std::vector<Case> cases = {
        {"an initialisation", false, "Activate", initialiseAndTearDown},
        {"a teardown", false, "UnregisterEndpointNotificationCallback", initialiseAndTearDown},
        {"another call taking the microphone", true, "Activate",
         [] {
             int mute = 0;
             Ardune_GetMicrophoneMute(&mute);
         }},
    };
    for (const Case& c : cases) {
        if (c.initialisedFirst) {
            ASSERT_EQ(Ardune_Init(), 1) << c.name;
        }
        // Must come after the initialisation above, which calls Activate as well: held there, this
        // thread would wait for a release that only it can give.
        sim.HoldCalls(c.heldCall);
        std::thread other(c.otherThread);
        ASSERT_TRUE(sim.WaitUntilHeld(c.heldCall)) << c.name;
        // Asked on a third thread, so that a call that does wait shows as a failed check after
        // five seconds instead of hanging the test.
        auto answer = std::async(std::launch::async, [] {
            unsigned int level = 7;
            const int result = Ardune_GetMicrophoneVolumeLevel(&level);
            return std::make_pair(result, Ardune_GetLastResult());
        });
        const bool answered = answer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        // Released before the result is checked: a failed ASSERT leaves the function, and neither
        // a thread still to be joined nor the future, whose destructor waits for its call, may
        // then depend on the held call.
        sim.ReleaseHeldCalls();
        other.join();
        ASSERT_TRUE(answered) << c.name << ": a microphone call waited for it";
        EXPECT_EQ(answer.get(), std::make_pair(0, ARDUNE_E_NOT_INITIALISED)) << c.name;
        // Needed for the last case, where this thread initialised; in the other two the other
        // thread has already torn down.
        Ardune_DeInit();
    }
}

// Each side's release work waits only for the calls into its own side: a host call held inside
// the output's volume control keeps the output's replaced objects, not the microphone's.
TEST_F(Microphone, EachSideGivesBackWhatItsSwitchReplacedWhateverTheOtherSideIsDoing) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterMicrophone(window, kVolumeMessage), 1);
    sim.AddDevice(L"render-2", eRender);
    // Counted with both sides in use and nothing switched yet; both expectations below are
    // measured from here.
    const long held = sim.OutstandingReferences();
    sim.HoldCalls("SetMasterVolumeLevelScalar");
    std::thread output([] { EXPECT_EQ(Ardune_SetVolumeLevel(50), 1); });
    ASSERT_TRUE(sim.WaitUntilHeld("SetMasterVolumeLevelScalar"));
    // The output's old device and control, and its own second reference of the new device, wait
    // for the call held inside; the microphone's go back meanwhile.
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    sim.SwitchDefault(eCapture, eConsole, L"capture-2");
    sim.WaitForNotifications();
    // Polled with a time limit, because the output's release work cannot finish while its call is
    // held. Anything of the microphone's still kept would leave the count above held + 3.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sim.OutstandingReferences() != held + 3 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(sim.OutstandingReferences(), held + 3);
    sim.ReleaseHeldCalls();
    output.join();
    sim.WaitForThreadPool();
    // Once the held call has returned, the output's three references go back too.
    EXPECT_EQ(sim.OutstandingReferences(), held);
}

TEST_F(Microphone, TheVersionIsMajorMinorPatch) {
    // Two hexadecimal digits for each part, so 0x000300 is 0.3.0. It is asked without Ardune_Init,
    // which the version does not need.
    EXPECT_EQ(Ardune_GetVersion(), 0x000300);
    EXPECT_EQ(Ardune_GetLastResult(), 0);
}

}  // namespace
}  // namespace ardune::testing
