// Calls per row of the export table, and which rows a library exports: how
// the differential mode and the catalogue's cases cover the exports. A
// catalogue child reports its library's exports and each case's calls as
// lines of its protocol; the parent merges them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/api.h"

namespace d5813_conform {

struct CallCoverage {
    std::vector<bool> exported;             // per table row
    std::vector<unsigned long long> calls;  // per table row
    CallCoverage();
    // Keys of the exported rows never called, in table order.
    std::vector<std::string> uncalled() const;
};

// The verdict on an agreeing differential run of `calls` calls: exports
// both libraries have that it never called fail a run of `full_length`
// calls or more; a shorter run names them in a note. The lines to print.
struct RunCalls {
    std::vector<std::string> lines;
    bool fails = false;
};
RunCalls judge_run_calls(const CallCoverage& coverage, unsigned long long calls,
                         unsigned long long full_length);

// "exports <ordinal>...": the rows the bound library has.
std::string exports_line(const Api& api);
// "calls <case> <ordinal>...": the rows called (counts per row, table order).
std::string calls_line(std::size_t case_index, const std::vector<unsigned long long>& counts);

// Merge a child's line; false when it is not such a line. Ordinals outside
// the table are ignored.
bool merge_exports_line(const std::string& line, CallCoverage& coverage);
bool merge_calls_line(const std::string& line, CallCoverage& coverage, std::size_t& case_index);

}  // namespace d5813_conform
