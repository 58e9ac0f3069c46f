// The benchmark suites, each registering its benchmarks and their comparisons.
#pragma once

namespace ardune::bench {

void RegisterExportOverhead();
void RegisterFanOut();
void RegisterConcurrency();
void RegisterPlatformThread();
void RegisterFootprint();

}  // namespace ardune::bench
