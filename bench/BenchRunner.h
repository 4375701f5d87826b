#pragma once

#include <benchmark/benchmark.h>

namespace capturo::bench {

// Runs the registered benchmarks with the console reporter and returns the process exit
// code: non-zero when a benchmark could not measure (it stopped with an error) or none ran,
// so that a figure that was never taken cannot pass for one.
int runBenchmarks();

} // namespace capturo::bench
