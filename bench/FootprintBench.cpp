// Footprint: the memory that one registration takes on the library's heap, and how long one
// list operation (a registration and its removal) takes, with ten others standing.
#include <benchmark/benchmark.h>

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
    benchmark::RegisterBenchmark("Footprint/RegisterAndUnregister", RegisterAndUnregister);
}

}  // namespace ardune::bench
