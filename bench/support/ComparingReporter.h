// ComparingReporter: the console's usual report, followed by one table that sets every measured
// figure beside its baseline from the same run (Comparisons()), as a ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "support/Comparison.h"

namespace ardune::bench {

class ComparingReporter : public benchmark::ConsoleReporter {
  public:
    // Coloured only on a terminal.
    ComparingReporter();

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    struct Result {
        double nanosecondsPerIteration = 0.0;
        benchmark::UserCounters counters;
    };

    // The value of a result that a comparison compares, or a negative number when it is missing.
    static double ValueOf(const Result& result, const Comparison& comparison);
    void PrintComparison(const Comparison& comparison);

    // By benchmark name; a median, when repetitions give one, replaces the single runs.
    std::map<std::string, Result> results_;
};

}  // namespace ardune::bench
