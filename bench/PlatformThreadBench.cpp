// The platform's thread: how long it spends inside the library on each of its reports while host
// threads hammer the exports, against the same with no host thread. Each iteration is a round of
// four reports, each delivered and timed on its own: a level change of the default output and one
// of a device that the library holds by its id (each with ten registrations), a default-device
// switch, which the benchmark then completes as the host's window procedure would, and a device's
// new name, posted to ten registrations of the device-changes message.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/BackgroundLoop.h"
#include "support/BenchWorld.h"
#include "support/Comparison.h"
#include "support/Suites.h"

namespace ardune::bench {

namespace {

constexpr UINT kVolumeMessage = 0x8001;
constexpr UINT kDefaultDeviceMessage = 0x8002;
constexpr UINT kDeviceChangesMessage = 0x8003;
constexpr int kStandingRegistrations = 10;
// The device renamed in each round: present, and held by nobody.
constexpr const wchar_t* kRenamedDevice = kMicrophoneIds[0];

// One host thread's round of the exports, on the default output and on the held device alike:
// reads, a set that changes nothing (so that it adds no notification), and a registration of its
// own window taken back again.
void HammerTheExports(HWND window) {
    unsigned int level = 0;
    int mute = 0;
    Ardune_GetVolumeLevel(&level);
    Ardune_GetMute(&mute);
    Ardune_SetMute(0);
    Ardune_Register(window, kVolumeMessage);
    Ardune_Unregister(window, kVolumeMessage);
    Ardune_GetDeviceVolumeLevel(kHeldDevice, &level);
    Ardune_GetDeviceMute(kHeldDevice, &mute);
    Ardune_SetDeviceMute(kHeldDevice, 0);
    Ardune_RegisterDevice(kHeldDevice, window, kVolumeMessage);
    Ardune_UnregisterDevice(kHeldDevice, window, kVolumeMessage);
}

double Microseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration<double, std::micro>(time).count();
}

// The time that the platform's thread spent inside the library on reports of one kind. A report
// reaches every callback object registered for it (the output's controller and each held
// device's), so its time is the sum of those calls.
class ReportTimes {
  public:
    // Raises one report, waits until it has been delivered, and adds the time that its calls
    // spent in the library's callback objects and the posts they made (the hosts' calls post
    // nothing).
    template <class Raise>
    void Time(sim::CallbackKind kind, Raise raise) {
        sim::Simulation& sim = sim::Simulation::Instance();
        sim.ClearCallbackTimes();
        const long postsBefore = sim.PostCount();
        raise();
        sim.WaitForNotifications();
        const std::chrono::nanoseconds spent = sim.CallbackTimesOf(kind).total;
        posts += sim.PostCount() - postsBefore;
        ++reports;
        total += spent;
        longest = std::max(longest, spent);
    }

    void Report(benchmark::State& state, const std::string& name) const {
        const auto perReport = [this](double value) {
            return reports > 0 ? value / static_cast<double>(reports) : 0.0;
        };
        state.counters[name + "_mean_us"] = perReport(Microseconds(total));
        state.counters[name + "_longest_us"] = Microseconds(longest);
        state.counters[name + "_posts"] = perReport(static_cast<double>(posts));
    }

  private:
    long reports = 0;
    long posts = 0;
    std::chrono::nanoseconds total{0};
    std::chrono::nanoseconds longest{0};
};

void PlatformThread(benchmark::State& state, int hostThreads) {
    sim::Simulation& sim = sim::Simulation::Instance();
    WorldOptions options = DeviceByIdWorld(sim::Delivery::OwnThread);
    options.defaultDeviceMessage = kDefaultDeviceMessage;
    const BenchWorld world(options);
    if (!world.Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    for (int index = 0; index < kStandingRegistrations; ++index) {
        Ardune_Register(sim.CreateWindow(), kVolumeMessage);
        Ardune_RegisterDevice(kHeldDevice, sim.CreateWindow(), kVolumeMessage);
        Ardune_RegisterDeviceChanges(sim.CreateWindow(), kDeviceChangesMessage);
    }
    std::vector<std::unique_ptr<BackgroundLoop>> hosts;
    for (int index = 0; index < hostThreads; ++index) {
        hosts.push_back(std::make_unique<BackgroundLoop>(
            [window = sim.CreateWindow()] { HammerTheExports(window); }));
    }
    ReportTimes outputLevels;
    ReportTimes deviceLevels;
    ReportTimes defaultSwitches;
    ReportTimes deviceChanges;
    const wchar_t* defaults[] = {kFirstDevice, kSecondDevice};
    const wchar_t* names[] = {L"Headset", L"Headset (2)"};
    int current = 0;
    for (auto _ : state) {
        const float level = current == 0 ? 0.25f : 0.75f;
        outputLevels.Time(sim::CallbackKind::VolumeNotification,
                          [&] { sim.ChangeVolume(defaults[current], level, FALSE); });
        deviceLevels.Time(sim::CallbackKind::VolumeNotification,
                          [&] { sim.ChangeVolume(kHeldDevice, level, FALSE); });
        current = 1 - current;
        defaultSwitches.Time(sim::CallbackKind::DeviceReport,
                             [&] { sim.SwitchDefault(eRender, eMultimedia, defaults[current]); });
        Ardune_OnDefaultDeviceChanged();
        deviceChanges.Time(sim::CallbackKind::DeviceReport,
                           [&] { sim.RenameDevice(kRenamedDevice, names[current]); });
    }
    hosts.clear();
    outputLevels.Report(state, "OnNotify");
    deviceLevels.Report(state, "device_OnNotify");
    defaultSwitches.Report(state, "report");
    deviceChanges.Report(state, "changes_report");
}

// How long the platform's calls of a host's completion take, in the slow-completion benchmark.
constexpr std::chrono::milliseconds kSlowPlatformCall{500};

// A default-device report for another flow (the capture default), delivered inline on the
// benchmark's thread and timed there, while a host thread completes default-device changes whose
// every platform call (Activate, and the volume callback's registrations) takes 500 ms; against the
// same report with no host busy.
void ReportBesideASlowCompletion(benchmark::State& state, bool hostBusy) {
    sim::Simulation& sim = sim::Simulation::Instance();
    const BenchWorld world({sim::Delivery::Inline, /*outputs=*/2, kDefaultDeviceMessage});
    if (!world.Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    for (const char* call :
         {"Activate", "RegisterControlChangeNotify", "UnregisterControlChangeNotify"}) {
        sim.SetCallDelay(call, kSlowPlatformCall);
    }
    std::unique_ptr<BackgroundLoop> host;
    if (hostBusy) {
        // Each report leaves a hand-off to take over, so the host is nearly always inside one.
        host = std::make_unique<BackgroundLoop>([] { Ardune_OnDefaultDeviceChanged(); });
    }
    for (auto _ : state) {
        sim.ReportDefaultChanged(eCapture, eConsole, nullptr);
    }
    host.reset();
    for (const char* call :
         {"Activate", "RegisterControlChangeNotify", "UnregisterControlChangeNotify"}) {
        sim.SetCallDelay(call, std::chrono::microseconds(0));
    }
}

}  // namespace

void RegisterPlatformThread() {
    for (const bool busy : {false, true}) {
        benchmark::RegisterBenchmark(
            (std::string("ReportBesideASlowCompletion/host:") + (busy ? "busy" : "idle")).c_str(),
            ReportBesideASlowCompletion, busy)
            ->UseRealTime();
    }
    Compare("a report for another flow, a host's completion in 500 ms calls vs none",
            "ReportBesideASlowCompletion/host:busy/real_time",
            "ReportBesideASlowCompletion/host:idle/real_time");
    for (const int hosts : {0, 8}) {
        benchmark::RegisterBenchmark(("PlatformThread/hosts:" + std::to_string(hosts)).c_str(),
                                     PlatformThread, hosts)
            ->UseRealTime();
    }
    const char* measured = "PlatformThread/hosts:8/real_time";
    const char* idle = "PlatformThread/hosts:0/real_time";
    for (const char* counter :
         {"OnNotify_longest_us", "OnNotify_mean_us", "device_OnNotify_longest_us",
          "device_OnNotify_mean_us", "report_longest_us", "report_mean_us",
          "changes_report_longest_us", "changes_report_mean_us"}) {
        Compare(std::string(counter) + ", 8 host threads vs none", measured, idle,
                Comparison::Of::Counter, counter);
    }
}

}  // namespace ardune::bench
