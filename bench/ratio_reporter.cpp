/*
 * Collects times while passing each batch of runs on to the normal console output, then prints two
 * comparison tables at the end. ReportRuns fills a map keyed by run name and a list that keeps
 * first-seen order; Finalize reads both, so it has to come after the last batch.
 */
#include "ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string_view>

namespace d5813_bench {
namespace {

constexpr std::string_view kLib = "lib/";

// The multiplier is units per second: 2 ms becomes 2 * 1e9 / 1e3 = 2e6 ns.
double to_ns(double value, benchmark::TimeUnit unit) {
    return value * 1e9 / benchmark::GetTimeUnitMultiplier(unit);
}

}  // namespace

// A reported median wins over the single runs. Without one, the middle of the sorted copy is
// taken, which for an even count is the upper one: index 2 of 4.
double RatioReporter::Times::ns() const {
    if (median_ns >= 0.0) return median_ns;
    if (iterations_ns.empty()) return -1.0;
    std::vector<double> sorted = iterations_ns;
    std::sort(sorted.begin(), sorted.end());
    return sorted[sorted.size() / 2];
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    benchmark::ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // A name whose runs all failed never enters the map, so its pair is left out of the
        // tables.
        if (run.error_occurred) continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type != Run::RT_Iteration && !median) continue;
        const std::string name = run.run_name.str();
        auto [it, added] = times_.try_emplace(name);
        // Repetitions and their median share one run name; only the first sighting adds a row.
        if (added) order_.push_back(name);
        const double ns = to_ns(run.GetAdjustedRealTime(), run.time_unit);
        if (median) {
            it->second.median_ns = ns;
        } else {
            it->second.iterations_ns.push_back(ns);
        }
    }
}

// One row per "lib/X" that has an "<other_prefix>X".
void RatioReporter::print_table(const char* title, const char* other_prefix,
                                const char* other_heading, const char* ratio_heading,
                                bool library_over_other) {
    std::vector<std::string> families;
    std::size_t width = std::string_view(title).size();
    for (const std::string& name : order_) {
        if (name.compare(0, kLib.size(), kLib) != 0) continue;
        const std::string family = name.substr(kLib.size());
        if (times_.count(other_prefix + family) == 0) continue;
        families.push_back(family);
        width = std::max(width, family.size());
    }
    if (families.empty()) return;

    std::ostream& out = GetOutputStream();
    char line[512];
    std::snprintf(line, sizeof line, "\n%-*s %12s %12s %9s\n", static_cast<int>(width), title,
                  "library ns", other_heading, ratio_heading);
    // 36 is the three numeric columns, 12 + 12 + 9, plus the three spaces before them.
    out << line << std::string(width + 36, '-') << '\n';
    for (const std::string& family : families) {
        // data() can be used as a C string only because kLib views a whole literal.
        const double lib = times_.at(kLib.data() + family).ns();
        const double other = times_.at(other_prefix + family).ns();
        // With the library at 20 ns, a floor of 10 gives ratio 2.00 and a nested scan of 100 gives
        // speedup 5.00.
        const double ratio = library_over_other ? lib / other : other / lib;
        std::snprintf(line, sizeof line, "%-*s %12.2f %12.2f %9.2f\n", static_cast<int>(width),
                      family.c_str(), lib, other, ratio);
        out << line;
    }
}

void RatioReporter::Finalize() {
    print_table("ratio to floor", "floor/", "floor ns", "ratio", true);
    print_table("trace-mix: nested scan over library", "nested/", "nested ns", "speedup", false);
    GetOutputStream().flush();
    benchmark::ConsoleReporter::Finalize();
}

}  // namespace d5813_bench
