// What a host sees of a switch of the default output and of the mute state, against the fake
// audio system: a host that is never told of a switch is followed by the library itself; a
// completion with nothing left to take over answers at once; the mute state is 1 or 0 on the way
// in and on the way out, whatever non-zero word the host or the device uses.
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

void CheckScalar(FakeDevice& device, float expected, const std::string& when) {
    const float scalar = device.Volume().Scalar();
    Check(scalar > expected - 0.005f && scalar < expected + 0.005f,
          device.Name() + " has the scalar " + std::to_string(expected) + " " + when + ", not " +
              std::to_string(scalar));
}

// The library's volume callback is registered on `expected` alone.
void CheckCallbacksOnlyOn(FakeAudio& audio, FakeDevice& expected, const std::string& when) {
    for (FakeDevice* device : {&audio.First(), &audio.Second(), &audio.Third()}) {
        CheckEqual(device->Volume().CallbackCount(), device == &expected ? 1u : 0u,
                   "volume callbacks on the " + device->Name() + " " + when);
    }
}

// --- A host never told of a switch --------------------------------------------------------------

struct UntoldHost {
    const char* name;
    bool givesTargetWindow;
};

// The hosts that get no default-device message. (A third, one whose hand-off event could not be
// made, needs CreateEventW to fail inside the DLL, which neither the fake nor Wine can arrange.)
const UntoldHost kUntoldHosts[] = {
    {"Init", false},
    {"InitEx with a default-device message of 0", true},
};

int Initialise(ArduneLibrary& library, const UntoldHost& host, HWND target) {
    return host.givesTargetWindow ? library.InitEx(target, 0, 0) : library.Init();
}

void FollowOneUntoldSwitch(FakeSetUp& fake, const UntoldHost& host) {
    ArduneLibrary& library = fake.library;
    FakeDevice& old = fake.audio.First();
    FakeDevice& next = fake.audio.Second();
    const std::string as = std::string(" (") + host.name + ")";
    Note(host.name);
    fake.audio.Enumerator().SetDefault(&old, false);
    old.Volume().ChangeFromOutside(0.3f, false);
    next.Volume().ChangeFromOutside(0.6f, false);
    fake.audio.WaitForReports();

    HostWindow target;
    HostWindow listener;
    CheckEqual(Initialise(library, host, target.Handle()), 1, std::string(host.name));
    CheckEqual(library.Register(listener.Handle(), kVolumeMessage), 1, "Register" + as);
    CheckLevel(library, 30, "on the first device" + as);
    fake.audio.Enumerator().SetDefault(&next, true);
    fake.audio.WaitForReports();

    CheckLevel(library, 60, "after the switch, with no hand-off" + as);
    CheckEqual(library.SetVolumeLevel(20), 1, "SetVolumeLevel(20) after the switch" + as);
    CheckScalar(next, 0.2f, "after SetVolumeLevel(20)" + as);
    CheckScalar(old, 0.3f, "after SetVolumeLevel(20)" + as);
    CheckCallbacksOnlyOn(fake.audio, next, "after the switch" + as);
    fake.audio.WaitForReports();
    CheckEqual(library.OnDefaultDeviceChanged(), 0, "OnDefaultDeviceChanged called anyway" + as);
    CheckLevel(library, 20, "after the completion called anyway" + as);
    CheckCallbacksOnlyOn(fake.audio, next, "after the completion called anyway" + as);

    old.Volume().ChangeFromOutside(0.9f, false);
    next.Volume().ChangeFromOutside(0.7f, true);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckVolumeMessages(listener, kVolumeMessage, {VolumeWord(20, false), VolumeWord(70, true)},
                        "the listener, which hears the new device alone" + as);
    CheckEqual(target.Received().size(), 0u, "messages at the window given to InitEx" + as);
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

void FollowsSwitchUntold() {
    FakeSetUp fake;
    for (const UntoldHost& host : kUntoldHosts) {
        FollowOneUntoldSwitch(fake, host);
    }
}

// --- Completions with nothing to take over ------------------------------------------------------

// A switch made this long after a completion began finds it still waiting only if it waits: the
// wait is 3 s, and a completion with nothing to take over returns in microseconds.
constexpr DWORD kSwitchDuringStrayCompletionMs = 1500;
// A completion's answer, its reason, and how long it held the host's thread (for the log only:
// the reason tells a completion that did not wait, ARDUNE_E_NOTHING_TO_TAKE_OVER, from one that
// waited in vain, ARDUNE_E_TIMEOUT).
struct Completion {
    int result;
    int reason;
    long long heldMs;
};

long long MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

Completion Complete(ArduneLibrary& library) {
    const auto start = std::chrono::steady_clock::now();
    const int result = library.OnDefaultDeviceChanged();
    const int reason = library.GetLastResult();
    return {result, reason, MillisecondsSince(start)};
}

// The window given to InitEx: it answers each default-device message from its window procedure
// with a completion, as the header asks. It starts paused, so that the messages of quick switches
// are all in its queue before it answers the first.
struct AnsweringWindow {
    explicit AnsweringWindow(ArduneLibrary& library)
        : window(
              [this, &library](const ReceivedMessage& message) {
                  if (message.id == kDefaultDeviceMessage) {
                      completions.push_back(Complete(library));
                  }
              },
              HostWindow::Start::Paused) {}

    // Written on the window's thread before the message is recorded; read after waiting for the
    // message, which orders the two.
    std::vector<Completion> completions;
    HostWindow window;
};

// A stray completion, before any switch: one that waited would take over the switch made during
// its wait and answer 1.
void CheckStrayCompletionWithSwitchDuringIt(FakeSetUp& fake) {
    std::thread switcher([&fake] {
        Sleep(kSwitchDuringStrayCompletionMs);
        fake.audio.Enumerator().SetDefault(&fake.audio.Second(), true);
    });
    const int stray = fake.library.OnDefaultDeviceChanged();
    switcher.join();
    CheckEqual(stray, 0, "a stray OnDefaultDeviceChanged before any switch");
}

void CheckCompletions(const std::vector<Completion>& completions, const std::vector<int>& results,
                      const std::string& who) {
    if (!CheckEqual(completions.size(), results.size(), "completions by " + who)) {
        return;
    }
    for (std::size_t index = 0; index < completions.size(); ++index) {
        const std::string which = "completion " + std::to_string(index + 1) + " (" + who + ")";
        Note(which + ": " + std::to_string(completions[index].result) + " after " +
             std::to_string(completions[index].heldMs) + " ms");
        CheckEqual(completions[index].result, results[index], which);
        CheckEqual(completions[index].reason,
                   results[index] == 1 ? 0 : static_cast<int>(ARDUNE_E_NOTHING_TO_TAKE_OVER),
                   which + ", its reason (a completion that waited answers ARDUNE_E_TIMEOUT)");
    }
}

void CompletionsAtOnce() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    fake.audio.First().Volume().ChangeFromOutside(0.3f, false);
    fake.audio.Second().Volume().ChangeFromOutside(0.6f, false);
    fake.audio.Third().Volume().ChangeFromOutside(0.8f, false);
    fake.audio.WaitForReports();
    AnsweringWindow target(library);
    HostWindow listener;
    CheckEqual(library.InitEx(target.window.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    CheckEqual(library.Register(listener.Handle(), kVolumeMessage), 1, "Register");

    // Three quick switches, the first of them during the stray completion: all three are reported
    // before the host answers the first message.
    CheckStrayCompletionWithSwitchDuringIt(fake);
    fake.audio.Enumerator().SetDefault(&fake.audio.First(), true);
    fake.audio.Enumerator().SetDefault(&fake.audio.Third(), true);
    fake.audio.WaitForReports();
    target.window.Resume();
    Check(target.window.WaitFor(kDefaultDeviceMessage, 3, kArrivalTimeoutMs),
          "a default-device message for each switch");
    Sleep(kQuietPeriodMs);
    CheckEqual(target.window.CountOf(kDefaultDeviceMessage), 3u, "default-device messages");
    // The first takes over the last device; nothing is left for the other two.
    CheckCompletions(target.completions, {1, 0, 0}, "the window given to InitEx");
    CheckCompletions({Complete(library)}, {0}, "a stray call after the three");

    CheckLevel(library, 80, "on the last device");
    CheckCallbacksOnlyOn(fake.audio, fake.audio.Third(), "after the completions");
    CheckEqual(library.SetVolumeLevel(45), 1, "SetVolumeLevel(45) on the last device");
    CheckScalar(fake.audio.Third(), 0.45f, "after SetVolumeLevel(45)");
    fake.audio.First().Volume().ChangeFromOutside(0.1f, false);
    fake.audio.Second().Volume().ChangeFromOutside(0.2f, false);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckVolumeMessages(listener, kVolumeMessage, {VolumeWord(45, false)},
                        "the listener, on the last device");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

// --- Mute is 1 or 0 -----------------------------------------------------------------------------

// Non-zero words other than TRUE: one that is not 1, every bit set, and one whose low 16 bits are
// all clear, which a mute word cut to 16 bits would turn into "not muted".
const int kNonZeroMuteWords[] = {2, -1, 0x10000};

void MuteOneOrZero() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeEndpointVolume& volume = fake.audio.First().Volume();
    HostWindow listener;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.Register(listener.Handle(), kVolumeMessage), 1, "Register");
    std::vector<WPARAM> expected;
    unsigned level = 50;
    bool muted = false;
    unsigned nextLevel = 21;
    for (const int word : kNonZeroMuteWords) {
        const std::string with = " with the word " + std::to_string(word);
        volume.AnswerMutedAs(word);
        CheckEqual(library.SetMute(0), 1, "SetMute(0)" + with);
        CheckEqual(volume.LastMuteArgument(), FALSE, "what SetMute(0) gave the device" + with);
        CheckMute(library, 0, "after SetMute(0)" + with);
        if (muted) {
            expected.push_back(VolumeWord(level, false));
        }
        CheckEqual(library.SetMute(word), 1, "SetMute(" + std::to_string(word) + ")");
        CheckEqual(volume.LastMuteArgument(), TRUE,
                   "what SetMute(" + std::to_string(word) + ") gave the device");
        expected.push_back(VolumeWord(level, true));
        // The device now answers `word` for its mute state, and reports it as bMuted.
        CheckMute(library, 1, "when the device answers" + with);
        level = nextLevel++;
        volume.ChangeFromOutside(static_cast<float>(level) / 100.0f, true);
        expected.push_back(VolumeWord(level, true));
        muted = true;
        fake.audio.WaitForReports();
    }
    Sleep(kQuietPeriodMs);
    CheckVolumeMessages(listener, kVolumeMessage, expected, "the listener");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

const Scenario kScenarios[] = {
    {"fake-follows-untold-switch", &FollowsSwitchUntold},
    {"fake-completions-at-once", &CompletionsAtOnce},
    {"fake-mute-one-or-zero", &MuteOneOrZero},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* HostMendScenarios() {
    return kScenarios;
}

}  // namespace e2e
