// Per-export overhead: each volume export against the same platform call made directly on the
// volume control that the library holds. Notifications are delivered inline, so that each call
// does all its work on the benchmark's thread.
#include <benchmark/benchmark.h>

#include <string>

#include "support/BenchWorld.h"
#include "support/Comparison.h"
#include "support/ExportCases.h"
#include "support/Suites.h"

namespace ardune::bench {

namespace {

void ThroughLibrary(benchmark::State& state, const ExportCase& exported) {
    const BenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    exported.prepare();
    for (auto _ : state) {
        benchmark::DoNotOptimize(exported.throughLibrary());
    }
}

void Direct(benchmark::State& state, const ExportCase& exported) {
    const BenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    exported.prepare();
    IAudioEndpointVolume& control = world.LibraryVolumeControl();
    for (auto _ : state) {
        benchmark::DoNotOptimize(exported.direct(control));
    }
}

}  // namespace

void RegisterExportOverhead() {
    for (const ExportCase& exported : ExportCases()) {
        const std::string figure = std::string("Overhead/") + exported.name;
        benchmark::RegisterBenchmark((figure + "/Ardune").c_str(), ThroughLibrary, exported);
        benchmark::RegisterBenchmark((figure + "/Direct").c_str(), Direct, exported);
        Compare(std::string("Ardune_") + exported.name + " vs direct call", figure + "/Ardune",
                figure + "/Direct");
    }
}

}  // namespace ardune::bench
