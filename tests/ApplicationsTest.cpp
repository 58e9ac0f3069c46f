// Every application of the default output, through the exports and the simulated platform's
// sessions: the list, the level and mute of a process over its sessions, its name, the messages,
// a switch of the default output, and a platform without sessions.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

constexpr UINT kVolumeMessage = 0x8201;
constexpr UINT kListMessage = 0x8202;
// The top bit of the constant is set, so the cast gives the negative int that Ardune_GetLastResult
// is compared with.
constexpr int kNotFound = static_cast<int>(0x80070490u);
constexpr int kNotImplemented = static_cast<int>(0x80004001u);

// Builds the wParam expected in a volume message: the level in the low 16 bits, the mute above
// them. Word(25, 1) is 25 + 65536 = 65561.
WPARAM Word(WORD level, WORD muted) {
    return static_cast<WPARAM>(level) | (static_cast<WPARAM>(muted) << 16);
}

// Gives each test a default output, render-1, whose sessions cover the cases that matter: a
// process with two sessions that differ in level and mute (300), one with a single session (100),
// an idle one (200), an expired one (400) and the system sounds. Only the sessions that tests
// change or read later keep their ids. Expected lists and levels throughout the tests follow from
// these rows, so a changed row changes many expectations.
class Applications : public SimulatedPlatformTest {
  protected:
    HWND window = nullptr;
    sim::SessionId playerFirst{};
    sim::SessionId playerSecond{};
    sim::SessionId chat{};

    void SetUp() override {
        SimulatedPlatformTest::SetUp();
        window = sim.CreateWindow();
        sim.AddDevice(L"render-1", eRender);
        sim.AddDevice(L"render-2", eRender);
        sim.SetDefaultForAllRoles(eRender, L"render-1");
        sim.AddProcess(300, L"C:\\Games\\player.exe");
        sim.AddProcess(100, L"C:\\Program Files\\Chat\\chat.exe");
        sim.AddProcess(200, L"D:\\idle.exe");
        sim.AddProcess(400, L"C:\\gone.exe");
        // The order of adding counts. This is the first session of process 300, so its 0.30 is the
        // level reported for the process, and the chat's session must stay second for the test
        // that makes the second GetProcessId call fail.
        playerFirst = sim.AddSession(L"render-1", 300, AudioSessionStateActive, 0.30f, TRUE);
        chat = sim.AddSession(L"render-1", 100, AudioSessionStateActive, 0.55f, FALSE);
        playerSecond = sim.AddSession(L"render-1", 300, AudioSessionStateInactive, 0.70f, FALSE);
        sim.AddSession(L"render-1", 200, AudioSessionStateInactive, 1.0f, FALSE);
        sim.AddSession(L"render-1", 400, AudioSessionStateExpired, 1.0f, FALSE);
        sim.AddSystemSoundsSession(L"render-1");
    }

    void TearDown() override {
        // The base class tears down first, so that what is released there is not counted below as
        // left over.
        SimulatedPlatformTest::TearDown();
        EXPECT_EQ(sim.OpenProcessHandles(), 0) << "a process handle was not closed";
        EXPECT_EQ(sim.RegisteredWaits(), 0) << "a wait on a process was not ended";
        EXPECT_EQ(sim.RegisteredSessionNotifications(), 0);
        EXPECT_EQ(sim.RegisteredSessionEvents(), 0);
    }

    // Asks twice, as a host does: once without room to learn the number, then with room for it.
    // The first call answers 0 because the ids did not fit, except for an empty list, which
    // answers 1. Since each use makes two calls, a test about what one single call answers has to
    // call the export itself.
    std::vector<unsigned int> List() {
        unsigned int count = 0;
        const int asked = Ardune_ListApplications(nullptr, 0, &count);
        EXPECT_EQ(asked, count == 0 ? 1 : 0) << "an empty list fits in no room";
        // One place more than needed, so that an empty list still passes a real array; the resize
        // below drops the filler.
        std::vector<unsigned int> ids(count + 1, 777);
        EXPECT_EQ(
            Ardune_ListApplications(ids.data(), static_cast<unsigned int>(ids.size()), &count), 1);
        ids.resize(count);
        return ids;
    }

    // The world of a new test, for a table's next row.
    void StartAgain() {
        // The library lets go before the simulated platform is reset under it. On a table's first
        // row nothing is initialised yet, so the answer is not checked.
        Ardune_DeInit();
        sim.Reset();
        SetUp();
    }

    // Initialises, then has the next call of that name (after `skip` of them) fail: once the
    // initialisation's own work is done, so that the failure strikes a call of applications.
    bool InitialiseThenFailOnce(const char* call, HRESULT result, int skip = 0) {
        if (Ardune_Init() != 1) {
            return false;
        }
        sim.WaitForNotifications();
        sim.WaitForThreadPool();
        // The last argument limits the failure to one call. With skip 1 the first call of that
        // name succeeds, the second fails, and later ones succeed again.
        sim.Fail(call, result, skip, 1);
        return true;
    }

    // Gives the messages of one kind in the order they were posted, after waiting for
    // notifications and pool work that could still post more. It leaves them in the window, so a
    // test that looks again calls TakeMessages in between, or it would see the old ones too.
    std::vector<std::pair<WPARAM, LPARAM>> Posted(UINT message) {
        sim.WaitForNotifications();
        sim.WaitForThreadPool();
        std::vector<std::pair<WPARAM, LPARAM>> posted;
        for (const sim::PostedMessage& m : sim.Messages(window)) {
            if (m.message == message) {
                posted.emplace_back(m.wParam, m.lParam);
            }
        }
        return posted;
    }
};

TEST_F(Applications, EachProcessWithASessionIsListedOnceInAscendingOrder) {
    ASSERT_EQ(Ardune_Init(), 1);
    // The expired session's process and the system sounds are left out; idle ones are not.
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));

    unsigned int count = 0;
    EXPECT_EQ(Ardune_ListApplications(nullptr, 0, &count), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 3u);
    std::array<unsigned int, 2> small{777, 777};
    // Set back to 0, so that the 3 checked below must come from the failing call and not from the
    // one before.
    count = 0;
    EXPECT_EQ(Ardune_ListApplications(small.data(), 2, &count), 0);
    EXPECT_EQ(count, 3u) << "the number is given also when they did not fit";
    EXPECT_EQ(small, (std::array<unsigned int, 2>{777, 777})) << "nothing written";
}

TEST_F(Applications, TheLevelIsTheFirstSessionsAndTheMuteEverySessions) {
    ASSERT_EQ(Ardune_Init(), 1);
    unsigned int level = 0;
    // Neither 0 nor 1, so that the 0 expected below must have been written by the call.
    int mute = 7;
    ASSERT_EQ(Ardune_GetApplicationVolumeLevel(300, &level), 1);
    // 0.30 of the first session gives 30; the second session's 0.70 plays no part.
    EXPECT_EQ(level, 30u);
    ASSERT_EQ(Ardune_GetApplicationMute(300, &mute), 1);
    EXPECT_EQ(mute, 0) << "one of its two sessions is not muted";
    // The level stays at 0.70 and only the mute changes. Now both sessions are muted, so the
    // process is.
    sim.ChangeSessionVolume(playerSecond, 0.70f, TRUE);
    // The change reaches the library as a notification; without this wait the mute could be read
    // before it arrived.
    sim.WaitForNotifications();
    ASSERT_EQ(Ardune_GetApplicationMute(300, &mute), 1);
    EXPECT_EQ(mute, 1);
}

TEST_F(Applications, AChangeReachesEverySessionOfTheProcessAndNoOther) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_SetApplicationVolumeLevel(300, 64), 1);
    // The sessions stood at 0.30 and 0.70. Both take the level itself, 64 / 100, and keep no
    // distance from each other.
    EXPECT_FLOAT_EQ(sim.SessionVolume(playerFirst).volume, 0.64f);
    EXPECT_FLOAT_EQ(sim.SessionVolume(playerSecond).volume, 0.64f);
    EXPECT_FLOAT_EQ(sim.SessionVolume(chat).volume, 0.55f);
    // A mute of 9 has to arrive at the sessions as exactly TRUE, not as 9.
    ASSERT_EQ(Ardune_SetApplicationMute(300, 9), 1);
    EXPECT_EQ(sim.SessionVolume(playerFirst).mute, TRUE);
    EXPECT_EQ(sim.SessionVolume(playerSecond).mute, TRUE);
    EXPECT_EQ(sim.SessionVolume(chat).mute, FALSE);
    ASSERT_EQ(Ardune_SetApplicationMute(300, 0), 1);
    EXPECT_EQ(sim.SessionVolume(playerSecond).mute, FALSE);
}

TEST_F(Applications, TheNameIsTheExecutablesFileName) {
    ASSERT_EQ(Ardune_Init(), 1);
    std::array<wchar_t, ARDUNE_DEVICE_NAME_CAPACITY> name{};
    ASSERT_EQ(Ardune_GetApplicationName(300, name.data(), ARDUNE_DEVICE_NAME_CAPACITY), 1);
    EXPECT_EQ(std::wstring(name.data()), L"player.exe");
    ASSERT_EQ(Ardune_GetApplicationName(100, name.data(), ARDUNE_DEVICE_NAME_CAPACITY), 1);
    EXPECT_EQ(std::wstring(name.data()), L"chat.exe");
    // Refilled so that a name cut to fit, or a lone NUL, would show in the first character after
    // the failed call.
    name.fill(L'?');
    // "chat.exe" and its NUL take 9 characters.
    EXPECT_EQ(Ardune_GetApplicationName(100, name.data(), 8), 0);
    EXPECT_EQ(Ardune_GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(name[0], L'?');
    // Exactly enough room: 8 letters and the NUL.
    EXPECT_EQ(Ardune_GetApplicationName(100, name.data(), 9), 1);
}

TEST_F(Applications, BadInputAnswersZeroWithItsReasonAndWritesNothing) {
    struct Case {
        const char* name;
        std::function<int()> call;
        int reason;
    };
    // The cases share these places through their captures. They hold 777 from here to the end, so
    // one check after both passes shows that none of the failing calls wrote to them.
    unsigned int level = 777;
    int mute = 777;
    unsigned int count = 777;
    std::array<wchar_t, 16> text{};
    text.fill(L'?');
    // Each row breaks one thing and keeps the rest valid, so its reason is unambiguous. A null
    // list is refused only with room above 0; with room 0 it is the ordinary way to ask for the
    // number.
    const std::vector<Case> cases = {
        {"process 0", [&] { return Ardune_GetApplicationVolumeLevel(0, &level); }, kNotFound},
        {"no such process", [&] { return Ardune_GetApplicationMute(555, &mute); }, kNotFound},
        {"an expired session's process", [&] { return Ardune_SetApplicationMute(400, 1); },
         kNotFound},
        {"no such process, name", [&] { return Ardune_GetApplicationName(555, text.data(), 16); },
         kNotFound},
        {"level too high", [] { return Ardune_SetApplicationVolumeLevel(300, 101); },
         ARDUNE_E_LEVEL_TOO_HIGH},
        {"null level", [] { return Ardune_GetApplicationVolumeLevel(300, nullptr); },
         ARDUNE_E_NULL_PLACE},
        {"null mute", [] { return Ardune_GetApplicationMute(300, nullptr); }, ARDUNE_E_NULL_PLACE},
        {"null name", [] { return Ardune_GetApplicationName(300, nullptr, 16); },
         ARDUNE_E_NULL_PLACE},
        {"null count", [] { return Ardune_ListApplications(nullptr, 0, nullptr); },
         ARDUNE_E_NULL_PLACE},
        {"null list with room", [&] { return Ardune_ListApplications(nullptr, 4, &count); },
         ARDUNE_E_NULL_PLACE},
    };
    // The pass without initialisation has to come first, since nothing here undoes Ardune_Init. In
    // it even null places and a level of 101 answer ARDUNE_E_NOT_INITIALISED: that check goes
    // before those of the arguments.
    for (const bool initialised : {false, true}) {
        if (initialised) {
            ASSERT_EQ(Ardune_Init(), 1);
        }
        for (const Case& c : cases) {
            EXPECT_EQ(c.call(), 0) << c.name;
            // Read directly after the call, before the next case can replace the result.
            EXPECT_EQ(Ardune_GetLastResult(), initialised ? c.reason : ARDUNE_E_NOT_INITIALISED)
                << c.name;
        }
    }
    EXPECT_EQ(level, 777u);
    EXPECT_EQ(mute, 777);
    EXPECT_EQ(count, 777u);
    EXPECT_EQ(text[0], L'?');
    // The refused level of 101 reached no session, not even cut down to 100.
    EXPECT_FLOAT_EQ(sim.SessionVolume(playerFirst).volume, 0.30f);
}

TEST_F(Applications, EveryChangeOfAnApplicationIsPostedWithItsWordAndProcess) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    unsigned int count = 0;
    Ardune_ListApplications(nullptr, 0, &count);
    sim.ChangeSessionVolume(chat, 0.25f, TRUE);
    // 0.25 and muted give Word(25, 1), and lParam carries the process id.
    EXPECT_EQ(Posted(kVolumeMessage), (std::vector<std::pair<WPARAM, LPARAM>>{{Word(25, 1), 100}}));
    sim.TakeMessages(window);
    // The library's own change, on each of the process's sessions: the first session's level.
    ASSERT_EQ(Ardune_SetApplicationVolumeLevel(300, 40), 1);
    const auto posted = Posted(kVolumeMessage);
    // One message for each of the two sessions set. The assertion also guards back() below, which
    // must not be called on an empty vector.
    ASSERT_EQ(posted.size(), 2u);
    // The mute is 0 although the first session is muted, because the second is not: the word
    // follows the same rule as Ardune_GetApplicationMute.
    EXPECT_EQ(posted.back(), (std::pair<WPARAM, LPARAM>{Word(40, 0), 300}));
    sim.TakeMessages(window);
    ASSERT_EQ(Ardune_UnregisterApplications(window, kVolumeMessage, kListMessage), 1);
    // The messages were taken before the unregistration, so one found now could only come from
    // this change.
    sim.ChangeSessionVolume(chat, 0.35f, FALSE);
    EXPECT_TRUE(Posted(kVolumeMessage).empty());
}

TEST_F(Applications, AVolumeReportAllocatesNothingAndWaitsForNoWork) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    unsigned int count = 0;
    Ardune_ListApplications(nullptr, 0, &count);
    // Work left over from the registration and the listing has to finish first, or its allocations
    // would fall into the measured stretch.
    sim.WaitForThreadPool();
    const long allocations = sim.Allocations();
    // The levels run from 0.00 to 0.19, each different from the one before and the first from the
    // chat's 0.55, so there are 20 real changes and 20 messages are due.
    for (int index = 0; index < 20; ++index) {
        sim.ChangeSessionVolume(chat, 0.01f * static_cast<float>(index), FALSE);
    }
    // This comes before the allocations are compared because Posted waits until the reports have
    // been delivered.
    EXPECT_EQ(Posted(kVolumeMessage).size(), 20u);
    EXPECT_EQ(sim.Allocations(), allocations);
}

TEST_F(Applications, ApplicationsThatAppearAndGoArePostedOnce) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    unsigned int count = 0;
    Ardune_ListApplications(nullptr, 0, &count);
    sim.AddProcess(500, L"C:\\new.exe");
    const sim::SessionId added = sim.AddSession(L"render-1", 500);
    // A second session of a process already listed is no news.
    sim.AddSession(L"render-1", 100);
    // The whole vector is compared, so a second message, for process 500 or for the new session of
    // process 100, would fail here.
    EXPECT_EQ(Posted(kListMessage),
              (std::vector<std::pair<WPARAM, LPARAM>>{{ARDUNE_APPLICATION_ADDED, 500}}));
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300, 500}));
    sim.TakeMessages(window);
    // It was the only session of process 500, so the application goes with it.
    sim.ChangeSessionState(added, AudioSessionStateExpired);
    EXPECT_EQ(Posted(kListMessage),
              (std::vector<std::pair<WPARAM, LPARAM>>{{ARDUNE_APPLICATION_REMOVED, 500}}));
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));
    sim.TakeMessages(window);
    sim.DisconnectSession(chat, DisconnectReasonDeviceRemoval);
    // Process 100 keeps the session it had before.
    EXPECT_TRUE(Posted(kListMessage).empty());
}

TEST_F(Applications, AnApplicationWhoseProcessEndedGoes) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));
    // Its two sessions stay as they were: only the process's end tells.
    sim.WaitForThreadPool();
    sim.TakeMessages(window);
    sim.EndProcess(300);
    // The platform's wait on the process tells on a thread of its own, in its own time.
    ASSERT_TRUE(sim.WaitForMessages(window, 1));
    // One message, though the process had two sessions.
    EXPECT_EQ(Posted(kListMessage),
              (std::vector<std::pair<WPARAM, LPARAM>>{{ARDUNE_APPLICATION_REMOVED, 300}}));
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200}));
    unsigned int level = 0;
    // From now on the process is answered for like one that never existed.
    EXPECT_EQ(Ardune_GetApplicationVolumeLevel(300, &level), 0);
    EXPECT_EQ(Ardune_GetLastResult(), kNotFound);
}

TEST_F(Applications, AProcessThatEndedBeforeItsSessionsWereTakenIsNoApplication) {
    sim.AddProcess(700, L"C:\\ended.exe");
    sim.AddSession(L"render-1", 700);
    // The process ends before Ardune_Init while its session stays, so no later event would take it
    // off the list: its end has to be noticed when the sessions are taken.
    sim.EndProcess(700);
    ASSERT_EQ(Ardune_Init(), 1);
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));
}

TEST_F(Applications, ARegistrationAloneHearsTheApplications) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    // No list was asked for before this change, unlike in the tests above, so the registration
    // itself must have begun following the sessions.
    sim.ChangeSessionVolume(chat, 0.45f, FALSE);
    EXPECT_EQ(Posted(kVolumeMessage), (std::vector<std::pair<WPARAM, LPARAM>>{{Word(45, 0), 100}}));
}

TEST_F(Applications, EveryOneOfManyApplicationsThatGoIsTold) {
    std::vector<sim::SessionId> sessions;
    for (DWORD id = 1000; id < 1020; ++id) {
        // All 20 share one file name: applications are told apart by process id, not by name.
        sim.AddProcess(id, L"C:\\many.exe");
        sessions.push_back(sim.AddSession(L"render-1", id));
    }
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    // The 20 made here and processes 100, 200 and 300 of the fixture.
    EXPECT_EQ(List().size(), 23u);
    sim.WaitForThreadPool();
    // The first ten go because their session expires, the other ten because their process ends, so
    // both ways of going are under way together.
    for (std::size_t index = 0; index < 10; ++index) {
        sim.ChangeSessionState(sessions[index], AudioSessionStateExpired);
    }
    for (DWORD id = 1010; id < 1020; ++id) {
        sim.EndProcess(id);
    }
    // Process ends are told on the platform's own threads, so the test waits for the 20th message.
    // The exact count below then shows that none was told twice.
    ASSERT_TRUE(sim.WaitForMessages(window, 20));
    sim.WaitForThreadPool();
    EXPECT_EQ(Posted(kListMessage).size(), 20u);
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));
}

TEST_F(Applications, AfterASwitchTheyAreTheNewDevicesAndTheHostIsToldToListAgain) {
    sim.AddProcess(600, L"C:\\other.exe");
    sim.AddSession(L"render-2", 600, AudioSessionStateActive, 0.2f, FALSE);
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));
    // Only the multimedia role moves; the fixture had set render-1 for all roles.
    sim.SwitchDefault(eRender, eMultimedia, L"render-2");
    // One message with process 0 stands for the whole change: there is no removal for 100, 200 and
    // 300 and no addition for 600.
    EXPECT_EQ(Posted(kListMessage),
              (std::vector<std::pair<WPARAM, LPARAM>>{{ARDUNE_APPLICATIONS_CHANGED, 0}}));
    EXPECT_EQ(List(), (std::vector<unsigned int>{600}));
    unsigned int level = 0;
    ASSERT_EQ(Ardune_GetApplicationVolumeLevel(600, &level), 1);
    EXPECT_EQ(level, 20u);
}

TEST_F(Applications, WithoutSessionsEveryApplicationCallAnswersThePlatformsReason) {
    // Set before the initialisation, which must succeed all the same.
    sim.SetSessionsUnsupported(true);
    ASSERT_EQ(Ardune_Init(), 1);
    unsigned int count = 777;
    EXPECT_EQ(Ardune_ListApplications(nullptr, 0, &count), 0);
    EXPECT_EQ(Ardune_GetLastResult(), kNotImplemented);
    // A refused listing leaves the count alone, unlike one that merely lacks room, which still
    // writes the number.
    EXPECT_EQ(count, 777u);
    EXPECT_EQ(Ardune_SetApplicationMute(300, 1), 0);
    EXPECT_EQ(Ardune_GetLastResult(), kNotImplemented);
    // The registration is accepted although there is nothing to follow, so a host need not treat
    // such a platform differently.
    EXPECT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    // And nothing else changes.
    unsigned int level = 0;
    EXPECT_EQ(Ardune_GetVolumeLevel(&level), 1);
}

// A taking that the platform refused, or that missed part of the sessions, is not kept: the
// next call takes them again, answers from the new taking, and tells the hosts to list again.
TEST_F(Applications, TheCallAfterARefusedTakingTakesTheSessionsAgain) {
    // The two names stand for two steps of one taking; a failure at either must lead to the same
    // recovery.
    for (const char* refused : {"Activate", "GetSessionEnumerator"}) {
        SCOPED_TRACE(refused);
        StartAgain();
        ASSERT_TRUE(InitialiseThenFailOnce(refused, E_OUTOFMEMORY));
        // The registration takes the sessions first, and is kept when the taking fails.
        EXPECT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
        // The single failure was used up by the registration, so this call is the first that can
        // take the sessions whole.
        EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));
        EXPECT_EQ(Posted(kListMessage),
                  (std::vector<std::pair<WPARAM, LPARAM>>{{ARDUNE_APPLICATIONS_CHANGED, 0}}));
    }
}

TEST_F(Applications, ASessionThatCouldNotBeFollowedIsFoundByTheNextCall) {
    // The chat's session is the second the platform lists.
    ASSERT_TRUE(InitialiseThenFailOnce("GetProcessId", E_FAIL, 1));
    // List() would not do here: its first call would meet the failure and its second would already
    // repair it, hiding the short answer. With room for 8 ids each call below is one complete
    // request.
    std::array<unsigned int, 8> ids{};
    unsigned int count = 0;
    ASSERT_EQ(Ardune_ListApplications(ids.data(), ids.size(), &count), 1);
    // The call succeeds with what it could follow. Process 100 is missing because its only session
    // is the one whose GetProcessId failed; the next call brings it back.
    EXPECT_EQ(std::vector<unsigned int>(ids.begin(), ids.begin() + count),
              (std::vector<unsigned int>{200, 300}));
    ASSERT_EQ(Ardune_ListApplications(ids.data(), ids.size(), &count), 1);
    EXPECT_EQ(std::vector<unsigned int>(ids.begin(), ids.begin() + count),
              (std::vector<unsigned int>{100, 200, 300}));
    unsigned int level = 0;
    ASSERT_EQ(Ardune_GetApplicationVolumeLevel(100, &level), 1);
    // 0.55 read as 55 shows that the session can be used again and not only listed.
    EXPECT_EQ(level, 55u);
}

// Without the notification of new sessions, or outside the multithreaded apartment where it is
// delivered, new sessions would never be heard of: the next call takes the sessions again.
TEST_F(Applications, NewSessionsAreHeardOfOnceTheirNotificationCouldBeRegistered) {
    for (const char* refused : {"RegisterSessionNotification", "CoInitializeEx"}) {
        SCOPED_TRACE(refused);
        StartAgain();
        ASSERT_TRUE(InitialiseThenFailOnce(refused, E_OUTOFMEMORY));
        // The failure costs only the news of later sessions: those already there are listed in
        // full. The calls after the failed one are what take the sessions again.
        EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));
        ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
        // Called for its waits alone. What the new taking posted has to be in the window before
        // TakeMessages clears it, or it would mix with the addition checked below.
        Posted(kListMessage);
        sim.TakeMessages(window);
        sim.AddProcess(500, L"C:\\new.exe");
        sim.AddSession(L"render-1", 500);
        EXPECT_EQ(Posted(kListMessage),
                  (std::vector<std::pair<WPARAM, LPARAM>>{{ARDUNE_APPLICATION_ADDED, 500}}));
    }
}

// A wait that would not be unregistered may still call back: its watch and its handle stay
// until the wait is ended, and the process's later end reaches nothing that was given back.
TEST_F(Applications, AWaitThatCouldNotBeUnregisteredIsEndedLater) {
    ASSERT_EQ(Ardune_Init(), 1);
    ASSERT_EQ(Ardune_RegisterApplications(window, kVolumeMessage, kListMessage), 1);
    EXPECT_EQ(List(), (std::vector<unsigned int>{100, 200, 300}));
    sim.WaitForThreadPool();
    // Only the next unregistration fails, so a later attempt to end the same wait can succeed.
    sim.Fail("UnregisterWaitEx", E_FAIL, 0, 1);
    // The chat's session is the only one of process 100, so its expiry removes the application and
    // the wait on its process is no longer needed.
    sim.ChangeSessionState(chat, AudioSessionStateExpired);
    EXPECT_EQ(Posted(kListMessage),
              (std::vector<std::pair<WPARAM, LPARAM>>{{ARDUNE_APPLICATION_REMOVED, 100}}));
    // The wait that could not be unregistered is still in place, so this end can fire it after the
    // application has already gone.
    sim.EndProcess(100);
    sim.WaitForThreadPool();
    EXPECT_EQ(List(), (std::vector<unsigned int>{200, 300}));
    // Torn down here and not left to TearDown, so that Violations also covers what the teardown
    // does. The fixture's TearDown then checks that no wait and no process handle is left.
    Ardune_DeInit();
    EXPECT_EQ(sim.Violations(), std::vector<std::string>{});
}

}  // namespace
}  // namespace ardune::testing
