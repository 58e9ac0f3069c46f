// Per-export overhead: each volume export, the output's, the microphone's and a held device's by
// its id, against the same platform call made directly on the volume control that the library
// holds for that endpoint; and the list of the outputs' ids against the platform calls of the same
// list, made by hand; and each application export against the platform calls that it makes on the
// process's sessions, made directly on controls of the same sessions. Notifications are delivered
// inline, so that each call does all its work on the benchmark's thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "support/ApplicationCases.h"
#include "support/BenchWorld.h"
#include "support/Comparison.h"
#include "support/ExportCases.h"
#include "support/ListCases.h"
#include "support/Suites.h"

namespace ardune::bench {

namespace {

// Times the export, or the platform call that it makes, made directly on the library's control.
void TimeCalls(benchmark::State& state, const ExportCase& exported, bool direct) {
    const BenchWorld world(WorldOf(exported));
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

// The world of a list benchmark, with the platform calls of the list ready to be made by hand.
struct ListingWorld {
    explicit ListingWorld(int outputs) : world(ListWorld(outputs)) {}
    bool Ready() const { return world.Ready() && static_cast<bool>(byHand); }

    const BenchWorld world;
    const ListByHand byHand;
};

// Each list hands out objects that the simulation keeps until it is reset: the world is made anew,
// with the clock stopped, after this many lists, so that the lists do not run through ever more
// memory.
constexpr int kListsPerWorld = 100;

// Times the list of that many outputs through the library, or as the platform calls made by hand.
void TimeLists(benchmark::State& state, int outputs, bool byHand) {
    auto listing = std::make_unique<ListingWorld>(outputs);
    int listed = 0;
    for (auto _ : state) {
        if (listed == kListsPerWorld) {
            state.PauseTiming();
            listing.reset();
            listing = std::make_unique<ListingWorld>(outputs);
            listed = 0;
            state.ResumeTiming();
        }
        if (!listing->Ready()) {
            state.SkipWithError("the library did not initialise");
            break;
        }
        benchmark::DoNotOptimize(byHand ? listing->byHand() : ListThroughLibrary());
        ++listed;
    }
}

// Times the application export, or the platform calls that it makes, made directly on the
// benchmark's controls of the same sessions.
void TimeApplicationCalls(benchmark::State& state, const ApplicationCase& measured, bool direct) {
    const ApplicationWorld world;
    if (!world.Ready()) {
        state.SkipWithError("the library did not take the applications");
        return;
    }
    if (direct) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(world.Direct(measured));
        }
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(measured.throughLibrary(measured.processId));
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
    for (const int outputs : kListSizes) {
        const std::string figure = "Overhead/ListDevices/" + std::to_string(outputs);
        benchmark::RegisterBenchmark((figure + "/Ardune").c_str(), TimeLists, outputs, false);
        benchmark::RegisterBenchmark((figure + "/Platform").c_str(), TimeLists, outputs, true);
        Compare("Ardune_ListDevices, " + std::to_string(outputs) + " outputs vs platform calls",
                figure + "/Ardune", figure + "/Platform");
    }
    for (const ApplicationCase& measured : ApplicationCases()) {
        const std::string sessions = std::to_string(SessionsOf(measured));
        const std::string figure = std::string("Overhead/") + measured.name + "/" + sessions;
        benchmark::RegisterBenchmark((figure + "/Ardune").c_str(), TimeApplicationCalls, measured,
                                     false);
        benchmark::RegisterBenchmark((figure + "/Direct").c_str(), TimeApplicationCalls, measured,
                                     true);
        const char* const noun = SessionsOf(measured) == 1 ? " session" : " sessions";
        Compare(std::string("Ardune_") + measured.name + ", " + sessions + noun + " vs direct",
                figure + "/Ardune", figure + "/Direct");
    }
}

}  // namespace ardune::bench
