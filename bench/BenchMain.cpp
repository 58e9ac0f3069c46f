// The benchmark program: every suite, reported with each figure beside its baseline.
#include <sys/prctl.h>

#include <benchmark/benchmark.h>

#include "support/ComparingReporter.h"
#include "support/Suites.h"

namespace {

// Linux lets a short sleep overrun by its timer slack, 50 us by default, which would swamp the
// 20 us that the concurrency benchmarks make a platform call sleep. Threads inherit the slack.
constexpr unsigned long kTimerSlackNanoseconds = 1000;

}  // namespace

int main(int argc, char** argv) {
    prctl(PR_SET_TIMERSLACK, kTimerSlackNanoseconds, 0, 0, 0);
    ardune::bench::RegisterExportOverhead();
    ardune::bench::RegisterFanOut();
    ardune::bench::RegisterConcurrency();
    ardune::bench::RegisterPlatformThread();
    ardune::bench::RegisterFootprint();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    ardune::bench::ComparingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
