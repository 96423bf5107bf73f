// d5813_bench: Google Benchmark over the library's exports, then the ratio
// tables. With --check-trace-mix it runs only the trace-mix pass/fail check.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "families.h"
#include "ratio_reporter.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--check-trace-mix") {
            d5813_bench::Host host;
            return d5813_bench::run_trace_mix_check(host);
        }
        if (arg == "--help") {
            std::printf(
                "d5813_bench [--check-trace-mix] [benchmark options]\n"
                "  --check-trace-mix  time the trace-mix mode against the nested scan "
                "only; exit 1 if it is too slow\n\n");
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    d5813_bench::Host host;
    d5813_bench::register_families(host);
    using Reporter = d5813_bench::RatioReporter;
    Reporter reporter(isatty(STDOUT_FILENO) ? Reporter::OO_Defaults : Reporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
