// Per-export overhead in instructions: each volume export, the output's, the microphone's and a
// device's by its id, the same platform call made directly, and that call with the other platform
// calls that the export makes around it (none today), made by hand. Then the list of the outputs'
// ids through Ardune_ListDevices and as the platform calls that the same list needs, made by hand,
// for 2, 5 and 10 outputs. Then each application export, on a process of one session and, for the
// sets, of three, beside the same platform calls made directly on controls of the same sessions,
// and those calls with the reference that the export takes on each session. Last, a change of the
// output's level and one of an application's session, each with 1, 10 and 100 windows registered
// for its message (scripts/bench.sh reads the library's callback out of these dumps with
// callgrind_annotate, since the simulation's reports differ). 1000 calls each, every
// batch collected and dumped on its own under
//   valgrind --tool=callgrind --collect-atstart=no ./ardune_instructions
// (scripts/bench.sh reads the dumps). For an export, the first minus the third is what the
// library's own code adds; the third minus the second what those platform calls cost as the
// simulation makes them. Outside valgrind it only runs the calls.
#include <valgrind/callgrind.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "Ardune.h"
#include "platform/Platform.h"
#include "support/ApplicationCases.h"
#include "support/BenchWorld.h"
#include "support/ExportCases.h"
#include "support/ListCases.h"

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

bool CountExports() {
    using namespace ardune::bench;
    for (const ExportCase& exported : ExportCases()) {
        const BenchWorld world(WorldOf(exported));
        if (!world.Ready()) {
            return false;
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
    return true;
}

// Each batch of lists in a world of its own, made alike, so that neither side finds what the
// other left in the simulation.
bool CountLists() {
    using namespace ardune::bench;
    MakeRoomForLists(2 * (kWarmUpCalls + kCalls), kMostOutputs);
    for (const int outputs : kListSizes) {
        const std::string size = std::to_string(outputs);
        {
            const BenchWorld world(ListWorld(outputs));
            if (!world.Ready()) {
                return false;
            }
            CountBatch("List/Ardune/" + size, ListThroughLibrary);
        }
        const BenchWorld world(ListWorld(outputs));
        const ListByHand list;
        if (!world.Ready() || !list) {
            return false;
        }
        CountBatch("List/Platform/" + size, list);
    }
    return true;
}

// Each batch of an application export in a world of its own, its three batches in the same one.
bool CountApplications() {
    using namespace ardune::bench;
    for (const ApplicationCase& measured : ApplicationCases()) {
        const ApplicationWorld world;
        if (!world.Ready()) {
            return false;
        }
        const std::string figure = std::string("Application/") + measured.name + "/" +
                                   std::to_string(SessionsOf(measured)) + "/";
        CountBatch(figure + "Ardune",
                   [&measured] { return measured.throughLibrary(measured.processId); });
        CountBatch(figure + "Direct", [&world, &measured] { return world.Direct(measured); });
        CountBatch(figure + "Platform",
                   [&world, &measured] { return world.DirectWithReferences(measured); });
    }
    return true;
}

// Registers that many windows for the output's volume message, or for the applications'.
bool RegisterWindows(int windows, bool forApplications) {
    constexpr UINT kVolumeMessage = 0x8001;  // WM_APP + 1
    sim::Simulation& sim = sim::Simulation::Instance();
    for (int index = 0; index < windows; ++index) {
        const HWND window = sim.CreateWindow();
        const int registered = forApplications
                                   ? Ardune_RegisterApplications(window, kVolumeMessage, 0)
                                   : Ardune_Register(window, kVolumeMessage);
        if (registered == 0) {
            return false;
        }
    }
    return true;
}

// Each batch in an application world of its own, with the windows registered.
bool CountMessages() {
    using namespace ardune::bench;
    for (const int windows : {1, 10, 100}) {
        for (const bool forApplications : {false, true}) {
            const ApplicationWorld world;
            if (!world.Ready() || !RegisterWindows(windows, forApplications)) {
                return false;
            }
            sim::Simulation& sim = sim::Simulation::Instance();
            float level = 0.25f;
            const std::string figure = std::string("Message/") +
                                       (forApplications ? "Application/" : "Output/") +
                                       std::to_string(windows);
            CountBatch(figure, [&] {
                level = level < 0.5f ? 0.75f : 0.25f;
                if (forApplications) {
                    sim.ChangeSessionVolume(world.OneSession(), level, FALSE);
                } else {
                    sim.ChangeVolume(kFirstDevice, level, FALSE);
                }
                return 0;
            });
        }
    }
    return true;
}

}  // namespace

int main() {
    if (!CountExports() || !CountLists() || !CountApplications() || !CountMessages()) {
        std::fprintf(stderr, "the library did not initialise\n");
        return 1;
    }
    std::printf("%d calls in each batch%s\n", kCalls,
                RUNNING_ON_VALGRIND ? "" : " (not under callgrind: nothing counted)");
    return 0;
}
