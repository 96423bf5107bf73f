#include "call_coverage.h"

#include <cstdlib>
#include <cstring>

#include "d5813/export_rows.h"

namespace d5813_conform {
namespace {

using d5813_table::kRowCount;
using d5813_table::kRows;

int row_of_ordinal(long ordinal) {
    for (int i = 0; i < kRowCount; ++i) {
        if (kRows[i].ordinal == ordinal) return i;
    }
    return -1;
}

// The numbers after `word` in the line, or false when it does not start so.
bool numbers_after(const std::string& line, const char* word, std::vector<long>& out) {
    const std::size_t n = std::strlen(word);
    // The word must be followed by a space or the line's end, so a longer word that merely begins
    // with it does not match.
    if (line.compare(0, n, word) != 0 || (line.size() > n && line[n] != ' ')) return false;
    const char* p = line.c_str() + n;
    for (;;) {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // strtol leaves end at p when no number follows. Reading stops there and the rest of the
        // line is ignored: "calls 3 12 x 7" gives 3 and 12.
        if (end == p) break;
        out.push_back(v);
        p = end;
    }
    return true;
}

}  // namespace

CallCoverage::CallCoverage()
    : exported(static_cast<std::size_t>(kRowCount), false),
      calls(static_cast<std::size_t>(kRowCount), 0) {}

std::vector<std::string> CallCoverage::uncalled() const {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < exported.size() && i < calls.size(); ++i) {
        if (exported[i] && calls[i] == 0) keys.push_back(kRows[i].key);
    }
    return keys;
}

RunCalls judge_run_calls(const CallCoverage& coverage, unsigned long long calls,
                         unsigned long long full_length) {
    RunCalls out;
    unsigned long long fewest = 0, most = 0;
    int exported = 0, called = 0;
    for (std::size_t i = 0; i < coverage.calls.size() && i < coverage.exported.size(); ++i) {
        if (!coverage.exported[i]) continue;
        const unsigned long long n = coverage.calls[i];
        // The first exported row sets the minimum whatever its count, since the initial 0 would
        // otherwise always win. With no exported row both bounds stay 0.
        fewest = exported == 0 || n < fewest ? n : fewest;
        most = n > most ? n : most;
        ++exported;
        called += n > 0;
    }
    out.lines.push_back("calls per export: " + std::to_string(called) + " of " +
                        std::to_string(exported) + " exports called, " + std::to_string(fewest) +
                        " to " + std::to_string(most) + " times each");
    const std::vector<std::string> uncalled = coverage.uncalled();
    if (uncalled.empty()) return out;
    // A run shorter than full_length may miss exports by chance, so they go into one note and
    // fails stays false.
    if (calls < full_length) {
        std::string names;
        for (const std::string& key : uncalled) names += (names.empty() ? "" : ", ") + key;
        out.lines.push_back("note: not called in " + std::to_string(calls) + " calls (a run of " +
                            std::to_string(full_length) + " fails on them): " + names);
        return out;
    }
    for (const std::string& key : uncalled) out.lines.push_back("never called: " + key);
    out.fails = true;
    return out;
}

std::string exports_line(const Api& api) {
    std::string line = "exports";
// Expands to one test per table row: a non-null member of api adds a space and the row's ordinal
// as text.
#define D5813_EXPORTED_ORDINAL(ordinal, key, export_name, c_name, function, family, result, \
                               params, named, forward, arguments, bytes)                    \
    if (api.key) line += " " #ordinal;
    D5813_EXPORTS(D5813_EXPORTED_ORDINAL)
#undef D5813_EXPORTED_ORDINAL
    return line;
}

std::string calls_line(std::size_t case_index, const std::vector<unsigned long long>& counts) {
    std::string line = "calls " + std::to_string(case_index);
    for (std::size_t i = 0; i < counts.size() && i < static_cast<std::size_t>(kRowCount); ++i) {
        if (counts[i] == 0) continue;
        line += ' ';
        line += std::to_string(kRows[i].ordinal);
    }
    return line;
}

bool merge_exports_line(const std::string& line, CallCoverage& coverage) {
    std::vector<long> ordinals;
    if (!numbers_after(line, "exports", ordinals)) return false;
    for (long o : ordinals) {
        const int row = row_of_ordinal(o);
        if (row >= 0) coverage.exported[static_cast<std::size_t>(row)] = true;
    }
    return true;
}

// The first number is the case, the others are ordinals. "calls 4 12 15" sets case_index to 4 and
// adds one to the rows with ordinals 12 and 15, so merged counts are cases, not single calls.
// case_index is untouched on false.
bool merge_calls_line(const std::string& line, CallCoverage& coverage, std::size_t& case_index) {
    std::vector<long> numbers;
    if (!numbers_after(line, "calls", numbers) || numbers.empty() || numbers[0] < 0) return false;
    case_index = static_cast<std::size_t>(numbers[0]);
    for (std::size_t i = 1; i < numbers.size(); ++i) {
        const int row = row_of_ordinal(numbers[i]);
        if (row >= 0) ++coverage.calls[static_cast<std::size_t>(row)];
    }
    return true;
}

}  // namespace d5813_conform
