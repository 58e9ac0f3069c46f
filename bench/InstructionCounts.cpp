// Per-export overhead in instructions: each volume export, the output's and the microphone's, the
// same platform call made directly,
// and that call with the other platform calls that the export makes around it (none today),
// made by hand. 1000 calls each, every
// batch collected and dumped on its own under
//   valgrind --tool=callgrind --collect-atstart=no ./ardune_instructions
// (scripts/bench.sh reads the dumps). The first minus the third is what the library's own code
// adds; the third minus the second what those platform calls cost as the simulation makes them.
// Outside valgrind it only runs the calls.
#include <valgrind/callgrind.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "support/BenchWorld.h"
#include "support/ExportCases.h"

namespace {

using ardune::bench::ExportCase;
using ExportCaseCall = decltype(ExportCase::direct);

constexpr int kCalls = 1000;
// The first calls of a path take the slow ones (lazy binding, first-touch), so they are left out.
constexpr int kWarmUpCalls = 100;

template <class Call>
void CountBatch(const std::string& name, Call call) {
    for (int index = 0; index < kWarmUpCalls; ++index) {
        benchmark::DoNotOptimize(call());
    }
    CALLGRIND_TOGGLE_COLLECT;
    for (int index = 0; index < kCalls; ++index) {
        benchmark::DoNotOptimize(call());
    }
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(name.c_str());
}

// The platform calls of an export besides its own: none any more. A volume export holds no lock
// and takes no reference; the count of host calls in flight keeps the teardown out and the
// volume control alive. The batch is kept so that the table keeps its columns.
HRESULT WithTheExportsPlatformCalls(const ExportCaseCall& call, IAudioEndpointVolume& control) {
    return call(control);
}

}  // namespace

int main() {
    using namespace ardune::bench;
    for (const ExportCase& exported : ExportCases()) {
        WorldOptions options;
        options.microphone = exported.microphone;
        const BenchWorld world(options);
        if (!world.Ready()) {
            std::fprintf(stderr, "the library did not initialise\n");
            return 1;
        }
        exported.prepare();
        IAudioEndpointVolume& control = world.LibraryVolumeControl();
        CountBatch(std::string("Ardune/") + exported.name, exported.throughLibrary);
        CountBatch(std::string("Direct/") + exported.name,
                   [&control, &exported] { return exported.direct(control); });
        CountBatch(std::string("Platform/") + exported.name, [&control, &exported] {
            return WithTheExportsPlatformCalls(exported.direct, control);
        });
    }
    std::printf("%d calls in each batch%s\n", kCalls,
                RUNNING_ON_VALGRIND ? "" : " (not under callgrind: nothing counted)");
    return 0;
}
