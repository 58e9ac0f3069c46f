// Footprint: the memory that one registration takes on the library's heap, the memory that a
// device held by its id takes there, and how long one list operation (a registration and its
// removal) takes, with ten others standing.
#include <benchmark/benchmark.h>

#include <iterator>
#include <vector>

#include "support/BenchWorld.h"
#include "support/Suites.h"

namespace ardune::bench {

namespace {

constexpr UINT kVolumeMessage = 0x8001;
constexpr int kRegistrationsPerIteration = 1000;
constexpr int kStandingRegistrations = 10;

void MemoryPerRegistration(benchmark::State& state) {
    sim::Simulation& sim = sim::Simulation::Instance();
    const BenchWorld world;
    const HWND window = sim.CreateWindow();
    const long bytes = sim.LiveAllocatedBytes();
    const long blocks = sim.LiveAllocations();
    for (auto _ : state) {
        for (int index = 0; index < kRegistrationsPerIteration; ++index) {
            benchmark::DoNotOptimize(Ardune_Register(window, kVolumeMessage));
        }
    }
    const auto registrations = static_cast<double>(state.iterations() * kRegistrationsPerIteration);
    state.counters["bytes_per_registration"] =
        static_cast<double>(sim.LiveAllocatedBytes() - bytes) / registrations;
    state.counters["blocks_per_registration"] =
        static_cast<double>(sim.LiveAllocations() - blocks) / registrations;
    state.SetItemsProcessed(state.iterations() * kRegistrationsPerIteration);
}

// Every device of the world but the default output, each taken by the first call that names it.
void MemoryPerHeldDevice(benchmark::State& state) {
    sim::Simulation& sim = sim::Simulation::Instance();
    WorldOptions options;
    options.outputs = kMostOutputs;
    options.microphones = kMostMicrophones;
    const BenchWorld world(options);
    std::vector<const wchar_t*> devices(std::begin(kOutputIds) + 1, std::end(kOutputIds));
    devices.insert(devices.end(), std::begin(kMicrophoneIds), std::end(kMicrophoneIds));
    const long bytes = sim.LiveAllocatedBytes();
    const long blocks = sim.LiveAllocations();
    for (auto _ : state) {
        for (const wchar_t* device : devices) {
            int mute = 0;
            if (Ardune_GetDeviceMute(device, &mute) == 0) {
                state.SkipWithError("a device was not taken");
                return;
            }
        }
    }
    const auto held = static_cast<double>(devices.size());
    state.counters["bytes_per_device"] =
        static_cast<double>(sim.LiveAllocatedBytes() - bytes) / held;
    state.counters["blocks_per_device"] =
        static_cast<double>(sim.LiveAllocations() - blocks) / held;
}

void RegisterAndUnregister(benchmark::State& state) {
    sim::Simulation& sim = sim::Simulation::Instance();
    const BenchWorld world;
    for (int index = 0; index < kStandingRegistrations; ++index) {
        Ardune_Register(sim.CreateWindow(), kVolumeMessage);
    }
    const HWND window = sim.CreateWindow();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Ardune_Register(window, kVolumeMessage));
        benchmark::DoNotOptimize(Ardune_Unregister(window, kVolumeMessage));
    }
}

}  // namespace

void RegisterFootprint() {
    // A fixed number of rounds: every registration stays until the end, so time must not decide.
    benchmark::RegisterBenchmark("Footprint/MemoryPerRegistration", MemoryPerRegistration)
        ->Iterations(100);
    // One round: a device is taken once, and held from then on.
    benchmark::RegisterBenchmark("Footprint/MemoryPerHeldDevice", MemoryPerHeldDevice)
        ->Iterations(1);
    benchmark::RegisterBenchmark("Footprint/RegisterAndUnregister", RegisterAndUnregister);
}

}  // namespace ardune::bench
