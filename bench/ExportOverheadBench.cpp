// Per-export overhead: each volume export, the output's and the microphone's, against the same
// platform call made directly on the volume control that the library holds for that side.
// Notifications are delivered inline, so that each call does all its work on the benchmark's
// thread.
#include <benchmark/benchmark.h>

#include <string>

#include "support/BenchWorld.h"
#include "support/Comparison.h"
#include "support/ExportCases.h"
#include "support/Suites.h"

namespace ardune::bench {

namespace {

// Times the export, or the platform call that it makes, made directly on the library's control.
void TimeCalls(benchmark::State& state, const ExportCase& exported, bool direct) {
    WorldOptions options;
    options.microphone = exported.microphone;
    const BenchWorld world(options);
    if (!world.Ready()) {
        state.SkipWithError("the library did not initialise");
        return;
    }
    exported.prepare();
    IAudioEndpointVolume& control = world.LibraryVolumeControl();
    if (direct) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(exported.direct(control));
        }
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(exported.throughLibrary());
        }
    }
}

}  // namespace

void RegisterExportOverhead() {
    for (const ExportCase& exported : ExportCases()) {
        const std::string figure = std::string("Overhead/") + exported.name;
        benchmark::RegisterBenchmark((figure + "/Ardune").c_str(), TimeCalls, exported, false);
        benchmark::RegisterBenchmark((figure + "/Direct").c_str(), TimeCalls, exported, true);
        Compare(std::string("Ardune_") + exported.name + " vs direct call", figure + "/Ardune",
                figure + "/Direct");
    }
}

}  // namespace ardune::bench
