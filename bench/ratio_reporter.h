// Console output of Google Benchmark, followed by the ratio of every library
// call to its floor and of the nested scan to the library's trace-mix mode.
//
// Benchmarks pair up by name: "lib/<family>" with "floor/<family>", and
// "lib/<case>" with "nested/<case>". With repetitions the median is used.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace d5813_bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    struct Times {
        std::vector<double> iterations_ns;
        double median_ns = -1.0;
        double ns() const;
    };
    void print_table(const char* title, const char* other_prefix, const char* other_heading,
                     const char* ratio_heading, bool library_over_other);

    std::map<std::string, Times> times_;
    std::vector<std::string> order_;  // names as first seen
};

}  // namespace d5813_bench
