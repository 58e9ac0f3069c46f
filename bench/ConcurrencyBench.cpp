// Concurrency: 1, 2, 4 and 8 host threads reading the level while the platform's call takes
// 20 us (a sleep, so that the figure does not depend on the number of cores), as aggregate
// throughput against one thread. Then the same while the platform's thread delivers volume
// notifications to ten registered windows and another host thread registers and unregisters.
// Each twice: on the default output, and on a device that the library holds by its id among
// others.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/BackgroundLoop.h"
#include "support/BenchWorld.h"
#include "support/Comparison.h"
#include "support/Suites.h"

namespace ardune::bench {

namespace {

constexpr std::chrono::microseconds kPlatformCall{20};
constexpr UINT kVolumeMessage = 0x8001;
constexpr int kStandingRegistrations = 10;

// What the readers read: the default output, or kHeldDevice by its id.
enum class Endpoint { Output, Device };

// Made before the benchmark's threads start and torn down after they have all stopped.
std::optional<BenchWorld> world;
std::vector<std::unique_ptr<BackgroundLoop>> busyThreads;

int Register(Endpoint endpoint, HWND window) {
    return endpoint == Endpoint::Output
               ? Ardune_Register(window, kVolumeMessage)
               : Ardune_RegisterDevice(kHeldDevice, window, kVolumeMessage);
}

int Unregister(Endpoint endpoint, HWND window) {
    return endpoint == Endpoint::Output
               ? Ardune_Unregister(window, kVolumeMessage)
               : Ardune_UnregisterDevice(kHeldDevice, window, kVolumeMessage);
}

void SetUp(Endpoint endpoint, bool busy) {
    world.emplace(endpoint == Endpoint::Output ? WorldOptions{sim::Delivery::OwnThread}
                                               : DeviceByIdWorld(sim::Delivery::OwnThread));
    sim::Simulation& sim = sim::Simulation::Instance();
    sim.SetCallDelay("GetMasterVolumeLevelScalar", kPlatformCall);
    if (!busy) {
        return;
    }
    for (int index = 0; index < kStandingRegistrations; ++index) {
        Register(endpoint, sim.CreateWindow());
    }
    const wchar_t* const device = endpoint == Endpoint::Output ? kFirstDevice : kHeldDevice;
    busyThreads.push_back(std::make_unique<BackgroundLoop>([&sim, device, level = 0.0f]() mutable {
        level = level < 0.5f ? 0.75f : 0.25f;
        sim.ChangeVolume(device, level, FALSE);
        sim.WaitForNotifications();
    }));
    busyThreads.push_back(std::make_unique<BackgroundLoop>([endpoint, window = sim.CreateWindow()] {
        Register(endpoint, window);
        Unregister(endpoint, window);
    }));
}

void SetUpReaders(const benchmark::State&) {
    SetUp(Endpoint::Output, false);
}

void SetUpBusyReaders(const benchmark::State&) {
    SetUp(Endpoint::Output, true);
}

void SetUpDeviceReaders(const benchmark::State&) {
    SetUp(Endpoint::Device, false);
}

void SetUpBusyDeviceReaders(const benchmark::State&) {
    SetUp(Endpoint::Device, true);
}

void TearDownReaders(const benchmark::State&) {
    busyThreads.clear();
    world.reset();
}

template <Endpoint endpoint>
void Readers(benchmark::State& state) {
    if (!world || !world->Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    for (auto _ : state) {
        unsigned int level = 0;
        benchmark::DoNotOptimize(endpoint == Endpoint::Output
                                     ? Ardune_GetVolumeLevel(&level)
                                     : Ardune_GetDeviceVolumeLevel(kHeldDevice, &level));
    }
    state.SetItemsProcessed(state.iterations());
}

void RegisterReaders(const std::string& name, void (*run)(benchmark::State&),
                     void (*setUp)(const benchmark::State&)) {
    benchmark::RegisterBenchmark(name.c_str(), run)
        ->Setup(setUp)
        ->Teardown(TearDownReaders)
        ->UseRealTime()
        ->Threads(1)
        ->Threads(2)
        ->Threads(4)
        ->Threads(8);
    for (const int threads : {2, 4, 8}) {
        Compare(name + ", " + std::to_string(threads) + " threads vs 1",
                name + "/real_time/threads:" + std::to_string(threads),
                name + "/real_time/threads:1", Comparison::Of::Throughput);
    }
}

}  // namespace

void RegisterConcurrency() {
    RegisterReaders("Concurrency/Readers", Readers<Endpoint::Output>, SetUpReaders);
    RegisterReaders("Concurrency/ReadersWhileBusy", Readers<Endpoint::Output>, SetUpBusyReaders);
    RegisterReaders("Concurrency/DeviceReaders", Readers<Endpoint::Device>, SetUpDeviceReaders);
    RegisterReaders("Concurrency/DeviceReadersWhileBusy", Readers<Endpoint::Device>,
                    SetUpBusyDeviceReaders);
    const char* const threads[] = {"1", "8"};
    for (const char* count : threads) {
        Compare(std::string("device readers, ") + count + " threads vs output's",
                std::string("Concurrency/DeviceReaders/real_time/threads:") + count,
                std::string("Concurrency/Readers/real_time/threads:") + count,
                Comparison::Of::Throughput);
    }
}

}  // namespace ardune::bench
