// The platform's thread: how long it spends inside OnNotify and inside a default-device report
// while host threads hammer the exports, against the same with no host thread. Each iteration is
// one volume notification and one default-device switch, which the benchmark then completes as
// the host's window procedure would.
#include <benchmark/benchmark.h>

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
constexpr int kStandingRegistrations = 10;

// One host thread's round of the exports: reads, a set that changes nothing (so that it adds no
// notification), and a registration of its own window taken back again.
void HammerTheExports(HWND window) {
    unsigned int level = 0;
    int mute = 0;
    Ardune_GetVolumeLevel(&level);
    Ardune_GetMute(&mute);
    Ardune_SetMute(0);
    Ardune_Register(window, kVolumeMessage);
    Ardune_Unregister(window, kVolumeMessage);
}

double Microseconds(std::chrono::nanoseconds time) {
    return std::chrono::duration<double, std::micro>(time).count();
}

double MeanMicroseconds(const sim::CallbackTimes& times) {
    return times.calls > 0 ? Microseconds(times.total) / static_cast<double>(times.calls) : 0.0;
}

void ReportCallbackTimes(benchmark::State& state) {
    const sim::Simulation& sim = sim::Simulation::Instance();
    const sim::CallbackTimes notifications =
        sim.CallbackTimesOf(sim::CallbackKind::VolumeNotification);
    const sim::CallbackTimes reports = sim.CallbackTimesOf(sim::CallbackKind::DeviceReport);
    state.counters["OnNotify_longest_us"] = Microseconds(notifications.longest);
    state.counters["OnNotify_mean_us"] = MeanMicroseconds(notifications);
    state.counters["report_longest_us"] = Microseconds(reports.longest);
    state.counters["report_mean_us"] = MeanMicroseconds(reports);
}

void PlatformThread(benchmark::State& state, int hostThreads) {
    sim::Simulation& sim = sim::Simulation::Instance();
    const BenchWorld world(
        {sim::Delivery::OwnThread, /*outputs=*/2, kDefaultDeviceMessage});
    if (!world.Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    for (int index = 0; index < kStandingRegistrations; ++index) {
        Ardune_Register(sim.CreateWindow(), kVolumeMessage);
    }
    std::vector<std::unique_ptr<BackgroundLoop>> hosts;
    for (int index = 0; index < hostThreads; ++index) {
        hosts.push_back(std::make_unique<BackgroundLoop>(
            [window = sim.CreateWindow()] { HammerTheExports(window); }));
    }
    sim.ClearCallbackTimes();
    const wchar_t* devices[] = {kFirstDevice, kSecondDevice};
    int current = 0;
    for (auto _ : state) {
        sim.ChangeVolume(devices[current], current == 0 ? 0.25f : 0.75f, FALSE);
        current = 1 - current;
        sim.SwitchDefault(eRender, eMultimedia, devices[current]);
        sim.WaitForNotifications();
        Ardune_OnDefaultDeviceChanged();
    }
    hosts.clear();
    ReportCallbackTimes(state);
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
         {"OnNotify_longest_us", "OnNotify_mean_us", "report_longest_us", "report_mean_us"}) {
        Compare(std::string(counter) + ", 8 host threads vs none", measured, idle,
                Comparison::Of::Counter, counter);
    }
}

}  // namespace ardune::bench
