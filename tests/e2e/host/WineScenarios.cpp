// Scenarios against Wine's own audio system: with no audio server, and with a private one that
// holds two null sinks and a null source. Wine reads every level as 100, the microphone's too,
// answers S_FALSE to a mute that changes nothing and E_NOTIMPL to setting or stepping the level,
// names both default devices "PulseAudio", and reports a new default output when its registry
// value changes.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Ardune.h"
#include "ArduneLibrary.h"
#include "Check.h"
#include "ComApartment.h"
#include "Expectations.h"
#include "HandOffWindow.h"
#include "HostWindow.h"
#include "Scenarios.h"
#include "WineAudio.h"
#include "WineReports.h"

namespace e2e {

namespace {

// What Wine answers to setting a level.
constexpr int kNotImplemented = static_cast<int>(0x80004001u);

// Without a device the library still initialises and takes registrations, for the output and the
// microphone alike. Only the calls that need a device fail, and they leave the reason in
// GetLastResult.
void NoAudioServer() {
    ArduneLibrary library;
    HostWindow window;
    CheckEqual(library.InitEx(window.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
    CheckVolumeExportsRefused(library, "without a device");
    CheckEqual(library.GetLastResult(), kNoSuchDevice, "GetLastResult without an output");
    CheckMicrophoneExportsRefused(library, kNoSuchDevice, "without a device");
    // Only the first character is 'x' and the rest are NUL. That is enough to notice a write,
    // since even an empty name would put a NUL in the first place.
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY] = {L'x'};
    CheckEqual(library.GetDeviceName(0, name, ARDUNE_DEVICE_NAME_CAPACITY), 0,
               "GetDeviceName(0) without an output");
    CheckEqual(library.GetLastResult(), kNoSuchDevice, "GetLastResult after GetDeviceName(0)");
    Check(name[0] == L'x', "GetDeviceName(0) writes nothing without an output");
    CheckEqual(library.Register(window.Handle(), kVolumeMessage), 1, "Register without a device");
    CheckEqual(library.RegisterMicrophone(window.Handle(), kOtherVolumeMessage), 1,
               "RegisterMicrophone without a device");
    CheckEqual(library.Unregister(window.Handle(), kVolumeMessage), 1, "Unregister");
    CheckEqual(library.UnregisterMicrophone(window.Handle(), kOtherVolumeMessage), 1,
               "UnregisterMicrophone");
    library.DeInit();
    // The wait comes after the teardown and before the count, so that a message posted late would
    // still be seen.
    Sleep(kQuietPeriodMs);
    CheckEqual(window.Received().size(), 0u, "messages without a device");
}

// Takes the output's mute state through both values and shows that a level which cannot be set is
// reported as a failure, while reading the level goes on working.
void LevelAndMute() {
    ArduneLibrary library;
    CheckEqual(library.Init(), 1, "Init");
    CheckLevel(library, 100, "as Wine reports it");
    CheckEqual(library.SetMute(1), 1, "SetMute(1)");
    CheckMute(library, 1, "after muting");
    // S_FALSE is a success code in COM, so a mute that changes nothing must still return 1 and
    // leave the state at 1.
    CheckEqual(library.SetMute(1), 1, "SetMute(1) when already muted (Wine answers S_FALSE)");
    CheckMute(library, 1, "after muting again");
    CheckEqual(library.SetMute(0), 1, "SetMute(0)");
    CheckMute(library, 0, "after unmuting");
    // 50 is a level within range that Wine itself turns down, whereas 101 lies above the range of
    // 0 to 100. Both return 0 here; MicrophoneAndNames tells the two reasons apart by
    // GetLastResult.
    CheckEqual(library.SetVolumeLevel(50), 0, "SetVolumeLevel(50) (Wine answers E_NOTIMPL)");
    CheckEqual(library.SetVolumeLevel(101), 0, "SetVolumeLevel(101)");
    CheckEqual(library.VolumeLevelStepUp(), 0, "VolumeLevelStepUp (Wine answers E_NOTIMPL)");
    CheckEqual(library.VolumeLevelStepDown(), 0, "VolumeLevelStepDown (Wine answers E_NOTIMPL)");
    CheckLevel(library, 100, "after the refused changes");
    library.DeInit();
}

// The name of a default device, read with room to spare: "PulseAudio" for either under Wine.
void CheckDeviceName(ArduneLibrary& library, int microphone, const std::wstring& expected) {
    const std::string which = microphone != 0 ? "GetDeviceName(1)" : "GetDeviceName(0)";
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY];
    // With the buffer full of 'x', a match can come only from what the call wrote, its NUL
    // included: "PulseAudio" without one would read on into the 'x' that follows.
    std::fill(std::begin(name), std::end(name), L'x');
    CheckEqual(library.GetDeviceName(microphone, name, ARDUNE_DEVICE_NAME_CAPACITY), 1, which);
    CheckEqual(library.GetLastResult(), 0, "GetLastResult after " + which);
    Check(std::wstring(name) == expected, which + " gives \"" + Narrow(name) + "\"");
}

// A buffer one character short of the name and its NUL gets nothing; one that holds them
// exactly gets both and nothing beyond.
void CheckNameCapacity(ArduneLibrary& library, const std::wstring& expected) {
    // The capacity counts characters with the NUL. "PulseAudio" has 10, so fits is 11: a capacity
    // of 10 is refused and 11 accepted. The expected name must leave fits below
    // ARDUNE_DEVICE_NAME_CAPACITY, because name[fits] is read further down.
    const unsigned fits = static_cast<unsigned>(expected.size()) + 1;
    wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY];
    std::fill(std::begin(name), std::end(name), L'x');
    CheckEqual(library.GetDeviceName(1, name, fits - 1), 0, "GetDeviceName(1) one short");
    CheckEqual(library.GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL,
               "GetLastResult after a buffer too small");
    // The whole buffer is looked at, so a name cut short to fit would fail here as well. The
    // buffer also has to be still full of 'x' for the check after the successful call.
    Check(std::all_of(std::begin(name), std::end(name), [](wchar_t c) { return c == L'x'; }),
          "a buffer too small is left unwritten");
    // A real buffer with a capacity of 0 is reported as too small, not as a missing place.
    CheckEqual(library.GetDeviceName(1, name, 0), 0, "GetDeviceName(1) with no room");
    CheckEqual(library.GetLastResult(), ARDUNE_E_BUFFER_TOO_SMALL, "GetLastResult with no room");
    CheckEqual(library.GetDeviceName(1, name, fits), 1, "GetDeviceName(1) with exactly the room");
    // For "PulseAudio" the NUL lands in name[10], and name[11], the first place beyond the
    // capacity given, must still hold its 'x'.
    Check(std::wstring(name) == expected && name[fits] == L'x',
          "the name and its NUL, and nothing beyond");
    // The capacity is ample here, so the null pointer alone is the reason for the refusal.
    CheckEqual(library.GetDeviceName(0, nullptr, ARDUNE_DEVICE_NAME_CAPACITY), 0,
               "GetDeviceName(0) into no place");
    CheckEqual(library.GetLastResult(), ARDUNE_E_NULL_PLACE, "GetLastResult after no place");
}

// Wine's microphone: its mute state set and read back, raw values included, its level 100 and
// not settable; the names of both default devices; the output undisturbed by all of it.
void MicrophoneAndNames() {
    ArduneLibrary library;
    CheckEqual(library.Init(), 1, "Init");
    CheckEqual(library.GetVersion(), kVersion, "GetVersion");
    CheckMicrophoneLevel(library, 100, "as Wine reports it");
    // Kept until the end of the scenario, where the microphone is put back into this state.
    int found = static_cast<int>(kUnwritten);
    CheckEqual(library.GetMicrophoneMute(&found), 1, "GetMicrophoneMute");
    Check(found == 0 || found == 1, "the microphone's mute state is 1 or 0");
    CheckEqual(library.SetMicrophoneMute(1), 1, "SetMicrophoneMute(1)");
    CheckEqual(library.GetLastResult(), 0, "GetLastResult after SetMicrophoneMute(1)");
    CheckMicrophoneMute(library, 1, "after muting");
    CheckEqual(library.SetMicrophoneMute(0), 1, "SetMicrophoneMute(0)");
    CheckMicrophoneMute(library, 0, "after unmuting");
    // A raw value of 2 counts as muted and reads back as 1, not as 2. The SetMicrophoneMute(1)
    // after it therefore meets a microphone that is already muted.
    CheckEqual(library.SetMicrophoneMute(2), 1, "SetMicrophoneMute(2)");
    CheckMicrophoneMute(library, 1, "after SetMicrophoneMute(2), which mutes");
    CheckEqual(library.SetMicrophoneMute(1), 1, "SetMicrophoneMute(1) when already muted");
    // Two refusals with different origins: 50 gets as far as Wine, whose own code comes back
    // through GetLastResult, while 101 gets the library's code for a level too high.
    CheckEqual(library.SetMicrophoneVolumeLevel(50), 0, "SetMicrophoneVolumeLevel(50)");
    CheckEqual(library.GetLastResult(), kNotImplemented, "GetLastResult: Wine's E_NOTIMPL");
    CheckEqual(library.SetMicrophoneVolumeLevel(101), 0, "SetMicrophoneVolumeLevel(101)");
    CheckEqual(library.GetLastResult(), ARDUNE_E_LEVEL_TOO_HIGH, "GetLastResult after 101");
    CheckMicrophoneLevel(library, 100, "after the refused changes");
    CheckEqual(library.GetMicrophoneMute(nullptr), 0, "GetMicrophoneMute into no place");
    CheckEqual(library.GetLastResult(), ARDUNE_E_NULL_PLACE, "GetLastResult after no place");
    // The microphone is muted at this point, so an output that reads 0 shows that the microphone's
    // calls did not reach the output's mute state.
    CheckLevel(library, 100, "of the output, after the microphone's changes");
    CheckMute(library, 0, "of the output, after the microphone's changes");
    CheckDeviceName(library, 0, L"PulseAudio");
    CheckDeviceName(library, 1, L"PulseAudio");
    CheckNameCapacity(library, L"PulseAudio");
    CheckEqual(library.SetMicrophoneMute(found), 1, "SetMicrophoneMute back to the state found");
    CheckMicrophoneMute(library, found, "as found");
    library.DeInit();
    // The microphone was in use before the teardown, so this shows that DeInit ends its side too,
    // and that the reason given is the missing initialisation rather than a missing device.
    CheckMicrophoneExportsRefused(library, ARDUNE_E_NOT_INITIALISED, "after DeInit");
}

// One message at the window given to InitEx for each of Wine's reports, each completed with 1.
void CheckHandOffs(const HandOffWindow& target, long reports) {
    // The comparison is with the number of reports and not with 1, because a switch may take
    // several attempts: two reports call for two messages and two completed hand-offs. Every
    // message at the window counts, whatever its identifier, so a volume message there would fail
    // the checks too.
    const std::vector<ReceivedMessage> received = target.window.Received();
    CheckEqual(static_cast<long>(received.size()), reports,
               "messages at the window given to InitEx, one for each of Wine's reports");
    for (const ReceivedMessage& message : received) {
        CheckEqual(message.id, kDefaultDeviceMessage, "the message's identifier");
        CheckEqual(message.wParam, 0u, "the message's WPARAM");
        CheckEqual(message.lParam, 0, "the message's LPARAM");
    }
    // Counted apart from the messages, since a message may arrive without its hand-off being
    // completed.
    CheckEqual(static_cast<long>(target.results.size()), reports, "hand-offs completed");
    for (int result : target.results) {
        CheckEqual(result, 1, "OnDefaultDeviceChanged in the window procedure");
    }
}

// Switches Wine's default output while the library is in use and follows the change through:
// Wine's report, the message at the window given to InitEx, the hand-off made there, and then
// calls that must work on the new device.
void DefaultDeviceChange() {
    // The device queries and WineReports need COM on this thread. Declared first, it is destroyed
    // last, after the objects that rely on it.
    ComApartment com;
    ArduneLibrary library;
    // Both ids are read before anything is switched: `other` is the target and `original` the
    // device to fall back to when Wine misses a switch.
    const std::wstring original = DefaultRenderDeviceId();
    const std::wstring other = AnotherRenderDevice();
    {
        // The counter is registered before the library is initialised and before the switch, so
        // that its count covers the reports the library can receive.
        WineReports reports;
        HandOffWindow target(library);
        HostWindow listener;
        CheckEqual(library.InitEx(target.window.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx");
        CheckEqual(library.Register(target.window.Handle(), kVolumeMessage), 1, "Register target");
        CheckEqual(library.Register(listener.Handle(), kOtherVolumeMessage), 1,
                   "Register listener");
        if (Check(!other.empty(), "Wine lists a second render device")) {
            Note("switching Wine's default output to " + Narrow(other));
            Sleep(kWineWatchDelayMs);
            // The result may be either device: `other` when the first, third or fifth attempt is
            // reported, `original` when the second, fourth or sixth is. The check on Wine's
            // default therefore compares with `reported` and not with `other`.
            const std::wstring reported = reports.SwitchDefaultOutput(other, original);
            Check(!reported.empty(), "Wine reports the switch of its default output");
            Check(target.window.WaitFor(kDefaultDeviceMessage, 1, kArrivalTimeoutMs),
                  "the default-device message arrives");
            // WaitFor returns at the first message. The quiet period lets later ones arrive, so
            // that the exact count in CheckHandOffs is not taken too early.
            Sleep(kQuietPeriodMs);
            CheckHandOffs(target, reports.DefaultOutputReports());
            Check(DefaultRenderDeviceId() == reported, "Wine's default is the device reported");
            CheckLevel(library, 100, "on the new device");
            CheckEqual(library.SetMute(1), 1, "SetMute(1) on the new device");
            CheckMute(library, 1, "on the new device");
            CheckEqual(library.SetMute(0), 1, "SetMute(0) on the new device");
            CheckEqual(listener.Received().size(), 0u, "messages at the volume listener");
        }
        CheckEqual(library.Unregister(target.window.Handle(), kVolumeMessage), 1, "Unregister");
        CheckEqual(library.Unregister(listener.Handle(), kOtherVolumeMessage), 1, "Unregister");
        library.DeInit();
    }
    // Done after the block, when the library is torn down and the report counter unregistered, so
    // that the change back to Wine's own choice adds no message or report to those counted.
    ClearWineDefaultOutput();
}

// Runs three full rounds on the same library object and window, to show that a teardown leaves
// nothing behind that hinders the next initialisation or registration.
void TeardownAndInitialiseAgain() {
    ArduneLibrary library;
    HostWindow window;
    for (int round = 0; round < 3; ++round) {
        const std::string when = "in round " + std::to_string(round);
        CheckEqual(library.InitEx(window.Handle(), kDefaultDeviceMessage, 0), 1, "InitEx " + when);
        // Initialising again succeeds but is not counted: the single DeInit below undoes both
        // InitEx and Init, as the refused GetVolumeLevel shows.
        CheckEqual(library.Init(), 1, "Init on an initialised library " + when);
        CheckLevel(library, 100, when);
        // Left without an Unregister, so that DeInit meets a live registration; the next round
        // registers the same window and message again.
        CheckEqual(library.Register(window.Handle(), kVolumeMessage), 1, "Register " + when);
        library.DeInit();
        unsigned level = kUnwritten;
        CheckEqual(library.GetVolumeLevel(&level), 0, "GetVolumeLevel after DeInit " + when);
        CheckEqual(library.Register(window.Handle(), kVolumeMessage), 0, "Register after DeInit");
        library.DeInit();  // does nothing on a library that is not initialised
    }
}

// Eight threads call Init on one library object as nearly together as they can. Each must get 1
// and be able to read the level straight away, even if another thread did the initialising.
void ThreadsInitialiseAtOnce() {
    constexpr int kThreads = 8;
    ArduneLibrary library;
    // A manual-reset event, at first not signalled: it stays set once set, so one SetEvent lets
    // all eight threads go. An auto-reset event would let only one through.
    const HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> initialised{0};
    std::atomic<int> levelsRead{0};
    std::vector<std::thread> threads;
    for (int index = 0; index < kThreads; ++index) {
        threads.emplace_back([&] {
            WaitForSingleObject(start, INFINITE);
            // Adds up the return values, so the sum is 8 when each Init returns 1.
            initialised += library.Init();
            unsigned level = 0;
            levelsRead += library.GetVolumeLevel(&level) == 1 && level == 100 ? 1 : 0;
        });
    }
    SetEvent(start);
    // The threads use the event, the counters and the library by reference, so they must all have
    // ended before the handle is closed, the counts are read and the library is torn down.
    for (std::thread& thread : threads) {
        thread.join();
    }
    CloseHandle(start);
    CheckEqual(initialised.load(), kThreads, "threads whose Init returned 1");
    CheckEqual(levelsRead.load(), kThreads, "threads that read the level 100");
    // One DeInit answers the eight calls of Init, from a thread that made none of them. The Init
    // that follows shows that the library can start again afterwards.
    library.DeInit();
    CheckEqual(library.Init(), 1, "Init after the concurrent ones were torn down");
    CheckLevel(library, 100, "after initialising again");
    library.DeInit();
}

// The thread that initialised ends before the teardown, as a host's worker thread may: the
// library keeps working for the host's other threads, the microphone's side and a default-device
// switch included, and this thread, which did not initialise, tears it down and initialises it
// again. The library gave COM back only on the thread that took it, so here it leaves the ended
// thread's COM to that thread's end.
void InitialisingThreadEndsFirst() {
    // The library is initialised on another thread, so this one takes COM for itself: the device
    // queries and WineReports are used here.
    ComApartment com;
    ArduneLibrary library;
    const std::wstring original = DefaultRenderDeviceId();
    const std::wstring other = AnotherRenderDevice();
    {
        WineReports reports;
        HandOffWindow target(library);
        HostWindow listener;
        // Joined in the same statement, so the thread has ended before the next line runs, and its
        // references to the locals stay valid throughout.
        std::thread([&] {
            CheckEqual(library.InitEx(target.window.Handle(), kDefaultDeviceMessage, 0), 1,
                       "InitEx on a thread of its own");
            CheckLevel(library, 100, "on the initialising thread");
            // The registration is made by the thread that is about to end, for a window that
            // belongs to the scenario and outlives it.
            CheckEqual(library.Register(listener.Handle(), kVolumeMessage), 1,
                       "Register on the initialising thread");
        }).join();
        Note("the thread that initialised has ended");
        CheckLevel(library, 100, "once the initialising thread has ended");
        CheckEqual(library.SetMute(1), 1, "SetMute(1) once the initialising thread has ended");
        CheckMute(library, 1, "once the initialising thread has ended");
        CheckEqual(library.SetMute(0), 1, "SetMute(0) once the initialising thread has ended");
        CheckMute(library, 0, "unmuted again");
        // The microphone's side is taken here, by its first call, on a thread that did not
        // initialise.
        CheckMicrophoneLevel(library, 100, "taken once the initialising thread has ended");
        CheckDeviceName(library, 0, L"PulseAudio");
        CheckDeviceName(library, 1, L"PulseAudio");
        if (Check(!other.empty(), "Wine lists a second render device")) {
            Note("switching Wine's default output to " + Narrow(other));
            Sleep(kWineWatchDelayMs);
            // As in DefaultDeviceChange, the device reported may be either of the two, and only an
            // empty result means that no attempt was noticed.
            const std::wstring reported = reports.SwitchDefaultOutput(other, original);
            Check(!reported.empty(), "Wine reports the switch of its default output");
            Check(target.window.WaitFor(kDefaultDeviceMessage, 1, kArrivalTimeoutMs),
                  "the default-device message arrives once the initialising thread has ended");
            Sleep(kQuietPeriodMs);
            // The hand-offs must be completed although the thread that called InitEx is gone, one
            // for each report and each with the result 1.
            CheckHandOffs(target, reports.DefaultOutputReports());
            CheckLevel(library, 100, "on the new device");
            CheckEqual(library.SetMute(1), 1, "SetMute(1) on the new device");
            CheckMute(library, 1, "on the new device");
            CheckEqual(library.SetMute(0), 1, "SetMute(0) on the new device");
        }
        library.DeInit();
        // A teardown from this thread must be complete: the volume calls are refused for want of
        // initialisation, and a new registration is turned down.
        CheckVolumeExportsRefused(library, "after a teardown on a thread that did not initialise");
        CheckEqual(library.GetLastResult(), ARDUNE_E_NOT_INITIALISED,
                   "GetLastResult after that teardown");
        CheckEqual(library.Register(listener.Handle(), kVolumeMessage), 0,
                   "Register after that teardown");
    }
    // The block has ended, so the counter and the windows are gone and the library is torn down
    // before the default changes back. The Init below then starts on Wine's own choice.
    ClearWineDefaultOutput();
    CheckEqual(library.Init(), 1, "Init again, on the thread that tore down");
    CheckLevel(library, 100, "after initialising again");
    library.DeInit();
}

// The entry of null pointers marks the end, since WineScenarios hands out a bare pointer without a
// count; new scenarios go before it. The first one expects a run without an audio server, the
// others a run with devices.
const Scenario kScenarios[] = {
    {"no-audio-server", &NoAudioServer},
    {"level-and-mute", &LevelAndMute},
    {"microphone-and-names", &MicrophoneAndNames},
    {"default-device-change", &DefaultDeviceChange},
    {"teardown-and-init-again", &TeardownAndInitialiseAgain},
    {"threads-init-at-once", &ThreadsInitialiseAtOnce},
    {"init-thread-ends-first", &InitialisingThreadEndsFirst},
    {nullptr, nullptr},
};

}  // namespace

const Scenario* WineScenarios() {
    return kScenarios;
}

}  // namespace e2e
