// The fault sweep: every platform call and allocation of the list in PlatformCallList.h, made to
// fail (and to give its other answers) in each scenario a host meets, one run at a time. Each run
// checks what the host then sees against the outcome below, and that every reference, COM
// initialisation, event and object is given back; the sanitizer builds and valgrind add that
// nothing crashed or touched freed memory. The sweep prints its table of outcomes, which
// docs/reliability.md shows.
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "PlatformCallList.h"
#include "SimulatedPlatformTest.h"

namespace ardune::testing {
namespace {

constexpr UINT kDefaultMessage = 0x8001;
constexpr UINT kVolumeMessage = 0x8101;
const std::wstring kFirst = L"render-1";
const std::wstring kSecond = L"render-2";
// The levels that the probes set on each device, so that a message tells which device it came
// from.
constexpr float kFirstProbeLevel = 0.41f;
constexpr float kSecondProbeLevel = 0.42f;

// The windows of one run: the host's, given to Ardune_InitEx, and one registered for volume
// messages.
struct Windows {
    HWND host = nullptr;
    HWND listener = nullptr;
};

struct Scenario {
    const char* name;
    // Run without faults before the action; most initialise and register the listener.
    std::function<void(sim::Simulation&, const Windows&)> setup;
    // Run with the fault armed; host calls give their result, platform events none.
    std::function<std::optional<int>(sim::Simulation&, const Windows&)> action;
    // The default render device once the action has run.
    std::wstring defaultAfter = kFirst;
    // The action initialises the library, so the listener is registered after it.
    bool initialises = false;
};

void InitialiseAndRegister(sim::Simulation&, const Windows& windows) {
    Ardune_InitEx(windows.host, kDefaultMessage, 0);
    Ardune_Register(windows.listener, kVolumeMessage);
}

// As above, and the listener registered for the microphone's messages too, which takes the
// microphone.
void InitialiseAndRegisterBoth(sim::Simulation& sim, const Windows& windows) {
    InitialiseAndRegister(sim, windows);
    Ardune_RegisterMicrophone(windows.listener, kVolumeMessage);
}

template <class Call>
std::function<std::optional<int>(sim::Simulation&, const Windows&)> HostCall(Call call) {
    return [call](sim::Simulation&, const Windows&) { return std::optional<int>(call()); };
}

template <class Event>
std::function<std::optional<int>(sim::Simulation&, const Windows&)> PlatformEvent(Event event) {
    return [event](sim::Simulation& sim, const Windows&) {
        event(sim);
        sim.WaitForNotifications();
        return std::optional<int>();
    };
}

std::vector<Scenario> Scenarios() {
    const auto nothing = [](sim::Simulation&, const Windows&) {};
    return {
        {"Init", nothing, HostCall([] { return Ardune_Init(); }), kFirst, true},
        {"InitEx", nothing,
         [](sim::Simulation&, const Windows& windows) {
             return std::optional<int>(Ardune_InitEx(windows.host, kDefaultMessage, 0));
         },
         kFirst, true},
        {"GetMute", InitialiseAndRegister, HostCall([] {
             int mute = 0;
             return Ardune_GetMute(&mute);
         })},
        {"SetMute", InitialiseAndRegister, HostCall([] { return Ardune_SetMute(1); })},
        {"GetVolumeLevel", InitialiseAndRegister, HostCall([] {
             unsigned int level = 0;
             return Ardune_GetVolumeLevel(&level);
         })},
        {"SetVolumeLevel", InitialiseAndRegister,
         HostCall([] { return Ardune_SetVolumeLevel(35); })},
        {"StepUp", InitialiseAndRegister, HostCall([] { return Ardune_VolumeLevelStepUp(); })},
        {"StepDown", InitialiseAndRegister, HostCall([] { return Ardune_VolumeLevelStepDown(); })},
        {"Register", InitialiseAndRegister,
         [](sim::Simulation&, const Windows& windows) {
             return std::optional<int>(Ardune_Register(windows.listener, kVolumeMessage));
         }},
        {"Unregister", InitialiseAndRegister,
         [](sim::Simulation&, const Windows& windows) {
             return std::optional<int>(Ardune_Unregister(windows.listener, kVolumeMessage));
         }},
        {"VolumeChange", InitialiseAndRegister,
         PlatformEvent([](sim::Simulation& sim) { sim.ChangeVolume(kFirst, 0.6f, FALSE); })},
        {"DefaultChange", InitialiseAndRegister, PlatformEvent([](sim::Simulation& sim) {
             sim.SwitchDefault(eRender, eMultimedia, kSecond);
         }),
         kSecond},
        {"Completion",
         [](sim::Simulation& sim, const Windows& windows) {
             InitialiseAndRegister(sim, windows);
             sim.SwitchDefault(eRender, eMultimedia, kSecond);
             sim.WaitForNotifications();
         },
         HostCall([] { return Ardune_OnDefaultDeviceChanged(); }), kSecond},
        {"Rebuild", InitialiseAndRegister, PlatformEvent([](sim::Simulation& sim) {
             sim.ReportDeviceState(kFirst.c_str(), DEVICE_STATE_ACTIVE);
         })},
        {"Teardown", InitialiseAndRegister,
         PlatformEvent([](sim::Simulation&) { Ardune_DeInit(); })},
        {"MicTaken", InitialiseAndRegister,
         [](sim::Simulation&, const Windows& windows) {
             return std::optional<int>(Ardune_RegisterMicrophone(windows.listener, kVolumeMessage));
         }},
        {"MicGetMute", InitialiseAndRegisterBoth, HostCall([] {
             int mute = 0;
             return Ardune_GetMicrophoneMute(&mute);
         })},
        {"MicSetLevel", InitialiseAndRegisterBoth,
         HostCall([] { return Ardune_SetMicrophoneVolumeLevel(35); })},
        {"MicVolumeChange", InitialiseAndRegisterBoth,
         PlatformEvent([](sim::Simulation& sim) { sim.ChangeVolume(L"capture-1", 0.6f, FALSE); })},
        {"MicSwitch", InitialiseAndRegisterBoth, PlatformEvent([](sim::Simulation& sim) {
             sim.SwitchDefault(eCapture, eConsole, L"capture-2");
         })},
        {"DeviceName", InitialiseAndRegister, HostCall([] {
             wchar_t name[ARDUNE_DEVICE_NAME_CAPACITY];
             return Ardune_GetDeviceName(0, name, ARDUNE_DEVICE_NAME_CAPACITY);
         })},
    };
}

// What a host can see of one run.
struct Observation {
    std::optional<int> result;  // of the action, when it is a host call
    std::size_t posted = 0;     // volume messages to the listener during the action
    std::size_t announced = 0;  // default-device messages to the host during the action
    bool ready = false;         // the level can be read afterwards
    std::string hears;          // which devices' changes reach the listener afterwards
    bool follows = false;       // a later default-device change is followed to its end
    long kept = 0;              // library objects still alive after the teardown
    int openEvents = 0;         // event handles still open after the teardown

    // The fields that differ from `normal`, or "=" when none does.
    std::string DifferenceFrom(const Observation& normal) const {
        std::vector<std::string> differences;
        if (result != normal.result) {
            differences.push_back(result ? std::to_string(*result) : "-");
        }
        if (posted != normal.posted) {
            differences.push_back("posted " + std::to_string(posted));
        }
        if (announced != normal.announced) {
            differences.push_back("announced " + std::to_string(announced));
        }
        if (ready != normal.ready) {
            differences.push_back(ready ? "ready" : "not ready");
        }
        if (hears != normal.hears) {
            differences.push_back("hears " + hears);
        }
        if (follows != normal.follows) {
            differences.push_back(follows ? "follows" : "stuck");
        }
        if (kept != normal.kept) {
            differences.push_back("keeps " + std::to_string(kept));
        }
        if (openEvents != normal.openEvents) {
            differences.push_back("leaves " + std::to_string(openEvents) + " event open");
        }
        if (differences.empty()) {
            return "=";
        }
        std::string joined = differences.front();
        for (std::size_t i = 1; i < differences.size(); ++i) {
            joined += ", " + differences[i];
        }
        return joined;
    }
};

// One way of making a listed call misbehave: an answer for every occurrence in the action, or for
// only one of them.
struct Variant {
    const char* call;
    OtherAnswer answer;
    int only = 0;  // 1-based occurrence, or 0 for every one

    std::string Label() const {
        std::string label = std::string(call) + " " + answer.label;
        return only == 0 ? label : label + " #" + std::to_string(only);
    }
};

// The outcomes that differ from the scenario's normal one, as the table shows them. Every other
// run must look to the host exactly like the run without a fault.
const std::map<std::string, std::map<std::string, std::string>>& ExpectedOutcomes() {
    static const std::map<std::string, std::map<std::string, std::string>> outcomes = {
        // An initialisation without enumerator or controller memory fails and can be tried
        // again; without a device, control or volume callback it succeeds, less able. Without a
        // target it follows default-device changes by itself, but for want of its device client.
        {"Init",
         {
             {"CoCreateInstance fails", "0, not ready, hears nobody, stuck"},
             {"new VolumeControl fails", "0, not ready, hears nobody, stuck"},
             {"new AudioDeviceNotify fails", "stuck"},
             {"RegisterEndpointNotificationCallback fails", "stuck"},
             {"new VolumeNotify fails", "hears nobody"},
             {"GetDefaultAudioEndpoint fails", "not ready, hears nobody"},
             {"Activate fails", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
         }},
        // Without the device client or its registration, default-device changes are not
        // followed; without the hand-off event the library follows them by itself.
        {"InitEx",
         {
             {"CoCreateInstance fails", "0, not ready, hears nobody, stuck"},
             {"new VolumeControl fails", "0, not ready, hears nobody, stuck"},
             {"new AudioDeviceNotify fails", "stuck"},
             {"new VolumeNotify fails", "hears nobody"},
             {"RegisterEndpointNotificationCallback fails", "stuck"},
             {"GetDefaultAudioEndpoint fails", "not ready, hears nobody"},
             {"Activate fails", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
         }},
        {"GetMute",
         {
             {"GetMute fails", "0"},
         }},
        // A refused change is not made, so nobody is told of it; a lost post is only lost.
        {"SetMute",
         {
             {"SetMute fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"GetVolumeLevel",
         {
             {"GetMasterVolumeLevelScalar fails", "0"},
         }},
        {"SetVolumeLevel",
         {
             {"SetMasterVolumeLevelScalar fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"StepUp",
         {
             {"VolumeStepUp fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"StepDown",
         {
             {"VolumeStepDown fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        // No memory for the entry: 0, and the list as it was.
        {"Register",
         {
             {"new WindowRegistration fails", "0"},
         }},
        {"VolumeChange",
         {
             {"PostMessageW fails", "posted 0"},
         }},
        // A host whose window cannot be posted to would never answer: the library takes the new
        // device itself, as for a host that is never told.
        {"DefaultChange",
         {
             {"PostMessageW fails", "announced 0, ready, hears render-2"},
         }},
        // A wait that is not satisfied changes nothing: the old control still speaks.
        {"Completion",
         {
             {"Activate fails", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
             {"WaitForSingleObject WAIT_FAILED", "0, not ready, hears render-1"},
             {"WaitForSingleObject WAIT_TIMEOUT", "0, not ready, hears render-1"},
         }},
        // A rebuild that cannot finish leaves the controller not ready until the next change; the
        // registrations are the controller's, whatever callback could be made.
        {"Rebuild",
         {
             {"new VolumeNotify fails", "not ready, hears nobody"},
             {"GetDefaultAudioEndpoint fails", "not ready, hears nobody"},
             {"Activate fails", "not ready, hears nobody"},
             {"RegisterControlChangeNotify fails", "hears nobody"},
         }},
        // Without memory for its controller, its callback or the entry, the microphone's first
        // registration is refused; a later call tries again.
        {"MicTaken",
         {
             {"new VolumeControl fails", "0"},
             {"new VolumeNotify fails", "0"},
             {"new WindowRegistration fails", "0"},
         }},
        {"MicGetMute",
         {
             {"GetMute fails", "0"},
         }},
        {"MicSetLevel",
         {
             {"SetMasterVolumeLevelScalar fails", "0, posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"MicVolumeChange",
         {
             {"PostMessageW fails", "posted 0"},
         }},
        // The microphone follows a switch by itself and tells its windows of the new device; what
        // keeps it from reading the new device's state keeps it from telling.
        {"MicSwitch",
         {
             {"GetDevice fails", "posted 0"},
             {"Activate fails", "posted 0"},
             {"GetMute fails", "posted 0"},
             {"GetMasterVolumeLevelScalar fails", "posted 0"},
             {"PostMessageW fails", "posted 0"},
         }},
        {"DeviceName",
         {
             {"OpenPropertyStore fails", "0"},
             {"GetValue fails", "0"},
         }},
        // A device client the platform would not let go of stays alive, detached; an event the
        // platform would not close is its own.
        {"Teardown",
         {
             {"UnregisterEndpointNotificationCallback fails", "keeps 1"},
             {"CloseHandle fails", "leaves 1 event open"},
         }},
    };
    return outcomes;
}

std::string ExpectedOutcome(const Scenario& scenario, const Variant& variant) {
    const auto forScenario = ExpectedOutcomes().find(scenario.name);
    if (forScenario == ExpectedOutcomes().end()) {
        return "=";
    }
    const auto found = forScenario->second.find(variant.Label());
    return found != forScenario->second.end() ? found->second : "=";
}

class FaultSweep : public SimulatedPlatformTest {
  protected:
    // Every call made in any run so far.
    std::set<std::string> callsSeen;

    // The run of one scenario with the variant armed for its action (none: the normal run).
    // `made` receives how often the variant's call was made during the action.
    Observation Run(const Scenario& scenario, const Variant* variant, int* made = nullptr) {
        sim.Reset();
        // Every signal a run waits for is given before the wait on one thread, so a wait that
        // is not satisfied at once never will be.
        sim.SetLongestWait(std::chrono::milliseconds(0));
        sim.AddDevice(kFirst, eRender);
        sim.AddDevice(kSecond, eRender);
        sim.AddDevice(L"capture-1", eCapture);
        sim.AddDevice(L"capture-2", eCapture);
        sim.SetDefaultForAllRoles(eRender, kFirst);
        sim.SetDefaultForAllRoles(eCapture, L"capture-1");
        sim.SetEndpoint(kFirst, 0.5f, FALSE);
        sim.SetEndpoint(kSecond, 0.5f, FALSE);
        const Windows windows{sim.CreateWindow(), sim.CreateWindow()};

        scenario.setup(sim, windows);
        sim.WaitForNotifications();
        sim.TakeMessages(windows.host);
        sim.TakeMessages(windows.listener);

        const int before = variant != nullptr ? sim.CallCount(variant->call) : 0;
        if (variant != nullptr) {
            const int skip = variant->only == 0 ? 0 : variant->only - 1;
            const int times = variant->only == 0 ? -1 : 1;
            sim.Fail(variant->call, variant->answer.code, skip, times);
        }
        Observation seen;
        seen.result = scenario.action(sim, windows);
        sim.WaitForNotifications();
        // What the action replaced has gone back by now, as it does soon after on the platform.
        sim.WaitForThreadPool();
        sim.ClearFaults();
        if (made != nullptr && variant != nullptr) {
            *made = sim.CallCount(variant->call) - before;
        }
        seen.posted = sim.TakeMessages(windows.listener).size();
        seen.announced = sim.TakeMessages(windows.host).size();
        Probe(scenario, windows, seen);

        Ardune_DeInit();
        sim.WaitForNotifications();
        seen.kept = sim.LiveAllocations();
        seen.openEvents = sim.OpenEvents();
        ExpectNothingHeldAndNothingReachedAfterTeardown();
        ExpectOnlyListedCalls(scenario);
        return seen;
    }

    // What the host sees after the action: whether it can read the level, which devices it hears
    // of, and whether the next default-device change is followed through.
    void Probe(const Scenario& scenario, const Windows& windows, Observation& seen) {
        if (scenario.initialises) {
            Ardune_Register(windows.listener, kVolumeMessage);
        }
        unsigned int level = 0;
        seen.ready = Ardune_GetVolumeLevel(&level) == 1;
        sim.ChangeVolume(kFirst, kFirstProbeLevel, FALSE);
        sim.ChangeVolume(kSecond, kSecondProbeLevel, FALSE);
        sim.WaitForNotifications();
        seen.hears = HeardDevices(sim.TakeMessages(windows.listener));

        const std::wstring& next = scenario.defaultAfter == kFirst ? kSecond : kFirst;
        sim.SwitchDefault(eRender, eMultimedia, next);
        sim.WaitForNotifications();
        sim.TakeMessages(windows.host);
        // Answered as a host answers the message; a library that follows by itself answers 0.
        Ardune_OnDefaultDeviceChanged();
        const unsigned int nextLevel = next == kFirst ? 41 : 42;
        seen.follows = Ardune_GetVolumeLevel(&level) == 1 && level == nextLevel;
        sim.WaitForNotifications();
    }

    static std::string HeardDevices(const std::vector<sim::PostedMessage>& messages) {
        bool first = false;
        bool second = false;
        for (const sim::PostedMessage& m : messages) {
            first = first || LOWORD(m.wParam) == 41;
            second = second || LOWORD(m.wParam) == 42;
        }
        if (first && second) {
            return "both";
        }
        return first ? "render-1" : second ? "render-2" : "nobody";
    }

    // The teardown gave back every reference and COM initialisation, and the platform's reports
    // after it reach nothing of the library's. What it keeps of its own is part of the outcome.
    void ExpectNothingHeldAndNothingReachedAfterTeardown() {
        EXPECT_EQ(sim.OutstandingReferences(), 0);
        EXPECT_TRUE(sim.ComBalanced());
        const std::size_t postsBefore = sim.AllMessages().size();
        sim.ReportDefaultChanged(eRender, eMultimedia, kSecond.c_str());
        sim.ReportDeviceState(kFirst.c_str(), DEVICE_STATE_ACTIVE);
        sim.ChangeVolume(kFirst, 0.2f, TRUE);
        sim.WaitForNotifications();
        EXPECT_EQ(sim.AllMessages().size(), postsBefore) << "posted after the teardown";
        EXPECT_THAT(sim.Violations(), ::testing::IsEmpty());
    }

    // Every call and allocation of the run is on the list.
    void ExpectOnlyListedCalls(const Scenario& scenario) {
        for (const std::string& name : sim::Simulation::CallNames()) {
            if (sim.CallCount(name) > 0) {
                callsSeen.insert(name);
                EXPECT_TRUE(IsListedPlatformCall(name))
                    << scenario.name << " calls " << name
                    << ", which PlatformCallList.h does not list: add it, with how it fails";
            }
        }
    }
};

// The table that the sweep prints: a row for each variant, a column for each scenario.
class SweepTable {
  public:
    explicit SweepTable(const std::vector<Scenario>& scenarios) {
        header << "| call, answer |";
        separator << "|---|";
        for (const Scenario& scenario : scenarios) {
            header << " " << scenario.name << " |";
            separator << "---|";
        }
    }

    void AddRow(const std::string& label, const std::vector<std::string>& cells) {
        rows << "| " << label << " |";
        for (const std::string& cell : cells) {
            rows << " " << cell << " |";
        }
        rows << "\n";
    }

    std::string Text() const { return header.str() + "\n" + separator.str() + "\n" + rows.str(); }

  private:
    std::ostringstream header;
    std::ostringstream separator;
    std::ostringstream rows;
};

TEST_F(FaultSweep, EveryCallFailingInEveryScenarioGivesItsOutcomeAndLeavesNothingBehind) {
    for (const PlatformCall& call : EveryPlatformCall()) {
        ASSERT_NO_THROW(sim.CallCount(call.name)) << call.name << " is not a call of the platform";
    }
    const std::vector<Scenario> scenarios = Scenarios();
    std::vector<Observation> normal;
    for (const Scenario& scenario : scenarios) {
        normal.push_back(Run(scenario, nullptr));
    }

    SweepTable table(scenarios);
    for (const PlatformCall& call : EveryPlatformCall()) {
        if (call.answers.empty()) {
            EXPECT_TRUE(callsSeen.count(call.name) == 1)
                << call.name << " is listed but never made";
            table.AddRow(call.name, std::vector<std::string>(scenarios.size(), "cannot fail"));
        }
        for (const OtherAnswer& answer : call.answers) {
            // Every occurrence in the action at once; then, where the action makes the call more
            // than once, each occurrence on its own. "·": the action does not make the call.
            std::map<int, std::vector<std::string>> rows;
            rows[0].assign(scenarios.size(), "·");
            for (std::size_t s = 0; s < scenarios.size(); ++s) {
                const Variant every{call.name, answer, 0};
                int made = 0;
                const std::string outcome =
                    Run(scenarios[s], &every, &made).DifferenceFrom(normal[s]);
                if (made == 0) {
                    EXPECT_EQ(outcome, "=") << every.Label() << " in " << scenarios[s].name;
                    continue;
                }
                rows[0][s] = outcome;
                EXPECT_EQ(outcome, ExpectedOutcome(scenarios[s], every))
                    << every.Label() << " in " << scenarios[s].name;
                for (int only = 1; made > 1 && only <= made; ++only) {
                    const Variant one{call.name, answer, only};
                    if (rows[only].empty()) {
                        rows[only].assign(scenarios.size(), "·");
                    }
                    rows[only][s] = Run(scenarios[s], &one).DifferenceFrom(normal[s]);
                    EXPECT_EQ(rows[only][s], ExpectedOutcome(scenarios[s], one))
                        << one.Label() << " in " << scenarios[s].name;
                }
            }
            EXPECT_TRUE(rows[0] != std::vector<std::string>(scenarios.size(), "·"))
                << call.name << " is listed but no scenario makes it: is it still called?";
            for (const auto& [only, cells] : rows) {
                table.AddRow(Variant{call.name, answer, only}.Label(), cells);
            }
        }
    }

    std::cout << table.Text();
    if (const char* path = std::getenv("ARDUNE_SWEEP_TABLE")) {
        std::ofstream(path) << table.Text();
    }
}

}  // namespace
}  // namespace ardune::testing
