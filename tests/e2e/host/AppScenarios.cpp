// Scenarios of every application's own volume, against the host's own fake audio system, whose
// audio sessions name real processes that the scenarios start (copies of the application helper,
// player.exe, chat.exe and recorder.exe): the list of applications and its buffer, the names read
// from the executables, the level and mute state of a process with one session and of one with
// two, setting them, the volume and list messages for the changes of others and of the library,
// for new sessions, expired and disconnected ones and processes that end, a switch of the default
// output, unregistration, bad input and a teardown that gives back everything. And one scenario on
// Wine's own audio, which offers no sessions.
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "AppProcess.h"
#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "HandOffWindow.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "WineAudio.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

constexpr UINT kAppVolumeMessage = WM_APP + 6;
constexpr UINT kAppListMessage = WM_APP + 7;
constexpr UINT kOtherAppVolumeMessage = WM_APP + 8;
constexpr UINT kOtherAppListMessage = WM_APP + 9;

// What Wine 8's session manager answers to listing the sessions and to registering for new ones.
constexpr int kNotImplemented = static_cast<int>(0x80004001u);

// --- The processes and the set-up ---------------------------------------------------------------

// The helper's copies, started in this order. They are made before the fake and the library, so
// that they outlive both: a process that ends is a step that a scenario takes on purpose.
struct Apps {
    AppProcess player{L"player.exe"};
    AppProcess chat{L"chat.exe"};
    AppProcess recorder{L"recorder.exe"};

    bool Started() const {
        return Check(player.Started() && chat.Started() && recorder.Started(),
                     "the three application helpers started");
    }
};

struct AppsSetUp {
    Apps apps;
    FakeSetUp fake;
};

unsigned Pid(const AppProcess& process) {
    return static_cast<unsigned>(process.Id());
}

std::string Describe(const std::vector<unsigned>& pids) {
    std::string text;
    for (unsigned pid : pids) {
        text += (text.empty() ? "" : ", ") + std::to_string(pid);
    }
    return "[" + text + "]";
}

std::vector<unsigned> Ascending(std::vector<unsigned> pids) {
    std::sort(pids.begin(), pids.end());
    return pids;
}

bool Near(float scalar, float expected) {
    return scalar > expected - 0.005f && scalar < expected + 0.005f;
}

void CheckSessionVolume(const FakeSession& session, float volume, bool muted,
                        const std::string& when) {
    Check(Near(session.Volume(), volume) && session.Muted() == muted,
          "the " + session.Name() + " has the volume " + std::to_string(volume) +
              (muted ? ", muted, " : ", not muted, ") + when + "; it has " +
              std::to_string(session.Volume()) + (session.Muted() ? ", muted" : ", not muted"));
}

void CheckReasonIs(ArduneLibrary& library, int expected, const std::string& what) {
    CheckEqual(static_cast<unsigned>(library.GetLastResult()), static_cast<unsigned>(expected),
               "GetLastResult after " + what);
}

// --- What the exports answer --------------------------------------------------------------------

void CheckAppLevel(ArduneLibrary& library, unsigned pid, unsigned expected,
                   const std::string& when) {
    unsigned level = kUnwritten;
    CheckEqual(library.GetApplicationVolumeLevel(pid, &level), 1,
               "GetApplicationVolumeLevel " + when);
    CheckEqual(level, expected, "the application's level " + when);
}

void CheckAppMute(ArduneLibrary& library, unsigned pid, int expected, const std::string& when) {
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetApplicationMute(pid, &mute), 1, "GetApplicationMute " + when);
    CheckEqual(mute, expected, "the application's mute state " + when);
}

// Every function that takes a process id answering 0 with `reason`, writing nothing.
void CheckAppRefused(ArduneLibrary& library, unsigned pid, int reason, const std::string& when) {
    unsigned level = kUnwritten;
    CheckEqual(library.GetApplicationVolumeLevel(pid, &level), 0,
               "GetApplicationVolumeLevel " + when);
    CheckEqual(level, kUnwritten, "GetApplicationVolumeLevel leaves the place unwritten " + when);
    CheckReasonIs(library, reason, "GetApplicationVolumeLevel " + when);
    int mute = static_cast<int>(kUnwritten);
    CheckEqual(library.GetApplicationMute(pid, &mute), 0, "GetApplicationMute " + when);
    CheckEqual(mute, static_cast<int>(kUnwritten),
               "GetApplicationMute leaves the place unwritten " + when);
    CheckReasonIs(library, reason, "GetApplicationMute " + when);
    std::vector<wchar_t> name(ARDUNE_DEVICE_NAME_CAPACITY, L'x');
    CheckEqual(library.GetApplicationName(pid, name.data(), ARDUNE_DEVICE_NAME_CAPACITY), 0,
               "GetApplicationName " + when);
    Check(name[0] == L'x', "GetApplicationName writes nothing " + when);
    CheckReasonIs(library, reason, "GetApplicationName " + when);
    CheckEqual(library.SetApplicationVolumeLevel(pid, 50), 0, "SetApplicationVolumeLevel " + when);
    CheckReasonIs(library, reason, "SetApplicationVolumeLevel " + when);
    CheckEqual(library.SetApplicationMute(pid, 1), 0, "SetApplicationMute " + when);
    CheckReasonIs(library, reason, "SetApplicationMute " + when);
}

// The list as a host reads it: the number first (a null list with a capacity of 0, answered 1 for
// an empty list and else 0 with ARDUNE_E_BUFFER_TOO_SMALL), then exactly that room.
std::vector<unsigned> ListedPids(ArduneLibrary& library, const std::string& when) {
    const std::string call = "ListApplications " + when;
    unsigned count = kUnwritten;
    const int asked = library.ListApplications(nullptr, 0, &count);
    if (!Check(count != kUnwritten && count < 1000,
               call + " for the number gives it: " + std::to_string(count))) {
        return {};
    }
    if (count == 0) {
        CheckEqual(asked, 1, call + " for the number, with none");
        return {};
    }
    CheckEqual(asked, 0, call + " for the number");
    CheckReasonIs(library, ARDUNE_E_BUFFER_TOO_SMALL, call + " for the number");
    std::vector<unsigned> pids(count + 1, kUnwritten);
    unsigned countAgain = kUnwritten;
    CheckEqual(library.ListApplications(pids.data(), count, &countAgain), 1,
               call + " with the room it gave");
    CheckEqual(countAgain, count, call + ": the number given again");
    Check(pids[count] == kUnwritten, call + " writes nothing beyond the room it gave");
    pids.resize(count);
    return pids;
}

// The list, which is `expected` in ascending order, and the edges of its buffer: room to spare,
// one id short, a null list with room, and no place for the number.
void CheckListed(ArduneLibrary& library, std::vector<unsigned> expected, const std::string& when) {
    expected = Ascending(expected);
    const std::string call = "ListApplications " + when;
    const std::vector<unsigned> pids = ListedPids(library, when);
    Check(pids == expected, call + " lists " + Describe(pids) + ", expected " + Describe(expected));
    const unsigned size = static_cast<unsigned>(expected.size());

    std::vector<unsigned> room(size + 2, kUnwritten);
    unsigned count = kUnwritten;
    CheckEqual(library.ListApplications(room.data(), size + 2, &count), 1,
               call + " with room to spare");
    CheckEqual(count, size, call + ": the number with room to spare");
    Check(std::equal(expected.begin(), expected.end(), room.begin()) && room[size] == kUnwritten &&
              room[size + 1] == kUnwritten,
          call + " with room to spare writes the ids and nothing beyond");
    if (size > 0) {
        std::fill(room.begin(), room.end(), kUnwritten);
        count = kUnwritten;
        CheckEqual(library.ListApplications(room.data(), size - 1, &count), 0,
                   call + " one id short");
        CheckReasonIs(library, ARDUNE_E_BUFFER_TOO_SMALL, call + " one id short");
        CheckEqual(count, size, call + ": the number, told also when they did not fit");
        Check(std::all_of(room.begin(), room.end(), [](unsigned id) { return id == kUnwritten; }),
              call + " one id short writes no id");
    }
    count = kUnwritten;
    CheckEqual(library.ListApplications(nullptr, 4, &count), 0,
               call + " into no list with a capacity of 4");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, call + " into no list with a capacity of 4");
    CheckEqual(count, kUnwritten, call + " into no list leaves the number unwritten");
    room.assign(size + 2, kUnwritten);
    CheckEqual(library.ListApplications(room.data(), size + 2, nullptr), 0,
               call + " with no place for the number");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, call + " with no place for the number");
    Check(room[0] == kUnwritten, call + " with no place for the number writes no id");
}

// The list of a new default output: while the library takes it, a call answers
// ARDUNE_E_REBUILDING, and one a moment later finds it.
std::vector<unsigned> ListedOnceTaken(ArduneLibrary& library, const std::string& when) {
    for (DWORD waited = 0; waited < kArrivalTimeoutMs; waited += 10) {
        unsigned count = kUnwritten;
        if (library.ListApplications(nullptr, 0, &count) == 1 ||
            library.GetLastResult() != ARDUNE_E_REBUILDING) {
            break;
        }
        Sleep(10);
    }
    return Ascending(ListedPids(library, when));
}

// The text in a buffer up to its NUL, or the whole buffer when it has none.
std::wstring TextIn(const std::vector<wchar_t>& buffer) {
    return std::wstring(buffer.begin(), std::find(buffer.begin(), buffer.end(), L'\0'));
}

// The name read with room to spare, with exactly its room, and refused one character short.
void CheckAppName(ArduneLibrary& library, const AppProcess& process, const std::string& when) {
    const std::string call = "GetApplicationName of " + Narrow(process.FileName()) + " " + when;
    std::vector<wchar_t> name(ARDUNE_DEVICE_NAME_CAPACITY, L'x');
    CheckEqual(library.GetApplicationName(Pid(process), name.data(), ARDUNE_DEVICE_NAME_CAPACITY),
               1, call);
    Check(TextIn(name) == process.FileName(),
          call + " is \"" + Narrow(TextIn(name)) + "\": the executable's, without its folder");
    const unsigned fits = static_cast<unsigned>(process.FileName().size()) + 1;
    std::fill(name.begin(), name.end(), L'x');
    CheckEqual(library.GetApplicationName(Pid(process), name.data(), fits), 1,
               call + " with exactly the room");
    Check(TextIn(name) == process.FileName() && name[fits] == L'x',
          call + " writes the name and its NUL, and nothing beyond");
    std::fill(name.begin(), name.end(), L'x');
    CheckEqual(library.GetApplicationName(Pid(process), name.data(), fits - 1), 0,
               call + " one character short");
    CheckReasonIs(library, ARDUNE_E_BUFFER_TOO_SMALL, call + " one character short");
    Check(name[0] == L'x', call + " one character short writes nothing");
    CheckEqual(library.GetApplicationName(Pid(process), nullptr, 16), 0, call + " into no place");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, call + " into no place");
}

// --- The messages -------------------------------------------------------------------------------

struct AppMessage {
    WPARAM wParam;
    unsigned pid;

    bool operator==(const AppMessage& other) const {
        return wParam == other.wParam && pid == other.pid;
    }
};

std::string Describe(const AppMessage& message) {
    return "(" + std::to_string(message.wParam) + ", " + std::to_string(message.pid) + ")";
}

std::string Describe(const std::vector<AppMessage>& messages) {
    std::string text;
    for (const AppMessage& message : messages) {
        text += (text.empty() ? "" : " ") + Describe(message);
    }
    return "[" + text + "]";
}

std::vector<AppMessage> MessagesOf(const HostWindow& window, UINT id) {
    std::vector<AppMessage> found;
    for (const ReceivedMessage& message : window.Received()) {
        if (message.id == id) {
            found.push_back({message.wParam, static_cast<unsigned>(message.lParam)});
        }
    }
    return found;
}

void CheckMessages(const HostWindow& window, UINT id, const std::vector<AppMessage>& expected,
                   const std::string& who) {
    const std::vector<AppMessage> found = MessagesOf(window, id);
    Check(found == expected, who + " got " + Describe(found) + ", expected " + Describe(expected));
}

// Waits until the window has `count` messages of that id in all. Once a message failed to come,
// the later waits are short: a library that posts nothing fails every one of them, and the
// scenario still ends in time to show them all.
bool messageMissed = false;

void WaitForMessages(const HostWindow& window, UINT id, std::size_t count,
                     const std::string& what) {
    const DWORD timeoutMs = messageMissed ? kQuietPeriodMs : kArrivalTimeoutMs;
    if (!Check(window.WaitFor(id, count, timeoutMs), what + " arrives")) {
        messageMissed = true;
    }
}

// The messages of a change that the library made on each of a process's sessions: one for each
// session's report or one for them all, each the application's word at its report, the last
// `settled`. Returns how many there were.
std::size_t CheckSettled(const std::vector<AppMessage>& messages, std::size_t from,
                         std::size_t sessions, const AppMessage& settled,
                         const std::vector<WPARAM>& meanwhile, const std::string& what) {
    const std::size_t count = messages.size() - std::min(from, messages.size());
    if (!Check(count >= 1 && count <= sessions, what + ": " + std::to_string(count) +
                                                    " messages, one to " +
                                                    std::to_string(sessions))) {
        return count;
    }
    for (std::size_t index = from; index < messages.size(); ++index) {
        const AppMessage& message = messages[index];
        const bool last = index + 1 == messages.size();
        const bool expected =
            last ? message == settled
                 : message.pid == settled.pid && std::find(meanwhile.begin(), meanwhile.end(),
                                                           message.wParam) != meanwhile.end();
        Check(expected,
              what + ": message " + Describe(message) + ", settling at " + Describe(settled));
    }
    return count;
}

// --- The list, the names and bad input ----------------------------------------------------------

// On the default output: the system's sounds, the player's one session, the chat's two (one of
// them idle) and the recorder's expired one; the recorder also plays on the second output, which
// is not the default.
void ListAndNames() {
    AppsSetUp set;
    Apps& apps = set.apps;
    if (!apps.Started()) {
        return;
    }
    ArduneLibrary& library = set.fake.library;
    FakeAudio& audio = set.fake.audio;
    FakeSessionManager& sessions = audio.First().Sessions();
    sessions.AddSystemSoundsSession();
    sessions.AddSession(apps.player.Id(), 0.4f);
    sessions.AddSession(apps.chat.Id(), 0.2f);
    sessions.AddSession(apps.chat.Id(), 0.8f, true, AudioSessionStateInactive);
    FakeSession& expired =
        sessions.AddSession(apps.recorder.Id(), 0.3f, false, AudioSessionStateExpired);
    FakeSession& elsewhere = audio.Second().Sessions().AddSession(apps.recorder.Id(), 0.6f);
    audio.WaitForReports();
    CheckEqual(library.Init(), 1, "Init");

    CheckListed(library, {Pid(apps.player), Pid(apps.chat)},
                "with the player and the chat, of two sessions, listed once");
    CheckAppName(library, apps.player, "at the start");
    CheckAppName(library, apps.chat, "at the start");

    // Neither the system's sounds (process 0) nor a process of an expired session, nor one that
    // plays on another output only, nor one without any session is an application.
    CheckAppRefused(library, 0, kNoSuchDevice, "of process 0, the system sounds session's");
    CheckAppRefused(library, Pid(apps.recorder), kNoSuchDevice,
                    "of the recorder, expired here and playing on the second output");
    CheckAppRefused(library, GetCurrentProcessId(), kNoSuchDevice,
                    "of the host, which plays nothing");
    CheckSessionVolume(expired, 0.3f, false, "after the calls on the recorder");
    CheckSessionVolume(elsewhere, 0.6f, false, "after the calls on the recorder");

    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- Levels and mute states ---------------------------------------------------------------------

void CheckBadLevelsAndPlaces(ArduneLibrary& library, unsigned pid, FakeSession& first,
                             FakeSession& second) {
    for (unsigned level : {101u, 0xFFFFFFFFu}) {
        const std::string call = "SetApplicationVolumeLevel(" + std::to_string(level) + ")";
        CheckEqual(library.SetApplicationVolumeLevel(pid, level), 0, call);
        CheckReasonIs(library, ARDUNE_E_LEVEL_TOO_HIGH, call);
    }
    CheckSessionVolume(first, 0.65f, true, "after the refused levels");
    CheckSessionVolume(second, 0.65f, true, "after the refused levels");
    CheckEqual(library.GetApplicationVolumeLevel(pid, nullptr), 0,
               "GetApplicationVolumeLevel into no place");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, "GetApplicationVolumeLevel into no place");
    CheckEqual(library.GetApplicationMute(pid, nullptr), 0, "GetApplicationMute into no place");
    CheckReasonIs(library, ARDUNE_E_NULL_PLACE, "GetApplicationMute into no place");
}

void LevelsAndMute() {
    AppsSetUp set;
    Apps& apps = set.apps;
    if (!apps.Started()) {
        return;
    }
    ArduneLibrary& library = set.fake.library;
    FakeAudio& audio = set.fake.audio;
    FakeSessionManager& sessions = audio.First().Sessions();
    const unsigned player = Pid(apps.player);
    const unsigned chat = Pid(apps.chat);
    FakeSession& playerSession = sessions.AddSession(apps.player.Id(), 0.4f);
    FakeSession& chatFirst = sessions.AddSession(apps.chat.Id(), 0.2f);
    FakeSession& chatSecond = sessions.AddSession(apps.chat.Id(), 0.8f, true);
    CheckEqual(library.Init(), 1, "Init");

    // The level is the first session's; muted only when every session is.
    CheckAppLevel(library, player, 40, "of the player");
    CheckAppMute(library, player, 0, "of the player");
    CheckAppLevel(library, chat, 20, "of the chat, its first session's");
    CheckAppMute(library, chat, 0, "of the chat, with one of its two sessions muted");
    chatFirst.ChangeFromOutside(0.333f, true);
    playerSession.ChangeFromOutside(0.666f, false);
    audio.WaitForReports();
    CheckAppMute(library, chat, 1, "of the chat, once another program muted its other session");
    CheckAppLevel(library, chat, 33, "of the chat after another program's change");
    CheckAppLevel(library, player, 67, "of the player after another program's change");

    // Setting reaches every session of the process, and no other.
    CheckEqual(library.SetApplicationVolumeLevel(chat, 65), 1,
               "SetApplicationVolumeLevel(chat, 65)");
    CheckSessionVolume(chatFirst, 0.65f, true, "after the chat's level was set");
    CheckSessionVolume(chatSecond, 0.65f, true, "after the chat's level was set");
    CheckSessionVolume(playerSession, 0.666f, false, "after the chat's level was set");
    CheckAppLevel(library, chat, 65, "of the chat after setting it");
    CheckEqual(library.SetApplicationMute(chat, 0), 1, "SetApplicationMute(chat, 0)");
    CheckSessionVolume(chatFirst, 0.65f, false, "after the chat was unmuted");
    CheckSessionVolume(chatSecond, 0.65f, false, "after the chat was unmuted");
    CheckAppMute(library, chat, 0, "of the chat after unmuting it");
    CheckEqual(library.SetApplicationMute(chat, 5), 1, "SetApplicationMute(chat, 5)");
    CheckSessionVolume(chatFirst, 0.65f, true, "after the chat was muted with a 5");
    CheckSessionVolume(chatSecond, 0.65f, true, "after the chat was muted with a 5");
    CheckAppMute(library, chat, 1, "of the chat after muting it");
    CheckSessionVolume(playerSession, 0.666f, false, "after the chat was muted");
    CheckBadLevelsAndPlaces(library, chat, chatFirst, chatSecond);

    // A session that a known process starts later is one of its sessions from then on, after
    // those it had: the level stays the first's, and setting reaches it too.
    FakeSession& playerLater = sessions.AddSession(apps.player.Id(), 0.9f, true);
    audio.WaitForReports();
    CheckListed(library, {player, chat}, "after the player's second session");
    CheckAppLevel(library, player, 67, "of the player, still its first session's");
    CheckAppMute(library, player, 0, "of the player, whose first session is not muted");
    CheckEqual(library.SetApplicationMute(player, 1), 1, "SetApplicationMute(player, 1)");
    CheckSessionVolume(playerSession, 0.666f, true, "after the player was muted");
    CheckSessionVolume(playerLater, 0.9f, true, "after the player was muted");
    CheckEqual(library.SetApplicationVolumeLevel(player, 10), 1,
               "SetApplicationVolumeLevel(player, 10)");
    CheckSessionVolume(playerLater, 0.1f, true, "after the player's level was set");
    CheckAppMute(library, player, 1, "of the player with both sessions muted");

    // The chat's first session goes: its level is its other session's.
    chatSecond.ChangeFromOutside(0.3f, true);
    chatFirst.Disconnect(DisconnectReasonDeviceRemoval);
    audio.WaitForReports();
    CheckAppLevel(library, chat, 30, "of the chat once its first session was disconnected");
    CheckEqual(library.SetApplicationVolumeLevel(chat, 45), 1,
               "SetApplicationVolumeLevel(chat, 45) with one session left");
    CheckSessionVolume(chatSecond, 0.45f, true, "after the chat's level was set again");
    chatSecond.ChangeState(AudioSessionStateExpired);
    audio.WaitForReports();
    CheckAppRefused(library, chat, kNoSuchDevice, "of the chat once its last session expired");
    CheckSessionVolume(chatSecond, 0.45f, true, "after the calls on the chat that was gone");
    CheckListed(library, {player}, "once the chat's sessions were gone");

    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- The messages -------------------------------------------------------------------------------

struct AppWindows {
    HostWindow both;        // the volume and the list messages
    HostWindow volumeOnly;  // a list message of 0
    HostWindow listOnly;    // a volume message of 0
};

void RegisterWindows(ArduneLibrary& library, AppWindows& windows) {
    CheckEqual(
        library.RegisterApplications(windows.both.Handle(), kAppVolumeMessage, kAppListMessage), 1,
        "RegisterApplications of both messages");
    CheckEqual(library.RegisterApplications(windows.volumeOnly.Handle(), kOtherAppVolumeMessage, 0),
               1, "RegisterApplications of the volume message only");
    CheckEqual(library.RegisterApplications(windows.listOnly.Handle(), 0, kOtherAppListMessage), 1,
               "RegisterApplications of the list message only");
}

void Messages() {
    AppsSetUp set;
    Apps& apps = set.apps;
    if (!apps.Started()) {
        return;
    }
    ArduneLibrary& library = set.fake.library;
    FakeAudio& audio = set.fake.audio;
    FakeSessionManager& sessions = audio.First().Sessions();
    const unsigned player = Pid(apps.player);
    const unsigned chat = Pid(apps.chat);
    const unsigned recorder = Pid(apps.recorder);
    sessions.AddSystemSoundsSession();
    FakeSession& playerSession = sessions.AddSession(apps.player.Id(), 0.5f);
    FakeSession& chatFirst = sessions.AddSession(apps.chat.Id(), 0.5f);
    FakeSession& chatSecond = sessions.AddSession(apps.chat.Id(), 0.5f);
    AppWindows windows;
    CheckEqual(library.Init(), 1, "Init");
    RegisterWindows(library, windows);
    const HostWindow& both = windows.both;
    std::vector<AppMessage> volumes;
    std::vector<AppMessage> lists;
    const auto expectVolume = [&](unsigned level, bool muted, unsigned pid, const char* what) {
        volumes.push_back({VolumeWord(level, muted), pid});
        WaitForMessages(both, kAppVolumeMessage, volumes.size(), what);
    };
    const auto expectList = [&](WPARAM what, unsigned pid, const char* which) {
        lists.push_back({what, pid});
        WaitForMessages(both, kAppListMessage, lists.size(), which);
    };

    // Changes of another program's and of the library's, of a process of one session.
    playerSession.ChangeFromOutside(0.3f, true);
    expectVolume(30, true, player, "the player's volume message for another program's change");
    CheckEqual(library.SetApplicationVolumeLevel(player, 60), 1,
               "SetApplicationVolumeLevel(player, 60)");
    expectVolume(60, true, player, "the player's volume message for the library's level");
    CheckEqual(library.SetApplicationMute(player, 0), 1, "SetApplicationMute(player, 0)");
    expectVolume(60, false, player, "the player's volume message for the library's unmute");

    // The library's changes of a process of two sessions: one message for each session's report,
    // or one for both, settling at the process's new word. Those found join the expected ones.
    const std::size_t chatFrom = MessagesOf(both, kAppVolumeMessage).size();
    std::size_t before = chatFrom;
    CheckEqual(library.SetApplicationVolumeLevel(chat, 45), 1,
               "SetApplicationVolumeLevel(chat, 45)");
    audio.WaitForReports();
    WaitForMessages(both, kAppVolumeMessage, before + 1, "the chat's volume message");
    Sleep(kQuietPeriodMs);
    std::vector<AppMessage> found = MessagesOf(both, kAppVolumeMessage);
    before += CheckSettled(found, before, 2, {VolumeWord(45, false), chat}, {VolumeWord(45, false)},
                           "the chat's level set on both its sessions");
    CheckEqual(library.SetApplicationMute(chat, 1), 1, "SetApplicationMute(chat, 1)");
    audio.WaitForReports();
    WaitForMessages(both, kAppVolumeMessage, before + 1, "the chat's volume message");
    Sleep(kQuietPeriodMs);
    found = MessagesOf(both, kAppVolumeMessage);
    CheckSettled(found, before, 2, {VolumeWord(45, true), chat},
                 {VolumeWord(45, false), VolumeWord(45, true)},
                 "the chat muted on both its sessions");
    volumes.insert(volumes.end(), found.begin() + static_cast<std::ptrdiff_t>(chatFrom),
                   found.end());

    // A new process's session: it appears; its changes are posted; its only session expires.
    FakeSession& recorderSession = sessions.AddSession(apps.recorder.Id(), 0.7f);
    expectList(ARDUNE_APPLICATION_ADDED, recorder, "the recorder's arrival");
    CheckListed(library, {player, chat, recorder}, "once the recorder started a session");
    CheckAppName(library, apps.recorder, "once it started a session");
    recorderSession.ChangeFromOutside(0.25f, false);
    expectVolume(25, false, recorder, "the recorder's volume message");
    // A session more of a process listed already, and one less of one that keeps another, change
    // nothing of the list.
    FakeSession& recorderSecond = sessions.AddSession(apps.recorder.Id(), 0.5f);
    chatFirst.ChangeState(AudioSessionStateExpired);
    audio.WaitForReports();
    recorderSession.ChangeState(AudioSessionStateInactive);
    recorderSecond.ChangeState(AudioSessionStateExpired);
    recorderSession.ChangeState(AudioSessionStateExpired);
    expectList(ARDUNE_APPLICATION_REMOVED, recorder, "the recorder's departure");
    CheckListed(library, {player, chat}, "once the recorder's sessions expired");

    // A process that ends, without a word from the audio system: its session stays as it was.
    apps.chat.End();
    expectList(ARDUNE_APPLICATION_REMOVED, chat, "the chat's departure as its process ended");
    CheckListed(library, {player}, "once the chat's process ended");
    CheckAppRefused(library, chat, kNoSuchDevice, "of the chat, whose process ended");
    CheckSessionVolume(chatSecond, 0.45f, true, "after the calls on the chat that ended");
    // A session that is disconnected.
    playerSession.Disconnect(DisconnectReasonSessionLogoff);
    expectList(ARDUNE_APPLICATION_REMOVED, player, "the player's departure");
    CheckListed(library, {}, "once the player's session was disconnected");
    audio.WaitForReports();
    Sleep(kQuietPeriodMs);

    CheckMessages(both, kAppVolumeMessage, volumes, "the volume messages at the window of both");
    CheckMessages(both, kAppListMessage, lists, "the list messages at the window of both");
    CheckEqual(both.Received().size(), volumes.size() + lists.size(),
               "messages at the window of both");
    CheckMessages(windows.volumeOnly, kOtherAppVolumeMessage, volumes,
                  "the volume messages at the window without a list message");
    CheckEqual(windows.volumeOnly.Received().size(), volumes.size(),
               "messages at the window without a list message");
    CheckMessages(windows.listOnly, kOtherAppListMessage, lists,
                  "the list messages at the window without a volume message");
    CheckEqual(windows.listOnly.Received().size(), lists.size(),
               "messages at the window without a volume message");
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- A switch of the default output --------------------------------------------------------------

struct Switch {
    const char* name;
    // Whether the host is told and hands the change off, rather than the library following it.
    bool handedOff;
};

const Switch kSwitches[] = {
    {"followed by the library", false},
    {"handed off by the host", true},
};

// Waits until the replaced device's manager has neither clients nor session events left.
bool LetGoOf(const FakeSessionManager& manager, const std::vector<const FakeSession*>& sessions) {
    for (DWORD waited = 0; waited < kArrivalTimeoutMs; waited += 10) {
        const bool letGo = manager.ClientCount() == 0 &&
                           std::all_of(sessions.begin(), sessions.end(),
                                       [](const FakeSession* s) { return s->EventCount() == 0; });
        if (letGo) {
            return true;
        }
        Sleep(10);
    }
    return false;
}

void SwitchOnce(const Switch& way) {
    Note(way.name);
    AppsSetUp set;
    Apps& apps = set.apps;
    if (!apps.Started()) {
        return;
    }
    ArduneLibrary& library = set.fake.library;
    FakeAudio& audio = set.fake.audio;
    FakeSessionManager& first = audio.First().Sessions();
    FakeSessionManager& second = audio.Second().Sessions();
    const unsigned player = Pid(apps.player);
    const unsigned chat = Pid(apps.chat);
    const unsigned recorder = Pid(apps.recorder);
    first.AddSystemSoundsSession();
    FakeSession& playerSession = first.AddSession(apps.player.Id(), 0.5f);
    second.AddSystemSoundsSession();
    FakeSession& chatSession = second.AddSession(apps.chat.Id(), 0.4f);
    second.AddSession(apps.recorder.Id(), 0.6f, true);
    HandOffWindow target(library);
    HostWindow window;
    const std::string as = std::string(" (") + way.name + ")";
    CheckEqual(way.handedOff ? library.InitEx(target.window.Handle(), kDefaultDeviceMessage, 0)
                             : library.Init(),
               1, "Init" + as);
    CheckEqual(library.RegisterApplications(window.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "RegisterApplications" + as);
    CheckListed(library, {player}, "on the first output" + as);

    audio.Enumerator().SetDefault(&audio.Second(), true);
    if (way.handedOff) {
        Check(target.window.WaitFor(kDefaultDeviceMessage, 1, kArrivalTimeoutMs),
              "the default-device message" + as);
    }
    WaitForMessages(window, kAppListMessage, 1, "the message to list them again" + as);
    const std::vector<unsigned> listed = ListedOnceTaken(library, "on the second output" + as);
    Check(listed == Ascending({chat, recorder}),
          "the applications of the new default output" + as + ": " + Describe(listed));
    CheckAppLevel(library, chat, 40, "of the chat on the second output" + as);
    CheckAppMute(library, recorder, 1, "of the recorder on the second output" + as);
    CheckAppRefused(library, player, kNoSuchDevice, "of the player, left on the first output" + as);
    Check(LetGoOf(first, {&playerSession}),
          "the first output's session clients and events unregistered" + as);

    // Only the new device's sessions are heard.
    playerSession.ChangeFromOutside(0.1f, true);
    first.AddSession(apps.recorder.Id());
    chatSession.ChangeFromOutside(0.35f, false);
    WaitForMessages(window, kAppVolumeMessage, 1, "the chat's volume message" + as);
    second.AddSession(apps.player.Id(), 0.2f);
    WaitForMessages(window, kAppListMessage, 2, "the player's arrival on the second output" + as);
    audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckMessages(window, kAppListMessage,
                  {{ARDUNE_APPLICATIONS_CHANGED, 0}, {ARDUNE_APPLICATION_ADDED, player}},
                  "the list messages" + as);
    CheckMessages(window, kAppVolumeMessage, {{VolumeWord(35, false), chat}},
                  "the volume messages" + as);
    CheckListed(library, {player, chat, recorder},
                "once the player plays on the second output" + as);
    if (way.handedOff) {
        CheckEqual(target.results.size(), 1u, "hand-offs" + as);
    }
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

void DefaultOutputSwitch() {
    for (const Switch& way : kSwitches) {
        SwitchOnce(way);
    }
}

// --- Unregistration ------------------------------------------------------------------------------

void Unregistration() {
    AppsSetUp set;
    Apps& apps = set.apps;
    if (!apps.Started()) {
        return;
    }
    ArduneLibrary& library = set.fake.library;
    FakeAudio& audio = set.fake.audio;
    FakeSessionManager& sessions = audio.First().Sessions();
    const unsigned player = Pid(apps.player);
    FakeSession& playerSession = sessions.AddSession(apps.player.Id(), 0.5f);
    HostWindow one;
    HostWindow two;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.RegisterApplications(one.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "RegisterApplications(one, A)");
    CheckEqual(
        library.RegisterApplications(one.Handle(), kOtherAppVolumeMessage, kOtherAppListMessage), 1,
        "RegisterApplications(one, B)");
    for (int time = 0; time < 2; ++time) {
        CheckEqual(library.RegisterApplications(two.Handle(), kAppVolumeMessage, kAppListMessage),
                   1, "RegisterApplications(two, A), the same triple twice");
    }
    // A window that is nobody is accepted and never posted to.
    CheckEqual(library.RegisterApplications(nullptr, kAppVolumeMessage, kAppListMessage), 1,
               "RegisterApplications of a null window");
    CheckEqual(library.RegisterApplications(HWND_BROADCAST, kAppVolumeMessage, kAppListMessage), 1,
               "RegisterApplications of HWND_BROADCAST");
    const auto change = [&](float volume) {
        playerSession.ChangeFromOutside(volume, false);
        audio.WaitForReports();
    };

    change(0.11f);
    // By the triple: the window's other triple and the other window stay; a triple that differs in
    // one message removes nothing.
    CheckEqual(library.UnregisterApplications(one.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "UnregisterApplications(one, A)");
    CheckEqual(library.UnregisterApplications(two.Handle(), kAppVolumeMessage, 0), 1,
               "UnregisterApplications(two) of a triple never registered");
    change(0.12f);
    // Both registrations of the triple at once.
    CheckEqual(library.UnregisterApplications(two.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "UnregisterApplications(two, A)");
    change(0.13f);
    // Every registration at once, whatever window is named.
    CheckEqual(library.RegisterApplications(two.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "RegisterApplications(two, A) again");
    CheckEqual(library.UnregisterApplications(one.Handle(), ARDUNE_ALL_MESSAGES, 0), 1,
               "UnregisterApplications of every registration");
    change(0.14f);
    FakeSession& chatSession = sessions.AddSession(apps.chat.Id(), 0.5f);
    chatSession.ChangeFromOutside(0.3f, false);
    playerSession.ChangeState(AudioSessionStateExpired);
    audio.WaitForReports();
    CheckEqual(library.UnregisterApplications(two.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "UnregisterApplications with nothing registered");
    Sleep(kQuietPeriodMs);

    std::vector<std::pair<UINT, AppMessage>> atOne;
    for (const ReceivedMessage& message : one.Received()) {
        atOne.push_back({message.id, {message.wParam, static_cast<unsigned>(message.lParam)}});
    }
    // The registrations of one change may be posted to in any order.
    std::sort(atOne.begin(), atOne.end(), [](const auto& left, const auto& right) {
        return std::make_pair(left.second.wParam, left.first) <
               std::make_pair(right.second.wParam, right.first);
    });
    // Sorted as those found are.
    const std::vector<std::pair<UINT, AppMessage>> expectedAtOne = {
        {kAppVolumeMessage, {VolumeWord(11, false), player}},
        {kOtherAppVolumeMessage, {VolumeWord(11, false), player}},
        {kOtherAppVolumeMessage, {VolumeWord(12, false), player}},
        {kOtherAppVolumeMessage, {VolumeWord(13, false), player}},
    };
    Check(atOne == expectedAtOne,
          "window one: A and B of the 11, B of the 12 and the 13, and nothing else (" +
              std::to_string(atOne.size()) + " messages)");
    CheckMessages(two, kAppVolumeMessage,
                  {{VolumeWord(11, false), player},
                   {VolumeWord(11, false), player},
                   {VolumeWord(12, false), player},
                   {VolumeWord(12, false), player}},
                  "window two, registered twice");
    CheckEqual(two.Received().size(), 4u, "messages at window two");
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- The teardown --------------------------------------------------------------------------------

// Sessions known on both outputs, registrations made, a process ended, a switch followed, and no
// unregistration: the teardown gives back everything, the functions answer 0 afterwards, nothing
// is posted, and a library initialised again has none of the old registrations.
void Teardown() {
    AppsSetUp set;
    Apps& apps = set.apps;
    if (!apps.Started()) {
        return;
    }
    ArduneLibrary& library = set.fake.library;
    FakeAudio& audio = set.fake.audio;
    FakeSessionManager& first = audio.First().Sessions();
    FakeSessionManager& second = audio.Second().Sessions();
    const unsigned player = Pid(apps.player);
    const unsigned chat = Pid(apps.chat);
    first.AddSystemSoundsSession();
    FakeSession& playerSession = first.AddSession(apps.player.Id(), 0.5f);
    first.AddSession(apps.chat.Id(), 0.5f);
    FakeSession& recorderElsewhere = second.AddSession(apps.recorder.Id(), 0.5f);
    HostWindow window;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.RegisterApplications(window.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "RegisterApplications");
    CheckListed(library, {player, chat}, "before the teardown");
    CheckAppName(library, apps.player, "before the teardown");
    CheckAppLevel(library, chat, 50, "of the chat before the teardown");
    apps.chat.End();
    WaitForMessages(window, kAppListMessage, 1, "the chat's departure");
    audio.Enumerator().SetDefault(&audio.Second(), true);
    WaitForMessages(window, kAppListMessage, 2, "the message to list them again");
    CheckEqual(ListedOnceTaken(library, "on the second output").size(), 1u,
               "applications on the second output");
    audio.Enumerator().SetDefault(&audio.First(), true);
    WaitForMessages(window, kAppListMessage, 3,
                    "the message to list them again, back on the first");
    const std::vector<unsigned> back = ListedOnceTaken(library, "back on the first output");
    Check(back == std::vector<unsigned>{player},
          "the applications back on the first output are the player alone: " + Describe(back));
    library.DeInit();
    audio.CheckEverythingGivenBack();
    const std::size_t atTeardown = window.Received().size();
    CheckAppRefused(library, player, ARDUNE_E_NOT_INITIALISED, "of the player after the teardown");

    CheckEqual(library.Init(), 1, "Init again");
    playerSession.ChangeFromOutside(0.2f, true);
    recorderElsewhere.ChangeFromOutside(0.2f, true);
    first.AddSession(apps.recorder.Id(), 0.5f);
    playerSession.ChangeState(AudioSessionStateExpired);
    audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckEqual(window.Received().size(), atTeardown,
               "messages after the teardown, and after the library was initialised again");
    CheckListed(library, {Pid(apps.recorder)}, "once initialised again");
    library.DeInit();
    audio.CheckEverythingGivenBack();
}

// --- Wine's own audio ---------------------------------------------------------------------------

// Wine 8's session manager answers E_NOTIMPL to listing the sessions and to registering for new
// ones: every function of applications answers 0 with that code (a registration is kept, and
// never posted to), and the other functions go on as ever.
void ApplicationsOnWine() {
    AppProcess player(L"player.exe");
    ArduneLibrary library;
    HostWindow window;
    CheckEqual(library.Init(), 1, "Init");
    CheckAppRefused(library, Pid(player), kNotImplemented, "of a running process under Wine");
    unsigned pids[4] = {kUnwritten, kUnwritten, kUnwritten, kUnwritten};
    unsigned count = kUnwritten;
    CheckEqual(library.ListApplications(pids, 4, &count), 0, "ListApplications under Wine");
    CheckReasonIs(library, kNotImplemented, "ListApplications under Wine");
    Check(pids[0] == kUnwritten && count == kUnwritten,
          "ListApplications writes nothing under Wine");
    CheckEqual(library.ListApplications(nullptr, 0, &count), 0,
               "ListApplications for the number under Wine");
    CheckReasonIs(library, kNotImplemented, "ListApplications for the number under Wine");
    CheckEqual(count, kUnwritten, "ListApplications for the number writes nothing under Wine");
    CheckEqual(library.RegisterApplications(window.Handle(), kAppVolumeMessage, kAppListMessage), 1,
               "RegisterApplications under Wine, kept all the same");
    CheckEqual(library.Register(window.Handle(), kVolumeMessage), 1, "Register");

    // The output's, the microphone's and the devices' functions, as ever.
    CheckLevel(library, 100, "as Wine reports it");
    CheckEqual(library.SetMute(1), 1, "SetMute(1)");
    CheckMute(library, 1, "after muting");
    CheckEqual(library.SetMute(0), 1, "SetMute(0)");
    CheckMute(library, 0, "after unmuting");
    CheckMicrophoneLevel(library, 100, "as Wine reports it");
    CheckName(library, 0, L"PulseAudio", "under Wine");
    const std::vector<std::wstring> outputs = ListedIds(library, 0, "under Wine");
    CheckEqual(outputs.size(), 3u, "outputs listed under Wine");
    const std::wstring defaultId = DefaultId(library, 0, "under Wine");
    Check(std::find(outputs.begin(), outputs.end(), defaultId) != outputs.end(),
          "the default output's id is among the outputs");
    unsigned level = kUnwritten;
    CheckEqual(library.GetDeviceVolumeLevel(defaultId.c_str(), &level), 1,
               "GetDeviceVolumeLevel of the default output by its id");
    CheckEqual(level, 100u, "the default output's level by its id");
    player.End();
    Sleep(kQuietPeriodMs);
    CheckEqual(window.CountOf(kAppVolumeMessage) + window.CountOf(kAppListMessage), 0u,
               "messages of applications under Wine");
    CheckEqual(library.UnregisterApplications(window.Handle(), kAppVolumeMessage, kAppListMessage),
               1, "UnregisterApplications under Wine");
    CheckEqual(library.Unregister(window.Handle(), kVolumeMessage), 1, "Unregister");
    library.DeInit();
}

const Scenario kScenarios[] = {
    {"fake-application-list", &ListAndNames},
    {"fake-application-levels", &LevelsAndMute},
    {"fake-application-messages", &Messages},
    // Two set-ups, one for each way of switching.
    {"fake-application-default-switch", &DefaultOutputSwitch, 100000},
    {"fake-application-unregistration", &Unregistration},
    {"fake-application-teardown", &Teardown},
    {"applications-on-wine", &ApplicationsOnWine},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* AppScenarios() {
    return kScenarios;
}

}  // namespace e2e
