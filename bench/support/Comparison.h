// The comparisons that the benchmarks ask for: each names a measured benchmark, its baseline from
// the same run, and what of the two is compared. The reporter prints them all at the end.
#pragma once

#include <string>
#include <vector>

namespace ardune::bench {

struct Comparison {
    enum class Of {
        Time,        // real time per iteration; the difference is the added cost
        Throughput,  // items per second, summed over the benchmark's threads
        Counter,     // the user counter named by `counter`
    };
    std::string figure;  // how the table names the row
    std::string measured;
    std::string baseline;
    Of of = Of::Time;
    std::string counter;
};

// Adds a comparison; call before the benchmarks run.
void Compare(std::string figure, std::string measured, std::string baseline,
             Comparison::Of of = Comparison::Of::Time, std::string counter = {});
const std::vector<Comparison>& Comparisons();

}  // namespace ardune::bench
