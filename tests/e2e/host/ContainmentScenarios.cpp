// Faults of the host's making in a real process: a window destroyed while the library still
// posts to it, and a teardown while Wine's notification thread is in the middle of a report. The
// library must neither crash nor hang, and must go on serving everything else.
#include <windows.h>

#include <string>
#include <vector>

#include "ArduneLibrary.h"
#include "Check.h"
#include "ComApartment.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "WineAudio.h"
#include "WineReports.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

constexpr DWORD kBetweenRoundsMs = 300;

void DestroyedTargetWindow() {
    ComApartment com;
    ArduneLibrary library;
    const std::wstring original = DefaultRenderDeviceId();
    const std::wstring other = AnotherRenderDevice();
    WineReports reports;
    {
        HostWindow target;
        CheckEqual(library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
        CheckEqual(library.Register(target.Handle(), kVolumeMessage), 1, "Register");
        target.Destroy();
        Check(!IsWindow(target.Handle()), "the target window is gone");
    }
    Sleep(kWineWatchDelayMs);
    if (Check(!other.empty(), "Wine lists a second render device")) {
        Check(!reports.SwitchDefaultOutput(other, original).empty(),
              "Wine reports the switch of its default output");
    }
    // The message went to a window that is no more; the host completes the change all the same.
    int completed = 0;
    for (DWORD waited = 0; completed == 0 && waited < kArrivalTimeoutMs; waited += 3000) {
        completed = library.OnDefaultDeviceChanged();
    }
    CheckEqual(completed, 1, "OnDefaultDeviceChanged after the target window was destroyed");
    unsigned level = 0;
    CheckEqual(library.GetVolumeLevel(&level), 1, "GetVolumeLevel on the new device");
    CheckEqual(library.Unregister(nullptr, 0xFFFFFFFFu), 1, "Unregister everything");
    library.DeInit();
    ClearWineDefaultOutput();
}

// Each round switches Wine's default output and tears the library down a little later, so that
// the teardown meets Wine's thread before, inside and after its report; then initialises again.
void TeardownDuringDefaultChange() {
    constexpr int kRounds = 8;
    ComApartment com;
    ArduneLibrary library;
    const std::vector<std::wstring> devices = ActiveRenderDeviceIds();
    if (!Check(devices.size() >= 2, "Wine lists two render devices")) {
        return;
    }
    WineReports reports;
    HostWindow target([&library](const ReceivedMessage& message) {
        if (message.id == kDefaultDeviceMessage) {
            library.OnDefaultDeviceChanged();  // 0 or 1: the library may be gone by now
        }
    });
    CheckEqual(library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    // Once Wine has reported one switch, its thread is watching for the rounds' switches.
    Sleep(kWineWatchDelayMs);
    Check(!reports.SwitchDefaultOutput(devices[1], devices[0]).empty(),
          "Wine reports the first switch of its default output");
    for (int round = 0; round < kRounds; ++round) {
        Sleep(kBetweenRoundsMs);
        SetWineDefaultOutput(devices[static_cast<std::size_t>(round) % 2]);
        Sleep(static_cast<DWORD>(round * 2));
        library.DeInit();
        CheckEqual(library.InitEx(target.Handle(), kDefaultDeviceMessage, 0), 1,
                   "InitEx after the teardown of round " + std::to_string(round));
    }
    unsigned level = 0;
    CheckEqual(library.GetVolumeLevel(&level), 1, "GetVolumeLevel after the rounds");
    library.DeInit();
    ClearWineDefaultOutput();
    Note("Wine's reports: " + std::to_string(reports.DefaultOutputReports()) +
         "; default-device messages: " + std::to_string(target.CountOf(kDefaultDeviceMessage)));
}

void DestroyedRegisteredWindow() {
    FakeSetUp fake;
    FakeEndpointVolume& volume = fake.audio.First().Volume();
    HostWindow doomed;
    HostWindow survivor;
    CheckEqual(fake.library.Init(), 1, "Init");
    CheckEqual(fake.library.Register(doomed.Handle(), kVolumeMessage), 1, "Register the doomed");
    CheckEqual(fake.library.Register(survivor.Handle(), kOtherVolumeMessage), 1, "Register");
    doomed.Destroy();
    volume.ChangeFromOutside(0.3f, false);
    fake.audio.WaitForReports();
    CheckEqual(fake.library.Unregister(doomed.Handle(), kVolumeMessage), 1,
               "Unregister of the destroyed window");
    volume.ChangeFromOutside(0.4f, true);
    fake.audio.WaitForReports();
    Check(survivor.WaitFor(kOtherVolumeMessage, 2, kArrivalTimeoutMs),
          "both changes reach the window still there");
    const std::vector<ReceivedMessage> received = survivor.Received();
    if (CheckEqual(received.size(), 2u, "messages at the window still there")) {
        Check(received[0].wParam == MAKEWPARAM(30, 0) && received[1].wParam == MAKEWPARAM(40, 1),
              "the words of both messages");
    }
    fake.library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

// Windows keeps at most 10,000 posted messages in a queue, after which a post fails; Wine keeps
// them all. How many a queue takes here is measured first with plain posts to a window that
// reads nothing.
std::size_t PostedMessagesAQueueHolds(std::size_t tried) {
    HostWindow probe(HostWindow::Handler(), HostWindow::Start::Paused);
    std::size_t held = 0;
    for (std::size_t post = 0; post < tried; ++post) {
        held += PostMessageW(probe.Handle(), kVolumeMessage, 0, 0) ? 1u : 0u;
    }
    return held;
}

// One registered window reads nothing while more changes are reported than a Windows queue
// holds: it is left with as many as its queue takes, every other window gets every message in
// order, and once it reads again it is posted to as before.
void FullQueue() {
    constexpr unsigned kChanges = 10100;
    const std::size_t capacity = PostedMessagesAQueueHolds(kChanges);
    Note("a queue here holds " + std::to_string(capacity) + " of " + std::to_string(kChanges) +
         " posted messages");
    FakeSetUp fake;
    FakeEndpointVolume& volume = fake.audio.First().Volume();
    HostWindow stalled(HostWindow::Handler(), HostWindow::Start::Paused);
    HostWindow reader;
    CheckEqual(fake.library.Init(), 1, "Init");
    CheckEqual(fake.library.Register(stalled.Handle(), kVolumeMessage), 1, "Register the stalled");
    CheckEqual(fake.library.Register(reader.Handle(), kOtherVolumeMessage), 1,
               "Register the reader");
    for (unsigned change = 0; change < kChanges; ++change) {
        volume.ChangeFromOutside(static_cast<float>(change % 100 + 1) / 100.0f, change % 2 == 1);
    }
    fake.audio.WaitForReports();
    Check(reader.WaitFor(kOtherVolumeMessage, kChanges, kArrivalTimeoutMs * 3),
          "every change reaches the window that reads");
    const std::vector<ReceivedMessage> read = reader.Received();
    unsigned inOrder = 0;
    for (unsigned index = 0; index < read.size() && index < kChanges; ++index) {
        inOrder += read[index].wParam == MAKEWPARAM(index % 100 + 1, index % 2) ? 1u : 0u;
    }
    CheckEqual(inOrder, kChanges, "messages in order with their words at the window that reads");

    stalled.Resume();
    // Draining a full queue takes its time on a loaded machine: every message it held is waited
    // for, then a quiet while shows that no more come.
    Check(stalled.WaitFor(kVolumeMessage, capacity, kArrivalTimeoutMs * 3),
          "the stalled window reads what its queue held");
    Sleep(kQuietPeriodMs * 2);
    const std::size_t queued = stalled.CountOf(kVolumeMessage);
    CheckEqual(queued, capacity, "messages that the stalled window's queue held");
    volume.ChangeFromOutside(0.77f, false);
    fake.audio.WaitForReports();
    Check(stalled.WaitFor(kVolumeMessage, queued + 1, kArrivalTimeoutMs),
          "the stalled window is posted to again once it reads");
    const std::vector<ReceivedMessage> after = stalled.Received();
    Check(!after.empty() && after.back().wParam == MAKEWPARAM(77, 0), "the last message's words");
    fake.library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

const Scenario kScenarios[] = {
    {"fake-destroyed-registered-window", &DestroyedRegisteredWindow},
    {"fake-full-queue", &FullQueue},
    {"destroyed-target-window", &DestroyedTargetWindow},
    {"teardown-during-default-change", &TeardownDuringDefaultChange},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* ContainmentScenarios() {
    return kScenarios;
}

}  // namespace e2e
