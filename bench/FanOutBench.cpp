// Fan-out: one volume notification with n registrations, through the library's volume callback,
// against the same n posts made directly. Each registration is its own window, as in a host with
// many; the posts are counted, so that both sides are seen to post as often. Both sides of a pair
// run in the one world, made once: the same windows, the same memory, the same registrations.
//
// Then the same fan-out through the exports, the default output's against a device's by its id:
// n windows registered with Ardune_Register, or with Ardune_RegisterDevice for a device that the
// library holds among others, and a change of that device's level reported by the platform,
// delivered inline. Each run makes its world afresh, the two alike but for the list and the
// device.
//
// And an application's volume message beside the output's: n windows registered with
// Ardune_RegisterApplications, and a change of one application's session reported by the platform
// (the simulation's ChangeSessionVolume, delivered inline), against n windows registered with
// Ardune_Register and a change of the output's level, both in the same world of applications.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "notify/RegistrationList.h"
#include "notify/VolumeNotify.h"
#include "notify/WindowRegistration.h"
#include "platform/ComPtr.h"
#include "platform/sim/Simulation.h"
#include "support/AllocationCounter.h"
#include "support/ApplicationCases.h"
#include "support/BenchWorld.h"
#include "support/Comparison.h"
#include "support/Suites.h"

namespace ardune::bench {

namespace {

constexpr UINT kVolumeMessage = 0x8001;  // WM_APP + 1
constexpr float kLevel = 0.5f;

// A quiet simulation with n windows, and a volume callback of the library with each registered.
struct FanOutWorld {
    explicit FanOutWorld(long count) {
        sim::Simulation& sim = sim::Simulation::Instance();
        sim.Reset();
        sim.SetQuiet(true);
        windows.reserve(static_cast<std::size_t>(count));
        for (long index = 0; index < count; ++index) {
            windows.push_back(WindowRegistration{sim.CreateWindow(), kVolumeMessage});
            registrations.Add(windows.back().window, kVolumeMessage);
        }
    }

    ~FanOutWorld() { registrations.Remove(nullptr, RegistrationList::kEveryMessage); }

    std::vector<WindowRegistration> windows;
    RegistrationList registrations;
    platform::ComPtr<VolumeNotify> callback =
        platform::ComPtr<VolumeNotify>::Share(new VolumeNotify(registrations));
};

// The world of n registrations, made by the first benchmark of the pair that asks for it.
const FanOutWorld& WorldWith(long count) {
    static std::unique_ptr<FanOutWorld> world;
    if (!world || static_cast<long>(world->windows.size()) != count) {
        world.reset();
        world = std::make_unique<FanOutWorld>(count);
    }
    return *world;
}

// What one notification costs besides time: the posts it makes and every allocation, on the
// library's heap and through the global operator new alike. Counted over a batch of its own after
// the timed loop, so that nothing the benchmark framework does between iterations is counted.
template <class Notify>
void CountPerNotification(benchmark::State& state, Notify notify) {
    constexpr int kNotifications = 1000;
    const sim::Simulation& sim = sim::Simulation::Instance();
    const long posts = sim.PostCount();
    const long heap = sim.Allocations();
    const long news = OperatorNewCalls();
    for (int index = 0; index < kNotifications; ++index) {
        notify();
    }
    // All read before the counters are stored: storing one allocates.
    const long postsMade = sim.PostCount() - posts;
    const long heapAllocations = sim.Allocations() - heap;
    const long newCalls = OperatorNewCalls() - news;
    const auto perNotification = [](long count) {
        return static_cast<double>(count) / kNotifications;
    };
    state.counters["posts"] = perNotification(postsMade);
    state.counters["heap_allocations"] = perNotification(heapAllocations);
    state.counters["operator_new"] = perNotification(newCalls);
}

void ThroughLibrary(benchmark::State& state, long registrations) {
    VolumeNotify& callback = *WorldWith(registrations).callback.Get();
    AUDIO_VOLUME_NOTIFICATION_DATA data{};
    data.fMasterVolume = kLevel;
    data.nChannels = 1;
    data.afChannelVolumes[0] = kLevel;
    const auto notify = [&] { benchmark::DoNotOptimize(callback.OnNotify(&data)); };
    for (auto _ : state) {
        notify();
    }
    CountPerNotification(state, notify);
}

void Direct(benchmark::State& state, long registrations) {
    const std::vector<WindowRegistration>& windows = WorldWith(registrations).windows;
    const WPARAM parameter = VolumeMessageParameter(50, FALSE);
    const auto post = [&] {
        for (const WindowRegistration& entry : windows) {
            benchmark::DoNotOptimize(PostMessageW(entry.window, entry.messageId, parameter, 0));
        }
    };
    for (auto _ : state) {
        post();
    }
    CountPerNotification(state, post);
}

// Whose list the windows are registered in, and whose level changes.
enum class Listener { Output, Device };

// The mean time that the platform's thread spent inside the library's callbacks of that kind, since
// the last ClearCallbackTimes.
double MeanCallbackNanoseconds(sim::CallbackKind kind = sim::CallbackKind::VolumeNotification) {
    const sim::CallbackTimes times = sim::Simulation::Instance().CallbackTimesOf(kind);
    return times.calls > 0
               ? static_cast<double>(times.total.count()) / static_cast<double>(times.calls)
               : 0.0;
}

void ThroughTheExports(benchmark::State& state, Listener listener, long registrations) {
    sim::Simulation& sim = sim::Simulation::Instance();
    const BenchWorld world(DeviceByIdWorld(sim::Delivery::Inline));
    if (!world.Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    for (long index = 0; index < registrations; ++index) {
        const HWND window = sim.CreateWindow();
        const int registered = listener == Listener::Output
                                   ? Ardune_Register(window, kVolumeMessage)
                                   : Ardune_RegisterDevice(kHeldDevice, window, kVolumeMessage);
        if (registered == 0) {
            state.SkipWithError("a registration failed");
            return;
        }
    }
    const wchar_t* const device = listener == Listener::Output ? kFirstDevice : kHeldDevice;
    float level = 0.25f;
    const auto change = [&] {
        level = level < 0.5f ? 0.75f : 0.25f;
        sim.ChangeVolume(device, level, FALSE);
    };
    sim.ClearCallbackTimes();
    for (auto _ : state) {
        change();
    }
    state.counters["OnNotify_ns"] = MeanCallbackNanoseconds();
    CountPerNotification(state, change);
}

// Whose message the windows are registered for: the output's volume message, or the applications'.
enum class Heard { Output, Application };

void BesideApplications(benchmark::State& state, Heard heard, long registrations) {
    sim::Simulation& sim = sim::Simulation::Instance();
    const ApplicationWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the library did not take the applications");
        return;
    }
    for (long index = 0; index < registrations; ++index) {
        const HWND window = sim.CreateWindow();
        const int registered = heard == Heard::Output
                                   ? Ardune_Register(window, kVolumeMessage)
                                   : Ardune_RegisterApplications(window, kVolumeMessage, 0);
        if (registered == 0) {
            state.SkipWithError("a registration failed");
            return;
        }
    }
    float level = 0.25f;
    const auto change = [&] {
        level = level < 0.5f ? 0.75f : 0.25f;
        if (heard == Heard::Output) {
            sim.ChangeVolume(kFirstDevice, level, FALSE);
        } else {
            sim.ChangeSessionVolume(world.OneSession(), level, FALSE);
        }
    };
    sim.ClearCallbackTimes();
    for (auto _ : state) {
        change();
    }
    state.counters["OnNotify_ns"] =
        MeanCallbackNanoseconds(heard == Heard::Output ? sim::CallbackKind::VolumeNotification
                                                       : sim::CallbackKind::SessionNotification);
    CountPerNotification(state, change);
}

}  // namespace

void RegisterFanOut() {
    for (const long registrations : {1L, 10L, 100L, 1000L, 10000L}) {
        const std::string figure = "FanOut/" + std::to_string(registrations);
        benchmark::RegisterBenchmark((figure + "/Ardune").c_str(), ThroughLibrary, registrations);
        benchmark::RegisterBenchmark((figure + "/PostMessageW").c_str(), Direct, registrations);
        Compare("OnNotify, " + std::to_string(registrations) + " registrations vs raw posts",
                figure + "/Ardune", figure + "/PostMessageW");
    }
    for (const long registrations : {1L, 10L, 100L, 1000L, 10000L}) {
        const std::string count = std::to_string(registrations);
        const std::string output = "FanOut/Output/" + count;
        const std::string device = "FanOut/Device/" + count;
        benchmark::RegisterBenchmark(output.c_str(), ThroughTheExports, Listener::Output,
                                     registrations);
        benchmark::RegisterBenchmark(device.c_str(), ThroughTheExports, Listener::Device,
                                     registrations);
        Compare("device fan-out, " + count + " registrations vs output", device, output);
        Compare("device OnNotify_ns, " + count + " registrations vs output", device, output,
                Comparison::Of::Counter, "OnNotify_ns");
    }
    for (const long registrations : {1L, 10L, 100L}) {
        const std::string count = std::to_string(registrations);
        const std::string output = "FanOut/OutputBesideApplications/" + count;
        const std::string application = "FanOut/Application/" + count;
        benchmark::RegisterBenchmark(output.c_str(), BesideApplications, Heard::Output,
                                     registrations);
        benchmark::RegisterBenchmark(application.c_str(), BesideApplications, Heard::Application,
                                     registrations);
        Compare("application fan-out, " + count + " registrations vs output", application, output);
        Compare("application OnNotify_ns, " + count + " registrations vs output", application,
                output, Comparison::Of::Counter, "OnNotify_ns");
    }
}

}  // namespace ardune::bench
