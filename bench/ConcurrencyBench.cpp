// Concurrency: 1, 2, 4 and 8 host threads reading the level while the platform's call takes
// 20 us (a sleep, so that the figure does not depend on the number of cores), as aggregate
// throughput against one thread. Then the same while the platform's thread delivers volume
// notifications to ten registered windows and another host thread registers and unregisters.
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

// Made before the benchmark's threads start and torn down after they have all stopped.
std::optional<BenchWorld> world;
std::vector<std::unique_ptr<BackgroundLoop>> busyThreads;

void SetUpReaders(const benchmark::State&) {
    world.emplace(WorldOptions{sim::Delivery::OwnThread});
    sim::Simulation::Instance().SetCallDelay("GetMasterVolumeLevelScalar", kPlatformCall);
}

void SetUpBusyReaders(const benchmark::State& state) {
    SetUpReaders(state);
    sim::Simulation& sim = sim::Simulation::Instance();
    for (int index = 0; index < kStandingRegistrations; ++index) {
        Ardune_Register(sim.CreateWindow(), kVolumeMessage);
    }
    busyThreads.push_back(std::make_unique<BackgroundLoop>([&sim, level = 0.0f]() mutable {
        level = level < 0.5f ? 0.75f : 0.25f;
        sim.ChangeVolume(kFirstDevice, level, FALSE);
        sim.WaitForNotifications();
    }));
    busyThreads.push_back(std::make_unique<BackgroundLoop>([window = sim.CreateWindow()] {
        Ardune_Register(window, kVolumeMessage);
        Ardune_Unregister(window, kVolumeMessage);
    }));
}

void TearDownReaders(const benchmark::State&) {
    busyThreads.clear();
    world.reset();
}

void Readers(benchmark::State& state) {
    if (!world || !world->Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    for (auto _ : state) {
        unsigned int level = 0;
        benchmark::DoNotOptimize(Ardune_GetVolumeLevel(&level));
    }
    state.SetItemsProcessed(state.iterations());
}

void RegisterReaders(const std::string& name, void (*setUp)(const benchmark::State&)) {
    benchmark::RegisterBenchmark(name.c_str(), Readers)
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
    RegisterReaders("Concurrency/Readers", SetUpReaders);
    RegisterReaders("Concurrency/ReadersWhileBusy", SetUpBusyReaders);
}

}  // namespace ardune::bench
