// Scenarios against the host's own fake audio system, installed through Wine's COM run time:
// the DLL's volume operations, its fan-out of volume reports to the registered windows, a
// default-device change and a rebuild after a device's state changed, the same for the
// microphone with its own registrations, the devices' names, and a machine without a microphone,
// with every reference that the DLL takes given back by its teardown.
#include <windows.h>

#include <string>
#include <vector>

#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "Expectations.h"
#include "HandOffWindow.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "fake/FakeSetUp.h"

namespace e2e {

namespace {

// Changes are made in three stretches, with both windows registered, with one, and with none, and
// the messages are compared at the end as whole lists. Each stretch is closed by WaitForReports,
// so that a report cannot slip into the next one and reach the wrong set of windows.
void VolumeAndFanOut() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeEndpointVolume& volume = fake.audio.First().Volume();
    HostWindow first;
    HostWindow second;
    CheckEqual(library.Init(), 1, "Init with the fake audio system");
    CheckEqual(library.SetVolumeLevel(35), 1, "SetVolumeLevel(35)");
    CheckLevel(library, 35, "after setting it");
    // The scalar is a float, and 0.35 has no exact form in it, so a narrow range is checked
    // instead of equality.
    Check(volume.Scalar() > 0.345f && volume.Scalar() < 0.355f, "the device's scalar is 0.35");
    CheckEqual(library.SetVolumeLevel(101), 0, "SetVolumeLevel(101)");
    CheckLevel(library, 35, "after a refused level");
    // One step is two per cent here: 35 goes up to 37, and the step down has to land on 35
    // exactly, without drift from rounding.
    CheckEqual(library.VolumeLevelStepUp(), 1, "VolumeLevelStepUp");
    CheckLevel(library, 37, "one step up");
    CheckEqual(library.VolumeLevelStepDown(), 1, "VolumeLevelStepDown");
    CheckLevel(library, 35, "one step down again");
    CheckEqual(library.SetMute(1), 1, "SetMute(1)");
    Check(volume.Muted(), "the device is muted");
    // S_FALSE is a success code that says nothing changed, so the library has to answer 1 for it
    // as it does for S_OK.
    CheckEqual(library.SetMute(1), 1, "SetMute(1) again, answered S_FALSE");
    // It starts as 0, so the 1 checked below has to have been written by GetMute.
    int mute = 0;
    CheckEqual(library.GetMute(&mute), 1, "GetMute");
    CheckEqual(mute, 1, "the mute state");
    // Lets the reports of all the changes above run out before a window is registered. A late one
    // would otherwise be an extra message in the exact lists below.
    fake.audio.WaitForReports();

    CheckEqual(library.Register(first.Handle(), kVolumeMessage), 1, "Register the first window");
    CheckEqual(library.Register(second.Handle(), kOtherVolumeMessage), 1, "Register the second");
    // The same window and id once more is kept as a second registration, so this window is sent
    // each change twice.
    CheckEqual(library.Register(second.Handle(), kOtherVolumeMessage), 1, "Register it twice");
    // Gives VolumeWord(50, true). The level set next leaves the mute state alone, so its message
    // is VolumeWord(80, true).
    volume.ChangeFromOutside(0.5f, true);
    CheckEqual(library.SetVolumeLevel(80), 1, "SetVolumeLevel(80)");
    fake.audio.WaitForReports();
    // One call takes both of the doubled registrations away: the unmuting that follows reaches the
    // first window and no longer this one.
    CheckEqual(library.Unregister(second.Handle(), kOtherVolumeMessage), 1,
               "Unregister the second");
    CheckEqual(library.SetMute(0), 1, "SetMute(0)");
    fake.audio.WaitForReports();
    // A null window with this id matches every registration, and the change to 0.1 after it has to
    // reach nobody.
    CheckEqual(library.Unregister(nullptr, 0xFFFFFFFFu), 1, "Unregister every window");
    volume.ChangeFromOutside(0.1f, false);
    fake.audio.WaitForReports();
    // Absence can only be seen by waiting. A surplus message gets this long to turn up before the
    // lists are compared.
    Sleep(kQuietPeriodMs);

    // One entry for each change while registered: 50 muted, 80 still muted, then 80 unmuted. The
    // 10 of the last change is missing on purpose.
    CheckVolumeMessages(first, kVolumeMessage,
                        {VolumeWord(50, true), VolumeWord(80, true), VolumeWord(80, false)},
                        "the first window");
    // Two changes for two registrations make four messages, and none for the unmuting.
    CheckVolumeMessages(
        second, kOtherVolumeMessage,
        {VolumeWord(50, true), VolumeWord(50, true), VolumeWord(80, true), VolumeWord(80, true)},
        "the second window, registered twice");
    // The teardown gives the library's references back, so the count of what is still held makes
    // sense only after it.
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

// The output's switch is completed by the host: the library posts a message to the window given to
// InitEx, and HandOffWindow answers it with OnDefaultDeviceChanged and keeps the results. The
// listener registers before the switch and has to go on hearing, now from the new device.
void DefaultDeviceChangeWithFake() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    HandOffWindow target(library);
    HostWindow listener;
    CheckEqual(library.InitEx(target.window.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    CheckEqual(library.Register(listener.Handle(), kVolumeMessage), 1, "Register the listener");
    // The second argument asks for the platform's default-device reports too; the rebuild
    // scenarios pass false to leave them out.
    fake.audio.Enumerator().SetDefault(&fake.audio.Second(), true);
    Check(target.window.WaitFor(kDefaultDeviceMessage, 1, kArrivalTimeoutMs),
          "the default-device message");
    fake.audio.WaitForReports();
    // A second message could still be on its way after the first was seen, so the count is taken
    // only after a quiet period.
    Sleep(kQuietPeriodMs);
    CheckEqual(target.window.CountOf(kDefaultDeviceMessage), 1u,
               "default-device messages for four reports");
    CheckEqual(target.results.size(), 1u, "hand-offs");
    // When the count above is wrong the list may be empty, and reading its first element would
    // then be undefined.
    if (!target.results.empty()) {
        CheckEqual(target.results[0], 1, "OnDefaultDeviceChanged");
    }
    CheckEqual(library.SetVolumeLevel(20), 1, "SetVolumeLevel(20) on the new device");
    // The new device has to have come down to 0.20, and the old one has to be at its starting 0.50
    // still. Either bound alone would miss a level sent to both devices.
    Check(fake.audio.Second().Volume().Scalar() < 0.21f, "the new device took the level");
    Check(fake.audio.First().Volume().Scalar() > 0.49f, "the old device kept its level");
    // A change on the device that was left. The listener has to hear nothing of it.
    fake.audio.First().Volume().ChangeFromOutside(0.9f, false);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    // The list holds the 20 set after the switch and nothing else: neither the switch itself nor
    // the old device's 90 produced a volume message.
    CheckVolumeMessages(listener, kVolumeMessage, {VolumeWord(20, false)},
                        "the listener, moved to the new device");
    CheckEqual(fake.audio.First().Volume().CallbackCount(), 0u, "callbacks left on the old device");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

void RebuildAfterDeviceStateChange() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    // Two windows with different ids show that every registration is carried over, not just the
    // first.
    HostWindow first;
    HostWindow second;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.Register(first.Handle(), kVolumeMessage), 1, "Register the first window");
    CheckEqual(library.Register(second.Handle(), kOtherVolumeMessage), 1, "Register the second");
    // The first device is unplugged: the platform picks the second as its default and reports
    // the first one's new state, without a default-device report.
    fake.audio.Enumerator().SetDefault(&fake.audio.Second(), false);
    // The new default is set before this report goes out, so a library that asks for the default
    // device in answer to it finds the second one.
    fake.audio.Enumerator().ChangeState(fake.audio.First(), DEVICE_STATE_NOTPRESENT);
    fake.audio.WaitForReports();
    // The rebuild is done once the reports are delivered. One callback on the new device serves
    // both windows; two would mean that each change was reported twice.
    CheckEqual(fake.audio.First().Volume().CallbackCount(), 0u, "callbacks left on the old device");
    CheckEqual(fake.audio.Second().Volume().CallbackCount(), 1u, "callbacks on the new device");
    // What the rebuild replaced is given back soon after, without a call into the library, on a
    // thread of the pool, never on the platform's.
    Check(fake.audio.First().Volume().GivenBackWithin(kArrivalTimeoutMs),
          "the old device's volume control given back");
    Check(fake.audio.First().GivenBackWithin(kArrivalTimeoutMs), "the old device given back");
    // A host may still make this call although the library has rebuilt by itself. It has to
    // succeed, and the single messages below show that it does not double the registrations.
    CheckEqual(library.OnDeviceRemoved(), 1, "OnDeviceRemoved");
    fake.audio.Second().Volume().ChangeFromOutside(0.25f, true);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    // One message for each window: the 25 set from outside arrives, and the rebuild sent none of
    // its own.
    CheckVolumeMessages(first, kVolumeMessage, {VolumeWord(25, true)}, "the first window");
    CheckVolumeMessages(second, kOtherVolumeMessage, {VolumeWord(25, true)}, "the second window");
    CheckLevel(library, 25, "on the new device");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

bool Near(float scalar, float expected) {
    return scalar > expected - 0.005f && scalar < expected + 0.005f;
}

// Levels and mute both ways, each side's changes reaching its own registrations only, and the
// two lists apart: Ardune_Unregister of every message leaves the microphone's alone.
void MicrophoneVolumeAndFanOut() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    // Both sides are watched through the fake's own devices, so a call that reached the wrong one
    // shows even where the library's answers agree with each other.
    FakeEndpointVolume& microphone = fake.audio.FirstMicrophone().Volume();
    FakeEndpointVolume& output = fake.audio.First().Volume();
    HostWindow outputWindow;
    HostWindow microphoneWindow;
    CheckEqual(library.Init(), 1, "Init with the fake audio system");
    CheckEqual(library.SetMicrophoneVolumeLevel(35), 1, "SetMicrophoneVolumeLevel(35)");
    CheckMicrophoneLevel(library, 35, "after setting it");
    Check(Near(microphone.Scalar(), 0.35f), "the microphone's scalar is 0.35");
    // The output has not been touched since the start at 50, so any other value would come from
    // the microphone's call.
    Check(Near(output.Scalar(), 0.5f), "the output's scalar is untouched");
    CheckEqual(library.SetMicrophoneVolumeLevel(101), 0, "SetMicrophoneVolumeLevel(101)");
    // Read directly after the refused call, before another call into the library can replace the
    // result.
    CheckEqual(library.GetLastResult(), ARDUNE_E_LEVEL_TOO_HIGH, "GetLastResult after 101");
    CheckMicrophoneLevel(library, 35, "after a refused level");
    // Any value but 0 mutes, and the state is read back as 1, not as the 7 that was passed.
    CheckEqual(library.SetMicrophoneMute(7), 1, "SetMicrophoneMute(7)");
    Check(microphone.Muted() && !output.Muted(), "the microphone is muted, the output is not");
    CheckMicrophoneMute(library, 1, "after muting");
    CheckEqual(library.SetMicrophoneMute(0), 1, "SetMicrophoneMute(0)");
    Check(!microphone.Muted(), "the microphone is unmuted");
    // A change made on the device, past the library: the level and mute read next have to come
    // from the device and not from what the library last set.
    microphone.ChangeFromOutside(0.62f, true);
    CheckMicrophoneLevel(library, 62, "after another program's change");
    CheckMicrophoneMute(library, 1, "after another program's change");
    CheckLevel(library, 50, "of the output after the microphone's changes");
    CheckName(library, 0, kFirstName, "");
    CheckName(library, 1, kFirstMicrophoneName, "");
    // The changes so far have to be reported before the windows register, or they would appear in
    // the lists at the end.
    fake.audio.WaitForReports();

    CheckEqual(library.Register(outputWindow.Handle(), kVolumeMessage), 1, "Register the output's");
    CheckEqual(library.RegisterMicrophone(microphoneWindow.Handle(), kOtherVolumeMessage), 1,
               "RegisterMicrophone");
    microphone.ChangeFromOutside(0.2f, false);
    CheckEqual(library.SetMicrophoneVolumeLevel(80), 1, "SetMicrophoneVolumeLevel(80)");
    // Changed between the microphone's changes, while both windows are registered: each side's
    // report has to pass the other side's window by.
    output.ChangeFromOutside(0.4f, true);
    fake.audio.WaitForReports();
    CheckEqual(library.Unregister(nullptr, ARDUNE_ALL_MESSAGES), 1, "Unregister every window");
    // Comes after the output's registrations are gone, so its arrival as VolumeWord(90, true)
    // shows that the microphone's list was left alone.
    microphone.ChangeFromOutside(0.9f, true);
    // Waits before the microphone's own registration is taken back, or the 90 might find nobody to
    // go to.
    fake.audio.WaitForReports();
    CheckEqual(library.UnregisterMicrophone(microphoneWindow.Handle(), kOtherVolumeMessage), 1,
               "UnregisterMicrophone");
    // Neither side has a registration left now, so the 10 and the 30 may appear in no list.
    microphone.ChangeFromOutside(0.1f, false);
    output.ChangeFromOutside(0.3f, false);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);

    CheckVolumeMessages(outputWindow, kVolumeMessage, {VolumeWord(40, true)},
                        "the output's window");
    // The 80 was set through the library after an unmuted 20, so it arrives unmuted as well.
    CheckVolumeMessages(microphoneWindow, kOtherVolumeMessage,
                        {VolumeWord(20, false), VolumeWord(80, false), VolumeWord(90, true)},
                        "the microphone's window");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

// A switch of the default microphone is followed by the library itself: no message to the
// window of InitEx, one message with the new device's level and mute to each microphone
// registration, none to the output's; afterwards every call and report is the new device's.
void MicrophoneSwitch() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeDevice& second = fake.audio.SecondMicrophone();
    HandOffWindow target(library);
    HostWindow first;
    HostWindow other;
    HostWindow outputWindow;
    CheckEqual(library.InitEx(target.window.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    CheckEqual(library.RegisterMicrophone(first.Handle(), kVolumeMessage), 1,
               "RegisterMicrophone the first window");
    CheckEqual(library.RegisterMicrophone(other.Handle(), kOtherVolumeMessage), 1,
               "RegisterMicrophone the other window");
    CheckEqual(library.Register(outputWindow.Handle(), kVolumeMessage), 1, "Register the output's");
    CheckMicrophoneLevel(library, 50, "on the first microphone");
    // The second microphone gets its own level and mute before it becomes the default. No window
    // listens to it yet, so the 30 muted that arrives later can only be the announcement of the
    // switch.
    second.Volume().ChangeFromOutside(0.3f, true);
    fake.audio.Enumerator().SetDefaultCapture(&second, true);
    // Waits for one window's message; the quiet period after it gives the other window's time to
    // come, and any surplus time to show.
    Check(first.WaitFor(kVolumeMessage, 1, kArrivalTimeoutMs), "the message after the switch");
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckVolumeMessages(first, kVolumeMessage, {VolumeWord(30, true)}, "the first window");
    CheckVolumeMessages(other, kOtherVolumeMessage, {VolumeWord(30, true)}, "the other window");
    // The whole lists are empty here, not just one id: the switch may leave no message of any kind
    // at these two windows.
    CheckEqual(outputWindow.Received().size(), 0u, "messages at the output's window");
    CheckEqual(target.window.Received().size(), 0u, "messages at the window given to InitEx");
    // A report for another flow leaves the output's hand-off signalled, as it always has: a
    // completion called anyway takes it over and activates the output once more on its device.
    CheckEqual(library.OnDefaultDeviceChanged(), 1,
               "OnDefaultDeviceChanged after a switch of the microphone alone");
    CheckLevel(library, 50, "of the output, still on its device");
    CheckMicrophoneLevel(library, 30, "followed to the second microphone");
    CheckMicrophoneMute(library, 1, "followed to the second microphone");
    CheckName(library, 1, kSecondMicrophoneName, "after the switch");
    // The new microphone is still muted, so this arrives as VolumeWord(45, true).
    CheckEqual(library.SetMicrophoneVolumeLevel(45), 1, "SetMicrophoneVolumeLevel(45)");
    Check(Near(second.Volume().Scalar(), 0.45f), "the second microphone took the level");
    Check(Near(fake.audio.FirstMicrophone().Volume().Scalar(), 0.5f),
          "the first microphone kept its level");
    // The microphone that was left changes to 90. Its window's list, which holds everything since
    // registration, has to stay at 30 and 45.
    fake.audio.FirstMicrophone().Volume().ChangeFromOutside(0.9f, false);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    CheckVolumeMessages(first, kVolumeMessage, {VolumeWord(30, true), VolumeWord(45, true)},
                        "the first window, moved to the second microphone");
    CheckEqual(fake.audio.FirstMicrophone().Volume().CallbackCount(), 0u,
               "callbacks left on the first microphone");
    // The microphone's switch must not have moved the output, neither its level nor the device
    // whose name is given.
    CheckLevel(library, 50, "of the output, which stayed where it was");
    CheckName(library, 0, kFirstName, "after the microphone's switch");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

// The default microphone is unplugged: the platform picks the second and reports only the
// first one's new state. The microphone side rebuilds on the second with its registrations.
void MicrophoneRebuild() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    FakeDevice& first = fake.audio.FirstMicrophone();
    FakeDevice& second = fake.audio.SecondMicrophone();
    HostWindow firstWindow;
    HostWindow secondWindow;
    HostWindow outputWindow;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.RegisterMicrophone(firstWindow.Handle(), kVolumeMessage), 1,
               "RegisterMicrophone the first window");
    CheckEqual(library.RegisterMicrophone(secondWindow.Handle(), kOtherVolumeMessage), 1,
               "RegisterMicrophone the second window");
    CheckEqual(library.Register(outputWindow.Handle(), kVolumeMessage), 1, "Register the output's");
    // The second becomes the default without a report of it, so the state change on the next line
    // is the only sign the library gets. The order matters: by that report the new default has to
    // be in place.
    fake.audio.Enumerator().SetDefaultCapture(&second, false);
    fake.audio.Enumerator().ChangeState(first, DEVICE_STATE_NOTPRESENT);
    fake.audio.WaitForReports();
    CheckEqual(first.Volume().CallbackCount(), 0u, "callbacks left on the unplugged microphone");
    CheckEqual(second.Volume().CallbackCount(), 1u, "callbacks on the new microphone");
    // The output keeps its one callback, so rebuilding the microphone side neither dropped nor
    // doubled the output's.
    CheckEqual(fake.audio.First().Volume().CallbackCount(), 1u, "callbacks on the output");
    // What the rebuild replaced is given back soon after, without a call into the library.
    Check(first.Volume().GivenBackWithin(kArrivalTimeoutMs),
          "the unplugged microphone's volume control given back");
    Check(first.GivenBackWithin(kArrivalTimeoutMs), "the unplugged microphone given back");
    // Still at its starting 50, which lets the 25 read at the end be told from it.
    CheckMicrophoneLevel(library, 50, "on the new microphone, before its change");
    second.Volume().ChangeFromOutside(0.25f, true);
    // Shows that the output's registration still works after the other side was rebuilt, and that
    // its report stays out of the microphone windows.
    fake.audio.First().Volume().ChangeFromOutside(0.75f, false);
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    // Just the 25 for each window: unlike a reported switch of the default, this rebuild sends no
    // message with the new device's level.
    CheckVolumeMessages(firstWindow, kVolumeMessage, {VolumeWord(25, true)}, "the first window");
    CheckVolumeMessages(secondWindow, kOtherVolumeMessage, {VolumeWord(25, true)},
                        "the second window");
    CheckVolumeMessages(outputWindow, kVolumeMessage, {VolumeWord(75, false)},
                        "the output's window");
    CheckMicrophoneLevel(library, 25, "on the new microphone");
    CheckName(library, 1, kSecondMicrophoneName, "after the rebuild");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

// A machine without a microphone starts, refuses every microphone call with the platform's
// reason and leaves its places alone, while the output works; registrations are kept, and a
// microphone that appears is followed and announced.
void NoMicrophone() {
    FakeSetUp fake;
    ArduneLibrary& library = fake.library;
    HostWindow window;
    // Set before Init, so the library meets the missing microphone as it starts and not as a later
    // change.
    fake.audio.Enumerator().SetDefaultCapture(nullptr, false);
    CheckEqual(library.Init(), 1, "Init without a microphone");
    CheckMicrophoneExportsRefused(library, kNoSuchDevice, "without a microphone");
    CheckEqual(library.SetVolumeLevel(40), 1, "SetVolumeLevel(40) without a microphone");
    CheckLevel(library, 40, "of the output without a microphone");
    CheckName(library, 0, kFirstName, "without a microphone");
    // Registering does not need a device: it is accepted now and answered once there is one. The
    // refusals repeated after it show that it does not make the other calls work.
    CheckEqual(library.RegisterMicrophone(window.Handle(), kOtherVolumeMessage), 1,
               "RegisterMicrophone without a microphone");
    CheckMicrophoneExportsRefused(library, kNoSuchDevice, "after registering");
    // Sets a level other than the starting 50 while the device is not the default, so the message
    // that announces it can be recognised by its 70.
    fake.audio.FirstMicrophone().Volume().ChangeFromOutside(0.7f, false);
    fake.audio.Enumerator().SetDefaultCapture(&fake.audio.FirstMicrophone(), true);
    Check(window.WaitFor(kOtherVolumeMessage, 1, kArrivalTimeoutMs),
          "the message when a microphone appears");
    fake.audio.WaitForReports();
    Sleep(kQuietPeriodMs);
    // One message in all, although the registration was made before there was a device: it was
    // neither lost nor attached twice.
    CheckVolumeMessages(window, kOtherVolumeMessage, {VolumeWord(70, false)}, "the window");
    CheckMicrophoneLevel(library, 70, "once a microphone appeared");
    library.DeInit();
    fake.audio.CheckEverythingGivenBack();
}

// FakeScenarios gives out the address of the first entry alone, so the null entry has to stay last
// for a reader to know where to stop.
const Scenario kScenarios[] = {
    {"fake-volume-and-fan-out", &VolumeAndFanOut},
    {"fake-default-device-change", &DefaultDeviceChangeWithFake},
    {"fake-rebuild-after-state-change", &RebuildAfterDeviceStateChange},
    {"fake-microphone-volume-and-fan-out", &MicrophoneVolumeAndFanOut},
    {"fake-microphone-switch", &MicrophoneSwitch},
    {"fake-microphone-rebuild", &MicrophoneRebuild},
    {"fake-no-microphone", &NoMicrophone},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* FakeScenarios() {
    return kScenarios;
}

}  // namespace e2e
