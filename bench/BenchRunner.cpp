#include "BenchRunner.h"

#include <cstdio>

namespace capturo::bench {

namespace {

class ErrorCountingReporter : public benchmark::ConsoleReporter
{
public:
    // Counters read best as columns; colour codes would only clutter logs.
    ErrorCountingReporter()
        : ConsoleReporter(OO_Tabular)
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred) {
                ++errors;
                std::fprintf(stderr, "%s could not measure: %s\n", run.benchmark_name().c_str(),
                             run.error_message.c_str());
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    int errors = 0;
};

} // namespace

int runBenchmarks()
{
    ErrorCountingReporter reporter;
    const std::size_t ran = benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ran == 0) {
        std::fputs("No benchmark ran.\n", stderr);
        return 1;
    }
    return reporter.errors == 0 ? 0 : 1;
}

} // namespace capturo::bench
