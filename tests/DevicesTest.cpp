// Every device by its id, through the exports and the simulated platform: the lists, the volume
// operations and registrations of a device whatever the defaults are, devices that go and come
// back, and the device-changes message. Where a device by id behaves as the default output does,
// one table of the two runs the same checks on each.
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "SimulatedPlatformTest.h"
#include "platform/DeviceProperties.h"

namespace ardune::testing {
namespace {

constexpr UINT kVolumeMessage = 0x8101;
constexpr UINT kChangesMessage = 0x8102;
// The literal is too large for a signed int and is therefore unsigned. The cast gives it the int
// type in which the reasons in the tables are kept and compared.
constexpr int kUnknownId = static_cast<int>(0x80070490u);

// Builds the WPARAM a volume message is expected to carry: the level in the low 16 bits and the
// mute flag above them. Parameter(50, 1) is 50 + 65536 = 65586.
WPARAM Parameter(WORD level, WORD muted) {
    return static_cast<WPARAM>(level) | (static_cast<WPARAM>(muted) << 16);
}

// What a host reaches: the default output through its own exports, or a device through its id.
struct Target {
    // Both strings are held as plain pointers, so they must outlive the target. The table below
    // passes literals, which last for the whole program.
    const char* name;
    const wchar_t* device;
    std::function<int(int*)> getMute;
    std::function<int(int)> setMute;
    std::function<int(unsigned int*)> getLevel;
    std::function<int(unsigned int)> setLevel;
    std::function<int(HWND, UINT)> registerWindow;
    std::function<int(HWND, UINT)> unregisterWindow;
};

// Binds one id to the exports that take a device, giving them the same signatures as the default
// output's exports. The lambdas copy the pointer and not the text, so the id must stay valid as
// long as the target does.
Target DeviceById(const char* name, const wchar_t* id) {
    return {
        name,
        id,
        [id](int* mute) { return Ardune_GetDeviceMute(id, mute); },
        [id](int mute) { return Ardune_SetDeviceMute(id, mute); },
        [id](unsigned int* level) { return Ardune_GetDeviceVolumeLevel(id, level); },
        [id](unsigned int level) { return Ardune_SetDeviceVolumeLevel(id, level); },
        [id](HWND window, UINT message) { return Ardune_RegisterDevice(id, window, message); },
        [id](HWND window, UINT message) { return Ardune_UnregisterDevice(id, window, message); }};
}

const std::vector<Target>& Targets() {
    // Built on the first call and shared after that. Every caller gets the same entries in the
    // same order, which lets the tests match targets by index and by device pointer.
    static const std::vector<Target> targets = {
        {"default output", L"render-1", Ardune_GetMute, Ardune_SetMute, Ardune_GetVolumeLevel,
         Ardune_SetVolumeLevel, Ardune_Register, Ardune_Unregister},
        DeviceById("an output that is not the default", L"render-2"),
        DeviceById("a microphone that is not the default", L"capture-2"),
    };
    return targets;
}

// The list as the host reads it: the ids between the NULs, up to the closing one.
std::vector<std::wstring> Split(const std::vector<wchar_t>& list) {
    std::vector<std::wstring> ids;
    // Each step skips an id and its NUL. For "render-1", "render-2" and the closing NUL, at goes
    // 0, 9, 18, and the NUL at 18 ends the loop. A list that is a single NUL gives no ids. An id
    // must have its NUL inside the list, because the string is read up to it.
    for (std::size_t at = 0; at < list.size() && list[at] != L'\0';) {
        const std::wstring id(&list[at]);
        ids.push_back(id);
        at += id.size() + 1;
    }
    return ids;
}

class Devices : public SimulatedPlatformTest {
  protected:
    HWND window = nullptr;
    HWND other = nullptr;

    // Prepares the devices but leaves Ardune_Init to each test, so that calls made before the
    // initialisation can be checked as well. Later numbers come from here: render-1 starts at 10,
    // render-2 at 20 and muted, capture-2 at 40, and render-3 is known but disabled.
    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        window = sim.CreateWindow();
        other = sim.CreateWindow();
        sim.AddDevice(L"render-1", eRender);
        sim.AddDevice(L"capture-1", eCapture);
        sim.AddDevice(L"render-2", eRender);
        sim.AddDevice(L"render-3", eRender, DEVICE_STATE_DISABLED);
        sim.AddDevice(L"capture-2", eCapture);
        sim.SetDefaultForAllRoles(eRender, L"render-1");
        sim.SetDefaultForAllRoles(eCapture, L"capture-1");
        sim.SetEndpoint(L"render-1", 0.10f, FALSE);
        sim.SetEndpoint(L"render-2", 0.20f, TRUE);
        sim.SetEndpoint(L"capture-2", 0.40f, FALSE);
        sim.SetFriendlyName(L"render-2", L"Headphones (Sim Audio)");
    }

    void TearDown() override {
        // The base teardown runs first, so the two counts below see what is still held after it.
        // They are checked here so that every test of this fixture also looks for leaked ids and
        // property values.
        SimulatedPlatformTest::TearDown();
        EXPECT_EQ(sim.LiveIdStrings(), 0) << "an id from the platform was not freed";
        EXPECT_EQ(sim.LivePropertyValues(), 0) << "a property value was not cleared";
    }

    // Waits first, so that messages from reports still on their way are included. The messages are
    // taken out of the window's queue, so each call returns only what was posted since the call
    // before.
    std::vector<sim::PostedMessage> Messages(HWND to) {
        sim.WaitForNotifications();
        return sim.TakeMessages(to);
    }

    // Keeps the WPARAMs in posting order and drops the rest. Some tests call it only to empty the
    // window's queue before the step they want to measure.
    std::vector<WPARAM> Parameters(HWND to) {
        std::vector<WPARAM> parameters;
        for (const sim::PostedMessage& m : Messages(to)) {
            parameters.push_back(m.wParam);
        }
        return parameters;
    }

    // The device changes posted to `to`, as (WPARAM, LPARAM) pairs.
    std::vector<std::pair<WPARAM, LPARAM>> Changes(HWND to) {
        std::vector<std::pair<WPARAM, LPARAM>> changes;
        for (const sim::PostedMessage& m : Messages(to)) {
            changes.emplace_back(m.wParam, m.lParam);
        }
        return changes;
    }

    // Asks twice, as a host would. The call with no room answers 0 but gives the size, and the
    // call with exactly that room answers 1 and must give the same size again.
    std::vector<std::wstring> List(int microphone) {
        unsigned int needed = 0;
        EXPECT_EQ(Ardune_ListDevices(microphone, nullptr, 0, &needed), 0);
        std::vector<wchar_t> list(needed, L'?');
        EXPECT_EQ(Ardune_ListDevices(microphone, list.data(), needed, &needed), 1);
        EXPECT_EQ(list.size(), needed);
        return Split(list);
    }
};

TEST_F(Devices, EachSideListsItsActiveDevicesInThePlatformsOrder) {
    ASSERT_EQ(Ardune_Init(), 1);
    EXPECT_EQ(List(0), (std::vector<std::wstring>{L"render-1", L"render-2"}));
    // 7 shows that a nonzero value other than 1 also selects the microphones. render-3 is missing
    // from the outputs above because it is disabled.
    EXPECT_EQ(List(7), (std::vector<std::wstring>{L"capture-1", L"capture-2"}));

    // The list's characters: each id with its NUL, and one more NUL.
    const std::wstring expected(L"render-1\0render-2\0\0", 19);
    unsigned int needed = 0;
    EXPECT_EQ(Ardune_ListDevices(0, nullptr, 0, &needed), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL);
    // Two ids of 8 characters with a NUL each, and the closing NUL: 9 + 9 + 1 = 19.
    EXPECT_EQ(needed, expected.size());
    // Two places more than the list needs, all filled with a mark, so that a write past the end
    // would show at index 19.
    std::vector<wchar_t> list(expected.size() + 2, L'?');
    // Cleared so that the size checked below must come from the next call and not from the one
    // before.
    needed = 0;
    // Offers 18 places for 19 characters, the largest room that is still too small.
    EXPECT_EQ(
        Ardune_ListDevices(0, list.data(), static_cast<unsigned int>(expected.size() - 1), &needed),
        0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, expected.size()) << "the size is given also when the list did not fit";
    EXPECT_EQ(std::wstring(list.begin(), list.end()), std::wstring(list.size(), L'?'))
        << "nothing is written when the list did not fit";
    EXPECT_EQ(
        Ardune_ListDevices(0, list.data(), static_cast<unsigned int>(expected.size()), &needed), 1);
    EXPECT_EQ(Ardune_GetLastResult(), 0);
    EXPECT_EQ(std::wstring(list.begin(), list.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(list[expected.size()], L'?') << "nothing is written past the list";
}

TEST_F(Devices, AnEmptyListIsASingleNul) {
    ASSERT_EQ(Ardune_Init(), 1);
    // The two microphones leave by different states, since neither UNPLUGGED nor NOTPRESENT may
    // appear in a list of active devices. What remains is the closing NUL alone, so the size is 1
    // and the second place keeps its mark.
    sim.ChangeDeviceState(L"capture-1", DEVICE_STATE_UNPLUGGED);
    sim.ChangeDeviceState(L"capture-2", DEVICE_STATE_NOTPRESENT);
    std::array<wchar_t, 4> list{L'?', L'?', L'?', L'?'};
    unsigned int needed = 0;
    ASSERT_EQ(Ardune_ListDevices(1, list.data(), 4, &needed), 1);
    EXPECT_EQ(needed, 1u);
    EXPECT_EQ(list[0], L'\0');
    EXPECT_EQ(list[1], L'?');
}

TEST_F(Devices, ThePlatformsRefusalToListIsTheAnswer) {
    ASSERT_EQ(Ardune_Init(), 1);
    // The three calls fail at different depths: getting the collection, taking a device out of it,
    // and reading that device's id. In each case the platform's own code must come back as the
    // reason. Unlike a list that does not fit, a refusal leaves the needed size untouched at 77.
    for (const char* call : {"EnumAudioEndpoints", "IMMDeviceCollection::Item", "GetId"}) {
        sim.Fail(call, E_ACCESSDENIED);
        unsigned int needed = 77;
        std::array<wchar_t, 64> list{};
        list.fill(L'?');
        EXPECT_EQ(Ardune_ListDevices(0, list.data(), 64, &needed), 0) << call;
        EXPECT_EQ(Ardune_GetLastResult(), E_ACCESSDENIED) << call;
        EXPECT_EQ(needed, 77u) << call;
        EXPECT_EQ(list[0], L'?') << call;
        // Without this the earlier fault would still be set in the next pass, and that call's own
        // failure would not be tested.
        sim.ClearFaults();
    }
}

TEST_F(Devices, TheDefaultsIdsAreThoseOfTheDevicesTheLibraryFollows) {
    ASSERT_EQ(Ardune_Init(), 1);
    std::array<wchar_t, ARDUNE_DEVICE_ID_CAPACITY> id{};
    ASSERT_EQ(Ardune_GetDefaultDeviceId(0, id.data(), ARDUNE_DEVICE_ID_CAPACITY), 1);
    EXPECT_EQ(std::wstring(id.data()), L"render-1");
    ASSERT_EQ(Ardune_GetDefaultDeviceId(1, id.data(), ARDUNE_DEVICE_ID_CAPACITY), 1);
    EXPECT_EQ(std::wstring(id.data()), L"capture-1");

    // Followed by itself, without a host to hand off to.
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    // The library learns of the switch through a notification on another thread, so asking for the
    // id before this wait could still give render-1.
    sim.WaitForNotifications();
    ASSERT_EQ(Ardune_GetDefaultDeviceId(0, id.data(), ARDUNE_DEVICE_ID_CAPACITY), 1);
    EXPECT_EQ(std::wstring(id.data()), L"render-2");

    // Marks the buffer again, because it still holds "render-2" from the call above and a wrongly
    // written id would look the same.
    id.fill(L'?');
    // "render-2" and its NUL take 9 characters.
    EXPECT_EQ(Ardune_GetDefaultDeviceId(0, id.data(), 8), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(id[0], L'?');
    EXPECT_EQ(Ardune_GetDefaultDeviceId(0, id.data(), 9), 1);
}

TEST_F(Devices, EachTargetReadsAndChangesItsOwnDeviceOnly) {
    ASSERT_EQ(Ardune_Init(), 1);
    for (const Target& target : Targets()) {
        const sim::EndpointState before = sim.Endpoint(target.device);
        unsigned int level = 0;
        ASSERT_EQ(target.getLevel(&level), 1) << target.name;
        // Adding 0.5 before the cast rounds to the nearest whole level instead of cutting off:
        // 0.20 gives 20.5 and then 20. A plain cast could turn a float just under 20 into 19.
        EXPECT_EQ(level, static_cast<unsigned int>(before.scalar * 100.0f + 0.5f)) << target.name;
        // Starts at a value that is neither 0 nor 1, so the check fails if the call answers 1
        // without writing.
        int mute = 7;
        ASSERT_EQ(target.getMute(&mute), 1) << target.name;
        EXPECT_EQ(mute, before.mute != FALSE ? 1 : 0) << target.name;

        // Taken again in every pass, because targets handled earlier have already been set to
        // 0.64. Comparing with the values from SetUp would blame this target for their changes.
        std::vector<sim::EndpointState> others;
        for (const Target& t : Targets()) {
            others.push_back(sim.Endpoint(t.device));
        }
        EXPECT_EQ(target.setLevel(64), 1) << target.name;
        // Any nonzero mute counts as muted, so 5 must reach the platform as TRUE and not as 5.
        EXPECT_EQ(target.setMute(5), 1) << target.name;
        EXPECT_FLOAT_EQ(sim.Endpoint(target.device).scalar, 0.64f) << target.name;
        EXPECT_EQ(sim.Endpoint(target.device).lastMuteArgument, TRUE) << target.name;
        for (std::size_t index = 0; index < Targets().size(); ++index) {
            // Compares pointers, not text. This works because both sides are entries of the one
            // shared table, where each target has its own id.
            if (Targets()[index].device != target.device) {
                EXPECT_EQ(sim.Endpoint(Targets()[index].device).scalar, others[index].scalar)
                    << target.name << " changed " << Targets()[index].name;
            }
        }
        EXPECT_EQ(target.setMute(0), 1) << target.name;

        EXPECT_EQ(target.setLevel(101), 0) << target.name;
        EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_LEVEL_TOO_HIGH) << target.name;
        EXPECT_EQ(target.getLevel(nullptr), 0) << target.name;
        EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_NULL_PLACE) << target.name;
    }
}

TEST_F(Devices, EachTargetPostsItsOwnChangesToItsOwnRegistrationsOnly) {
    ASSERT_EQ(Ardune_Init(), 1);
    for (const Target& target : Targets()) {
        ASSERT_EQ(target.registerWindow(window, kVolumeMessage), 1) << target.name;
        // The other targets change first, while only this target is registered. If one of them
        // leaked into this registration, the count below would be more than one.
        for (const Target& t : Targets()) {
            if (t.device != target.device) {
                sim.ChangeVolume(t.device, 0.2f, FALSE);
            }
        }
        sim.ChangeVolume(target.device, 0.5f, TRUE);
        const std::vector<sim::PostedMessage> posted = Messages(window);
        ASSERT_EQ(posted.size(), 1u) << target.name;
        EXPECT_EQ(posted[0].wParam, Parameter(50, 1)) << target.name;
        EXPECT_EQ(posted[0].lParam, 0) << target.name;
        // The library's own changes are posted too.
        ASSERT_EQ(target.setLevel(30), 1) << target.name;
        // setLevel changes only the level, so the message still carries the mute set by the change
        // before it: level 30 with flag 1.
        EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(30, 1)})) << target.name;
        ASSERT_EQ(target.unregisterWindow(window, kVolumeMessage), 1) << target.name;
        sim.ChangeVolume(target.device, 0.7f, FALSE);
        EXPECT_TRUE(Parameters(window).empty()) << target.name;
    }
}

TEST_F(Devices, BadInputAnswersZeroWithItsReasonAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<int()> call;
        int reason;
    };
    // The 77s and the question mark are sentinels. They are checked once after all the cases, so
    // one stray write in either pass is enough to fail.
    unsigned int level = 77;
    int mute = 77;
    std::array<wchar_t, 8> text{L'?'};
    unsigned int needed = 77;
    // Each case pairs one bad call with its expected reason. L"" and L"Render-1" are expected to
    // be unknown, so an id must match to the letter, capitals included. The name of render-2 takes
    // 22 characters and a NUL, so it cannot fit in 8.
    const std::vector<Case> cases = {
        {"null id, level", [&] { return Ardune_GetDeviceVolumeLevel(nullptr, &level); },
         ARDUNE_E_NULL_PLACE},
        {"null id, mute", [&] { return Ardune_GetDeviceMute(nullptr, &mute); },
         ARDUNE_E_NULL_PLACE},
        {"null id, name", [&] { return Ardune_GetDeviceNameById(nullptr, text.data(), 8); },
         ARDUNE_E_NULL_PLACE},
        {"null id, set level", [] { return Ardune_SetDeviceVolumeLevel(nullptr, 5); },
         ARDUNE_E_NULL_PLACE},
        {"null id, set mute", [] { return Ardune_SetDeviceMute(nullptr, 1); }, ARDUNE_E_NULL_PLACE},
        {"null id, register", [&] { return Ardune_RegisterDevice(nullptr, window, 1); },
         ARDUNE_E_NULL_PLACE},
        {"null id, unregister one pair",
         [&] { return Ardune_UnregisterDevice(nullptr, window, kVolumeMessage); },
         ARDUNE_E_NULL_PLACE},
        {"null level", [] { return Ardune_GetDeviceVolumeLevel(L"render-2", nullptr); },
         ARDUNE_E_NULL_PLACE},
        {"null mute", [] { return Ardune_GetDeviceMute(L"render-2", nullptr); },
         ARDUNE_E_NULL_PLACE},
        {"null name", [] { return Ardune_GetDeviceNameById(L"render-2", nullptr, 8); },
         ARDUNE_E_NULL_PLACE},
        {"null default id", [] { return Ardune_GetDefaultDeviceId(0, nullptr, 8); },
         ARDUNE_E_NULL_PLACE},
        {"null needed", [&] { return Ardune_ListDevices(0, text.data(), 8, nullptr); },
         ARDUNE_E_NULL_PLACE},
        {"null list with room", [&] { return Ardune_ListDevices(0, nullptr, 8, &needed); },
         ARDUNE_E_NULL_PLACE},
        {"unknown id, level", [&] { return Ardune_GetDeviceVolumeLevel(L"render-9", &level); },
         kUnknownId},
        {"unknown id, mute", [&] { return Ardune_GetDeviceMute(L"", &mute); }, kUnknownId},
        {"unknown id, name", [&] { return Ardune_GetDeviceNameById(L"Render-1", text.data(), 8); },
         kUnknownId},
        {"unknown id, set", [] { return Ardune_SetDeviceVolumeLevel(L"render-9", 5); }, kUnknownId},
        {"not active, level", [&] { return Ardune_GetDeviceVolumeLevel(L"render-3", &level); },
         ARDUNE_E_DEVICE_NOT_ACTIVE},
        {"not active, name", [&] { return Ardune_GetDeviceNameById(L"render-3", text.data(), 8); },
         ARDUNE_E_DEVICE_NOT_ACTIVE},
        {"not active, set mute", [] { return Ardune_SetDeviceMute(L"render-3", 1); },
         ARDUNE_E_DEVICE_NOT_ACTIVE},
        {"level too high", [] { return Ardune_SetDeviceVolumeLevel(L"render-2", 101); },
         ARDUNE_E_LEVEL_TOO_HIGH},
        {"name too long", [&] { return Ardune_GetDeviceNameById(L"render-2", text.data(), 8); },
         ARDUNE_E_BUFFER_TOO_SMALL},
    };
    // The uninitialised pass has to come first, since Ardune_Init ends that state for the test. In
    // that pass the expected reason is ARDUNE_E_NOT_INITIALISED even for null arguments, so the
    // library must check its initialisation before it looks at its arguments.
    for (const bool initialised : {false, true}) {
        if (initialised) {
            ASSERT_EQ(Ardune_Init(), 1);
        }
        for (const Case& c : cases) {
            EXPECT_EQ(c.call(), 0) << c.name;
            EXPECT_EQ(Ardune_GetLastResult(), initialised ? c.reason : ARDUNE_E_NOT_INITIALISED)
                << c.name << (initialised ? "" : ", before the initialisation");
        }
    }
    EXPECT_EQ(level, 77u);
    EXPECT_EQ(mute, 77);
    EXPECT_EQ(text[0], L'?');
    EXPECT_EQ(needed, 77u);
    // An accepted level lies between 0 and 100 and reaches the platform as 0.0 to 1.0, so -1.0
    // shows that the refused 101 was never passed on.
    EXPECT_EQ(sim.Endpoint(L"render-2").lastScalarArgument, -1.0f);
}

TEST_F(Devices, AnIdThatNamesNoDeviceKeepsNothing) {
    ASSERT_EQ(Ardune_Init(), 1);
    // Both counts are taken after the initialisation, so only what the loop leaves behind can
    // change them.
    const long allocations = sim.LiveAllocations();
    const int clients = sim.RegisteredNotificationClients();
    unsigned int level = 0;
    for (int index = 0; index < 100; ++index) {
        // A new id in each pass, so anything kept per id would add up to a hundred entries.
        // Unregistering an id that was never registered is not an error and answers 1.
        const std::wstring id = L"no-such-device-" + std::to_wstring(index);
        EXPECT_EQ(Ardune_GetDeviceVolumeLevel(id.c_str(), &level), 0);
        EXPECT_EQ(Ardune_UnregisterDevice(id.c_str(), window, ARDUNE_ALL_MESSAGES), 1);
    }
    EXPECT_EQ(sim.LiveAllocations(), allocations);
    EXPECT_EQ(sim.RegisteredNotificationClients(), clients);
}

TEST_F(Devices, ALaterCallOnAHeldDeviceMakesOnePlatformCall) {
    ASSERT_EQ(Ardune_Init(), 1);
    unsigned int level = 0;
    // This first call takes up the device and may need several platform calls. Only the calls
    // after it are held to exactly one.
    ASSERT_EQ(Ardune_GetDeviceVolumeLevel(L"render-2", &level), 1);
    const std::vector<std::pair<const char*, std::function<int()>>> calls = {
        {"GetMasterVolumeLevelScalar",
         [&] { return Ardune_GetDeviceVolumeLevel(L"render-2", &level); }},
        {"GetMute",
         [] {
             int mute = 0;
             return Ardune_GetDeviceMute(L"render-2", &mute);
         }},
        {"SetMasterVolumeLevelScalar", [] { return Ardune_SetDeviceVolumeLevel(L"render-2", 9); }},
        {"SetMute", [] { return Ardune_SetDeviceMute(L"render-2", 1); }},
    };
    for (const auto& [platformCall, call] : calls) {
        // Lets the reports of the previous pass finish before the log is cleared. Otherwise a
        // platform call made while handling them could end up in this pass's log.
        sim.WaitForNotifications();
        sim.ClearCallLog();
        EXPECT_EQ(call(), 1) << platformCall;
        EXPECT_EQ(sim.CallLog(), (std::vector<std::string>{platformCall}));
    }
}

TEST_F(Devices, ADeviceThatCouldNotBeTakenIsTakenAgainByTheNextCall) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterDevice(L"render-2", window, kVolumeMessage), 1);
    unsigned int level = 0;
    // Each pass makes the device go away and return while one platform call is refused, so the
    // library cannot take it back at the report. Once the fault is cleared, the next export call
    // must succeed, and the window's registration must work again without being renewed.
    for (const char* call : {"Activate", "GetDevice", "GetState"}) {
        sim.ChangeDeviceState(L"render-2", DEVICE_STATE_NOTPRESENT);
        // Every rebuild of the report fails, the default output's too.
        sim.Fail(call, E_ACCESSDENIED);
        sim.ChangeDeviceState(L"render-2", DEVICE_STATE_ACTIVE);
        sim.WaitForNotifications();
        sim.ClearFaults();
        EXPECT_EQ(Ardune_GetDeviceVolumeLevel(L"render-2", &level), 1)
            << "a refused " << call << " when the device came back";
        EXPECT_EQ(level, 20u) << call;
        sim.ChangeVolume(L"render-2", 0.25f, FALSE);
        // Only the last message is checked, because others may have been posted earlier in the
        // pass.
        EXPECT_EQ(Parameters(window).back(), Parameter(25, 0)) << call;
        // Puts back 20 and muted, since the next pass expects to read level 20 again.
        sim.SetEndpoint(L"render-2", 0.20f, TRUE);
    }
}

TEST_F(Devices, ARegistrationOutlivesItsDeviceGoingAwayAndHearsItsReturnOnce) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterDevice(L"render-2", window, kVolumeMessage), 1);
    const long heldBefore = sim.OutstandingReferences();

    sim.ChangeDeviceState(L"render-2", DEVICE_STATE_NOTPRESENT);
    sim.WaitForNotifications();
    // The references are counted only after the reports and the thread pool's work are done. A
    // release still under way would make the count depend on timing.
    sim.WaitForThreadPool();
    unsigned int level = 0;
    EXPECT_EQ(Ardune_GetDeviceVolumeLevel(L"render-2", &level), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_DEVICE_NOT_ACTIVE);
    EXPECT_EQ(sim.OutstandingReferences(), heldBefore - 2)
        << "the device and its volume control are given back while it is away";
    EXPECT_TRUE(Parameters(window).empty());

    // The volume is changed while the device is away, so the message at its return must carry the
    // current state, 45 and muted, and not the 20 known before.
    sim.SetEndpoint(L"render-2", 0.45f, TRUE);
    sim.ChangeDeviceState(L"render-2", DEVICE_STATE_ACTIVE);
    // A second report of the same return tells nothing new.
    sim.ReportDeviceAdded(L"render-2");
    EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(45, 1)}));
    sim.ChangeVolume(L"render-2", 0.55f, FALSE);
    EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(55, 0)}));
    ASSERT_EQ(Ardune_GetDeviceVolumeLevel(L"render-2", &level), 1);
    EXPECT_EQ(level, 55u);
    EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
}

TEST_F(Devices, AnIdRegisteredBeforeItsDeviceExistsIsHeardOnceItIs) {
    ASSERT_EQ(Ardune_Init(), 1);
    // Registering an id the platform does not know answers 1, although reading its level right
    // after fails with kUnknownId. The registration waits for the device.
    ASSERT_EQ(Ardune_RegisterDevice(L"headset", window, kVolumeMessage), 1);
    unsigned int level = 0;
    EXPECT_EQ(Ardune_GetDeviceVolumeLevel(L"headset", &level), 0);
    EXPECT_EQ(Ardune_GetLastResult(), kUnknownId);

    sim.AddDevice(L"headset", eRender);
    // Set before the device is reported, so the first message already carries 25. A later change
    // then arrives as an ordinary volume message.
    sim.SetEndpoint(L"headset", 0.25f, FALSE);
    sim.ReportDeviceAdded(L"headset");
    EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(25, 0)}));
    sim.ChangeVolume(L"headset", 0.35f, FALSE);
    EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(35, 0)}));
}

TEST_F(Devices, ARegistrationNamesADeviceAndStaysWithItWhenTheDefaultChanges) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterDevice(L"render-1", window, kVolumeMessage), 1);
    ASSERT_EQ(Ardune_Register(other, kVolumeMessage), 1);
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    sim.WaitForNotifications();
    // The default output's registration follows the default; a device's stays with its device.
    Parameters(other);
    sim.ChangeVolume(L"render-1", 0.15f, FALSE);
    sim.ChangeVolume(L"render-2", 0.85f, FALSE);
    EXPECT_EQ(Parameters(window), (std::vector<WPARAM>{Parameter(15, 0)}));
    EXPECT_EQ(Parameters(other), (std::vector<WPARAM>{Parameter(85, 0)}));
}

TEST_F(Devices, DeviceChangesArePostedOncePerReportWithTheirSide) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterDeviceChanges(window, kChangesMessage), 1);
    // Shares the fmtid of the friendly name but has 2 as its pid. A comparison that looked at the
    // fmtid alone would take it for a rename and post a message.
    const PROPERTYKEY otherProperty{platform::kFriendlyNameKey.fmtid, 2};
    struct Case {
        const char* name;
        std::function<void()> report;
        std::vector<std::pair<WPARAM, LPARAM>> posted;
    };
    // The cases run in order on one simulated platform, so each starts from the state the earlier
    // ones left. A message is expected per report and not per difference: capture-2 is already
    // active when it is reported active, and that still posts. Only the eMultimedia output and the
    // eConsole microphone count as defaults here, so the eCommunications switch posts nothing.
    const std::vector<Case> cases = {
        {"an output stops being active",
         [&] { sim.ChangeDeviceState(L"render-2", DEVICE_STATE_UNPLUGGED); },
         {{ARDUNE_DEVICE_REMOVED, ARDUNE_SIDE_OUTPUT}}},
        {"a microphone becomes active",
         [&] { sim.ChangeDeviceState(L"capture-2", DEVICE_STATE_ACTIVE); },
         {{ARDUNE_DEVICE_ADDED, ARDUNE_SIDE_MICROPHONE}}},
        {"a microphone is added",
         [&] { sim.ReportDeviceAdded(L"capture-2"); },
         {{ARDUNE_DEVICE_ADDED, ARDUNE_SIDE_MICROPHONE}}},
        {"an output is removed",
         [&] { sim.ReportDeviceRemoved(L"render-3"); },
         {{ARDUNE_DEVICE_REMOVED, ARDUNE_SIDE_OUTPUT}}},
        {"the default output changes",
         [&] { sim.SwitchDefault(eRender, eMultimedia, L"render-2"); },
         {{ARDUNE_DEFAULT_DEVICE_CHANGED, ARDUNE_SIDE_OUTPUT}}},
        {"the default microphone changes",
         [&] { sim.SwitchDefault(eCapture, eConsole, L"capture-2"); },
         {{ARDUNE_DEFAULT_DEVICE_CHANGED, ARDUNE_SIDE_MICROPHONE}}},
        {"a default of another role changes",
         [&] { sim.SwitchDefault(eRender, eCommunications, L"render-2"); },
         {}},
        {"a device is renamed",
         [&] { sim.RenameDevice(L"capture-1", L"Mic (renamed)"); },
         {{ARDUNE_DEVICE_RENAMED, ARDUNE_SIDE_MICROPHONE}}},
        {"another property changes",
         [&] { sim.ReportPropertyValueChanged(L"render-1", otherProperty); },
         {}},
        {"a device the platform forgot, known before",
         [&] {
             // The platform has dropped the device before the report arrives and can no longer say
             // which side it was on. The side must come from what the library remembered, and for
             // that reason the unknown "ghost" below posts nothing.
             sim.RemoveDevice(L"render-3");
             sim.ReportDeviceRemoved(L"render-3");
         },
         {{ARDUNE_DEVICE_REMOVED, ARDUNE_SIDE_OUTPUT}}},
        {"a device never known", [&] { sim.ReportDeviceRemoved(L"ghost"); }, {}},
        {"a report without an id",
         [&] { sim.ReportDeviceState(nullptr, DEVICE_STATE_ACTIVE); },
         {}},
    };
    for (const Case& c : cases) {
        c.report();
        // Changes waits for the reports and empties the queue, so each case is compared with its
        // own messages only.
        EXPECT_EQ(Changes(window), c.posted) << c.name;
    }
}

TEST_F(Devices, ADeviceAddedAfterTheRegistrationIsPlacedOnItsSide) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterDeviceChanges(window, kChangesMessage), 1);
    // The device did not exist when the window was registered, so its side has to be found when
    // the report comes in.
    sim.AddDevice(L"capture-9", eCapture);
    sim.ReportDeviceAdded(L"capture-9");
    EXPECT_EQ(
        Changes(window),
        (std::vector<std::pair<WPARAM, LPARAM>>{{ARDUNE_DEVICE_ADDED, ARDUNE_SIDE_MICROPHONE}}));
    sim.WaitForThreadPool();
    EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
}

TEST_F(Devices, NothingIsPostedAfterAnUnregistration) {
    ASSERT_EQ(Ardune_Init(), 1);
    struct Case {
        const char* name;
        std::function<int()> unregister;
    };
    // With ARDUNE_ALL_MESSAGES the window does not narrow the call. The second case passes other,
    // yet the registration of window on render-2 must end. A null id with that value reaches every
    // device.
    const std::vector<Case> cases = {
        {"the pair", [&] { return Ardune_UnregisterDevice(L"render-2", window, kVolumeMessage); }},
        {"every message of that device",
         [&] { return Ardune_UnregisterDevice(L"render-2", other, ARDUNE_ALL_MESSAGES); }},
        {"every device's",
         [&] { return Ardune_UnregisterDevice(nullptr, other, ARDUNE_ALL_MESSAGES); }},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        const bool everyDevice = index == 2;
        ASSERT_EQ(Ardune_RegisterDevice(L"render-2", window, kVolumeMessage), 1);
        ASSERT_EQ(Ardune_RegisterDevice(L"capture-2", other, kVolumeMessage), 1);
        EXPECT_EQ(c.unregister(), 1) << c.name;
        sim.ChangeVolume(L"render-2", 0.5f, FALSE);
        EXPECT_TRUE(Parameters(window).empty()) << c.name;
        sim.ChangeVolume(L"capture-2", 0.5f, FALSE);
        // Only the null id reaches the other device's list.
        EXPECT_EQ(Parameters(other).size(), everyDevice ? 0u : 1u) << c.name;
        // The first two cases leave the registration on capture-2 in place. Registrations of the
        // same pair add up, so without this the next pass would hear the change twice.
        Ardune_UnregisterDevice(nullptr, nullptr, ARDUNE_ALL_MESSAGES);
    }

    ASSERT_EQ(Ardune_RegisterDeviceChanges(window, kChangesMessage), 1);
    ASSERT_EQ(Ardune_UnregisterDeviceChanges(window, kChangesMessage), 1);
    sim.ChangeDeviceState(L"render-2", DEVICE_STATE_DISABLED);
    EXPECT_TRUE(Messages(window).empty());
}

TEST_F(Devices, ReportsAllocateNothingOnceTheDevicesAreHeld) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterDevice(L"render-2", window, kVolumeMessage), 1);
    ASSERT_EQ(Ardune_RegisterDeviceChanges(other, kChangesMessage), 1);
    // Warm up: the release queue makes its room once.
    sim.RenameDevice(L"render-2", L"Headphones");
    sim.ChangeVolume(L"render-2", 0.3f, FALSE);
    Parameters(window);
    Changes(other);
    // Counts every allocation made so far and not just those still live, so memory taken and freed
    // again inside the loop would also be noticed.
    const long allocations = sim.Allocations();
    for (int index = 0; index < 20; ++index) {
        sim.ChangeVolume(L"render-2", 0.01f * static_cast<float>(index), FALSE);
        sim.RenameDevice(L"render-2", L"Headphones " + std::to_wstring(index));
        // The default microphone starts as capture-1 and the first pass picks capture-2, so each
        // pass is a real change. With the rename that makes two device changes a pass, 40 in all,
        // beside 20 volume messages.
        sim.SwitchDefault(eCapture, eConsole, index % 2 == 0 ? L"capture-2" : L"capture-1");
    }
    sim.WaitForNotifications();
    EXPECT_EQ(sim.Allocations(), allocations);
    EXPECT_EQ(Parameters(window).size(), 20u);
    EXPECT_EQ(Changes(other).size(), 40u);
}

TEST_F(Devices, ThreadsThatNameANewDeviceAtOnceShareOneController) {
    ASSERT_EQ(Ardune_Init(), 1);
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Sized before the threads start and filled with -1. Each thread writes only its own element,
    // so no lock is needed, and an element that was never written cannot pass for a success.
    std::vector<int> results(kThreads, -1);
    for (int index = 0; index < kThreads; ++index) {
        threads.emplace_back([&results, index, this] {
            results[static_cast<std::size_t>(index)] =
                Ardune_RegisterDevice(L"render-2", window, kVolumeMessage);
        });
    }
    for (std::thread& thread : threads) {
        // All threads are joined before the results are read and before the volume changes, so the
        // eight registrations are complete by then. One change must then post eight equal
        // messages, one for each registration.
        thread.join();
    }
    EXPECT_EQ(results, std::vector<int>(kThreads, 1));
    sim.ChangeVolume(L"render-2", 0.5f, FALSE);
    // Every registration once: none went to a second controller of the same device.
    EXPECT_EQ(Parameters(window), std::vector<WPARAM>(kThreads, Parameter(50, 0)));
}

}  // namespace
}  // namespace ardune::testing
