/*
 * Collects one result per benchmark name while the console report is printed, then prints the
 * comparisons from them at the end. ReportRuns fills results_ over its successive calls, and
 * Finalize looks up both sides of each comparison there, so nothing is compared until the runs are
 * over.
 */
#include "support/ComparingReporter.h"

#include <unistd.h>

#include <cstdio>
#include <ostream>

namespace ardune::bench {

ComparingReporter::ComparingReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

void ComparingReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) {
            continue;
        }
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median) {
            continue;
        }
        // A median is stored under the run's name without the aggregate suffix, the key that its
        // single runs used, so it overwrites them and comparisons need no other name.
        Result& result = results_[median ? run.run_name.str() : run.benchmark_name()];
        // The adjusted time is per iteration in the run's own unit: 2.5 in microseconds becomes
        // 2.5 * 1e9 / 1e6 = 2500 ns.
        result.nanosecondsPerIteration =
            run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        result.counters = run.counters;
    }
}

double ComparingReporter::ValueOf(const Result& result, const Comparison& comparison) {
    const char* name = nullptr;
    switch (comparison.of) {
        case Comparison::Of::Time:
            return result.nanosecondsPerIteration;
        case Comparison::Of::Throughput:
            name = "items_per_second";
            break;
        case Comparison::Of::Counter:
            name = comparison.counter.c_str();
            break;
    }
    const auto found = result.counters.find(name);
    return found != result.counters.end() ? found->second.value : -1.0;
}

void ComparingReporter::PrintComparison(const Comparison& comparison) {
    const auto measured = results_.find(comparison.measured);
    const auto baseline = results_.find(comparison.baseline);
    if (measured == results_.end() || baseline == results_.end()) {
        return;  // filtered out, or failed
    }
    const double value = ValueOf(measured->second, comparison);
    const double base = ValueOf(baseline->second, comparison);
    // A missing counter arrives as -1 and drops the row, as does a baseline of 0, which cannot be
    // divided by. A measured 0 is kept and gives the ratio 0.
    if (value < 0.0 || base <= 0.0) {
        return;
    }
    char line[256];
    // Only times fill the last column: 150 ns against 100 ns prints 1.500 and +50.0 ns. Twelve
    // places and the unit make up the header's fifteen.
    if (comparison.of == Comparison::Of::Time) {
        std::snprintf(line, sizeof line, "%-44s %12.1f ns %12.1f ns %8.3f %+12.1f ns\n",
                      comparison.figure.c_str(), value, base, value / base, value - base);
    } else {
        std::snprintf(line, sizeof line, "%-44s %15.4g %15.4g %8.3f\n", comparison.figure.c_str(),
                      value, base, value / base);
    }
    GetOutputStream() << line;
}

void ComparingReporter::Finalize() {
    std::ostream& out = GetOutputStream();
    out << "\nEach figure beside its baseline, from this run (ratio = figure / baseline)\n";
    char header[256];
    std::snprintf(header, sizeof header, "%-44s %15s %15s %8s %15s\n", "figure", "measured",
                  "baseline", "ratio", "added");
    out << header;
    for (const Comparison& comparison : Comparisons()) {
        PrintComparison(comparison);
    }
    out.flush();
}

}  // namespace ardune::bench
