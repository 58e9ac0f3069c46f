// Scenarios against the host's own fake audio system, installed through Wine's COM run time:
// the DLL's volume operations, its fan-out of volume reports to the registered windows, a
// default-device change and a rebuild after a device's state changed, with every reference that
// the DLL takes given back by its teardown.
#include <windows.h>

#include <string>
#include <vector>

#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "HandOffWindow.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

WPARAM VolumeWord(unsigned level, bool muted) {
    return MAKEWPARAM(level, muted ? 1 : 0);
}

std::string Describe(WPARAM wParam) {
    return "level " + std::to_string(LOWORD(wParam)) + " mute " + std::to_string(HIWORD(wParam));
}

// The volume messages that reached a window, in order, each checked for its identifier and LPARAM.
std::vector<WPARAM> VolumeWords(const HostWindow& window, UINT id, const std::string& who) {
    std::vector<WPARAM> words;
    for (const ReceivedMessage& message : window.Received()) {
        if (Check(message.id == id, who + " got message " + std::to_string(message.id))) {
            CheckEqual(message.lParam, 0, who + "'s LPARAM");
            words.push_back(message.wParam);
        }
    }
    return words;
}

void CheckVolumeMessages(const HostWindow& window, UINT id, const std::vector<WPARAM>& expected,
                         const std::string& who) {
    const std::vector<WPARAM> words = VolumeWords(window, id, who);
    if (!CheckEqual(words.size(), expected.size(), "volume messages at " + who)) {
        return;
    }
    for (std::size_t index = 0; index < words.size(); ++index) {
        Check(words[index] == expected[index], who + "'s message " + std::to_string(index) + ": " +
                                                   Describe(words[index]) + ", expected " +
                                                   Describe(expected[index]));
    }
}

void VolumeAndFanOut() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeEndpointVolume& volume = fake.audio.First().Volume();
    HostWindow first;
    HostWindow second;
    CheckEqual(library.Init(), 1, "Init with the fake audio system");
    CheckEqual(library.SetVolumeLevel(35), 1, "SetVolumeLevel(35)");
    CheckLevel(library, 35, "after setting it");
    Check(volume.Scalar() > 0.345f && volume.Scalar() < 0.355f, "the device's scalar is 0.35");
    CheckEqual(library.SetVolumeLevel(101), 0, "SetVolumeLevel(101)");
    CheckLevel(library, 35, "after a refused level");
    CheckEqual(library.VolumeLevelStepUp(), 1, "VolumeLevelStepUp");
    CheckLevel(library, 37, "one step up");
    CheckEqual(library.VolumeLevelStepDown(), 1, "VolumeLevelStepDown");
    CheckLevel(library, 35, "one step down again");
    CheckEqual(library.SetMute(1), 1, "SetMute(1)");
    Check(volume.Muted(), "the device is muted");
    CheckEqual(library.SetMute(1), 1, "SetMute(1) again, answered S_FALSE");
    int mute = 0;
    CheckEqual(library.GetMute(&mute), 1, "GetMute");
    CheckEqual(mute, 1, "the mute state");
    fake.audio.WaitForReports();

    CheckEqual(library.Register(first.Handle(), kVolumeMessage), 1, "Register the first window");
    CheckEqual(library.Register(second.Handle(), kOtherVolumeMessage), 1, "Register the second");
    CheckEqual(library.Register(second.Handle(), kOtherVolumeMessage), 1, "Register it twice");
    volume.ChangeFromOutside(0.5f, true);
    CheckEqual(library.SetVolumeLevel(80), 1, "SetVolumeLevel(80)");
    fake.audio.WaitForReports();
    CheckEqual(library.Unregister(second.Handle(), kOtherVolumeMessage), 1,
               "Unregister the second");
    CheckEqual(library.SetMute(0), 1, "SetMute(0)");
    fake.audio.WaitForReports();
    CheckEqual(library.Unregister(nullptr, 0xFFFFFFFFu), 1, "Unregister every window");
    volume.ChangeFromOutside(0.1f, false);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);

    CheckVolumeMessages(first, kVolumeMessage,
                        {VolumeWord(50, true), VolumeWord(80, true), VolumeWord(80, false)},
                        "the first window");
    CheckVolumeMessages(
        second, kOtherVolumeMessage,
        {VolumeWord(50, true), VolumeWord(50, true), VolumeWord(80, true), VolumeWord(80, true)},
        "the second window, registered twice");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

void DefaultDeviceChangeWithFake() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    HandOffWindow target(library);
    HostWindow listener;
    CheckEqual(library.InitEx(target.window.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    CheckEqual(library.Register(listener.Handle(), kVolumeMessage), 1, "Register the listener");
    fake.audio.Enumerator().SetDefault(&fake.audio.Second(), true);
    Check(target.window.WaitFor(kDefaultDeviceMessage, 1, kArrivalTimeoutMs),
          "the default-device message");
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckEqual(target.window.CountOf(kDefaultDeviceMessage), 1u,
               "default-device messages for four reports");
    CheckEqual(target.results.size(), 1u, "hand-offs");
    if (!target.results.empty()) {
        CheckEqual(target.results[0], 1, "OnDefaultDeviceChanged");
    }
    CheckEqual(library.SetVolumeLevel(20), 1, "SetVolumeLevel(20) on the new device");
    Check(fake.audio.Second().Volume().Scalar() < 0.21f, "the new device took the level");
    Check(fake.audio.First().Volume().Scalar() > 0.49f, "the old device kept its level");
    fake.audio.First().Volume().ChangeFromOutside(0.9f, false);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckVolumeMessages(listener, kVolumeMessage, {VolumeWord(20, false)},
                        "the listener, moved to the new device");
    CheckEqual(fake.audio.First().Volume().CallbackCount(), 0u, "callbacks left on the old device");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

void RebuildAfterDeviceStateChange() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    HostWindow first;
    HostWindow second;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.Register(first.Handle(), kVolumeMessage), 1, "Register the first window");
    CheckEqual(library.Register(second.Handle(), kOtherVolumeMessage), 1, "Register the second");
    // The first device is unplugged: the platform picks the second as its default and reports
    // the first one's new state, without a default-device report.
    fake.audio.Enumerator().SetDefault(&fake.audio.Second(), false);
    fake.audio.Enumerator().ChangeState(fake.audio.First(), DEVICE_STATE_NOTPRESENT);
    fake.audio.WaitForReports();
    CheckEqual(fake.audio.First().Volume().CallbackCount(), 0u, "callbacks left on the old device");
    CheckEqual(fake.audio.Second().Volume().CallbackCount(), 1u, "callbacks on the new device");
    // What the rebuild replaced is given back by the next call into the library, on this thread,
    // never on the platform's.
    CheckEqual(library.OnDeviceRemoved(), 1, "OnDeviceRemoved");
    CheckEqual(fake.audio.First().Volume().OutsideReferences(), 0,
               "references left on the old device's volume control");
    CheckEqual(fake.audio.First().OutsideReferences(), 0, "references left on the old device");
    fake.audio.Second().Volume().ChangeFromOutside(0.25f, true);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckVolumeMessages(first, kVolumeMessage, {VolumeWord(25, true)}, "the first window");
    CheckVolumeMessages(second, kOtherVolumeMessage, {VolumeWord(25, true)}, "the second window");
    CheckLevel(library, 25, "on the new device");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

const Scenario kScenarios[] = {
    {"fake-volume-and-fan-out", &VolumeAndFanOut},
    {"fake-default-device-change", &DefaultDeviceChangeWithFake},
    {"fake-rebuild-after-state-change", &RebuildAfterDeviceStateChange},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* FakeScenarios() {
    return kScenarios;
}

}  // namespace e2e
