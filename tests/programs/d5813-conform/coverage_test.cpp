// The runner's reading of the export table's arguments and its merge of the
// calls counted per export: which exports a run or the catalogue's cases
// leave uncalled.
#include <gtest/gtest.h>

#include "arguments.h"
#include "call_coverage.h"
#include "d5813/export_rows.h"
#include "data5813.h"

namespace d5813_conform {
namespace {

using d5813_table::kRowCount;
using d5813_table::kRows;

// Builds each export's parameter list and checks that whoever allocates an array argument can size
// it: the length comes either from another argument or from a fixed element count.
TEST(Arguments, EveryArrayOfTheTableHasItsLength) {
    std::vector<std::pair<const char*, std::vector<Param>>> rows;
// The argument tables are reached by pasting the key into their names, which only the preprocessor
// can do, so the rows are gathered by expanding the export list rather than by looping over kRows.
#define D5813_COVERAGE_ROW(ordinal, key, export_name, c_name, function, family, result, params, \
                           named, forward, arguments, bytes)                                    \
    rows.emplace_back(#key, params_of(d5813_args::of_##key, d5813_args::texts_of_##key));
    D5813_EXPORTS(D5813_COVERAGE_ROW)
#undef D5813_COVERAGE_ROW
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kRowCount));
    for (const auto& [key, params] : rows) {
        for (const Param& p : params) {
            if (p.role == Role::array || p.role == Role::buffer) {
                // A count_arg of -1 means that no argument gives the length, so elements must then
                // be positive.
                EXPECT_TRUE(p.count_arg >= 0 || p.elements > 0) << key << " " << p.name;
                EXPECT_GT(p.element_bytes, 0u) << key << " " << p.name;
            }
            if (p.count_arg >= 0) {
                // Asserted rather than expected, because the next line indexes params with this
                // value.
                ASSERT_LT(static_cast<std::size_t>(p.count_arg), params.size()) << key;
                EXPECT_EQ(params[static_cast<std::size_t>(p.count_arg)].role, Role::count) << key;
            }
        }
    }
}

// Rows of each kind of array: counted by an argument, a fixed array, a buffer.
TEST(Arguments, ArraysAndTheirCounts) {
    const std::vector<Param> table =
        params_of(d5813_args::of_dg_GetEventTable, d5813_args::texts_of_dg_GetEventTable);
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[0].role, Role::mode);
    // count_arg is a zero-based position in the same list: 2 is the count parameter, after mode
    // and start.
    EXPECT_EQ(table[3].count_arg, 2);
    // Here entries is an array of addresses, so an element is pointer-sized; in dg_GetEventTable2
    // below the same position holds whole entries of D5813_EVENT_ENTRY_SIZE bytes.
    EXPECT_TRUE(table[3].element_is_address);
    EXPECT_EQ(table[3].element_bytes, sizeof(void*));
    EXPECT_TRUE(table[3].pointer());
    EXPECT_EQ(table[4].element_bytes, 2u);
    EXPECT_EQ(table[5].count_arg, 2);
    EXPECT_FALSE(table[5].element_is_address);
    EXPECT_FALSE(table[2].pointer());
    const std::vector<Param> entries =
        params_of(d5813_args::of_dg_GetEventTable2, d5813_args::texts_of_dg_GetEventTable2);
    EXPECT_EQ(entries[3].element_bytes, static_cast<std::size_t>(D5813_EVENT_ENTRY_SIZE));
    const std::vector<Param> buffer =
        params_of(d5813_args::of_d2_autodata, d5813_args::texts_of_d2_autodata);
    ASSERT_EQ(buffer.size(), 3u);
    EXPECT_EQ(buffer[1].role, Role::buffer);
    EXPECT_EQ(buffer[1].elements, 64u);
    EXPECT_EQ(buffer[1].element_bytes, 1u);
    const std::vector<Param> fixed =
        params_of(d5813_args::of_d2_distbun, d5813_args::texts_of_d2_distbun);
    ASSERT_EQ(fixed.size(), 3u);
    EXPECT_EQ(fixed[2].elements, 3u);
    EXPECT_EQ(fixed[2].element_bytes, 4u);
    EXPECT_EQ(fixed[2].count_arg, -1);
    EXPECT_TRUE(
        params_of(d5813_args::of_d2_Mixeventnum, d5813_args::texts_of_d2_Mixeventnum).empty());
}

// Merging a child's lines as the parent does.
TEST(CallCoverage, UncalledNamesTheExportedRowsNoCaseCalls) {
    ASSERT_GE(kRowCount, 3);
    CallCoverage c;
    const std::string o0 = std::to_string(kRows[0].ordinal), o1 = std::to_string(kRows[1].ordinal),
                      o2 = std::to_string(kRows[2].ordinal);
    // The ordinal 99999 is accepted in the line but adds no name to the uncalled list checked
    // below.
    EXPECT_TRUE(merge_exports_line("exports " + o0 + " " + o1 + " " + o2 + " 99999", c));
    std::size_t index = 0;
    // The first number is the case's index, handed back through the last parameter; the ordinals
    // called follow it.
    EXPECT_TRUE(merge_calls_line("calls 7 " + o0, c, index));
    EXPECT_EQ(index, 7u);
    EXPECT_TRUE(merge_calls_line("calls 8", c, index));  // a case that calls nothing
    // The 0 and -4 do not make the line fail. Row 0 is named by cases 7 and 9, hence its count of
    // 2.
    EXPECT_TRUE(merge_calls_line("calls 9 " + o0 + " 0 -4", c, index));
    EXPECT_EQ(c.calls[0], 2u);
    // Rows 1 and 2 exported and never called; the rest not exported at all.
    const std::vector<std::string> want = {kRows[1].key, kRows[2].key};
    // The names come in table order, and a later line that names row 2 takes it off the list.
    EXPECT_EQ(c.uncalled(), want);
    EXPECT_TRUE(merge_calls_line("calls 10 " + o2, c, index));
    EXPECT_EQ(c.uncalled(), std::vector<std::string>{kRows[1].key});
}

// Near misses of both line kinds, such as a longer keyword, a missing case index or a negative
// one, must be refused by both parsers and leave the coverage empty.
TEST(CallCoverage, OtherLinesAreNotMerged) {
    CallCoverage c;
    std::size_t index = 0;
    for (const char* line : {"start 3", "result 3 0 -", "callsx 3 1", "calls", "calls -1 2",
                             "exportsx 1", "error 41"}) {
        EXPECT_FALSE(merge_exports_line(line, c) || merge_calls_line(line, c, index)) << line;
    }
    EXPECT_TRUE(c.uncalled().empty());
}

TEST(CallCoverage, ChildLinesRoundTrip) {
    Api api;
    // The address 1 only marks the entry as present in the library; nothing here may call through
    // it.
    api.d_disior = reinterpret_cast<decltype(api.d_disior)>(1);
    api.d2_tunit = reinterpret_cast<decltype(api.d2_tunit)>(1);
    CallCoverage c;
    ASSERT_TRUE(merge_exports_line(exports_line(api), c));
    std::vector<unsigned long long> counts(static_cast<std::size_t>(kRowCount), 0);
    for (int i = 0; i < kRowCount; ++i) {
        // Counts are held by row position in kRows, not by ordinal, so the row is found by its
        // key.
        if (std::string(kRows[i].key) == "d2_tunit") counts[static_cast<std::size_t>(i)] = 5;
    }
    std::size_t index = 0;
    ASSERT_TRUE(merge_calls_line(calls_line(12, counts), c, index));
    EXPECT_EQ(index, 12u);
    EXPECT_EQ(c.uncalled(), std::vector<std::string>{"d_disior"});
}

// The verdict of an agreeing differential run on its calls per export.
TEST(CallCoverage, AFullRunFailsOnAnExportNeverCalledAShortOneNotes) {
    CallCoverage c;
    for (int i = 0; i < kRowCount; ++i) {
        c.exported[static_cast<std::size_t>(i)] = true;
        c.calls[static_cast<std::size_t>(i)] = 10;
    }
    // Row 1 is exported but never called, the one case to be reported; row 2 also has zero calls
    // but is not exported.
    c.calls[1] = 0;
    c.exported[2] = false;  // one library lacks it: never judged
    c.calls[2] = 0;
    struct Run {
        unsigned long long calls;
        bool fails;
        const char* line;  // the line that names the export
    };
    // The limit is inclusive: 200000 calls fail, while 199999 only produce a note.
    const Run runs[] = {{200000, true, "never called: "},
                        {300000, true, "never called: "},
                        {199999, false,
                         "note: not called in 199999 calls (a run of 200000 fails "
                         "on them): "}};
    for (const Run& run : runs) {
        const RunCalls v = judge_run_calls(c, run.calls, 200000);
        EXPECT_EQ(v.fails, run.fails) << run.calls;
        ASSERT_EQ(v.lines.size(), 2u) << run.calls;
        EXPECT_EQ(v.lines[1], std::string(run.line) + kRows[1].key) << run.calls;
        // With row 2 left out, kRowCount - 1 exports are judged, and row 1 leaves kRowCount - 2 of
        // them called. The lowest count, 0, is row 1's.
        EXPECT_EQ(v.lines[0], "calls per export: " + std::to_string(kRowCount - 2) + " of " +
                                  std::to_string(kRowCount - 1) +
                                  " exports called, 0 to 10 times each");
    }
    // A single call is enough: the full run passes and only the summary line remains.
    c.calls[1] = 1;
    const RunCalls all = judge_run_calls(c, 200000, 200000);
    EXPECT_FALSE(all.fails);
    EXPECT_EQ(all.lines.size(), 1u);
}

}  // namespace
}  // namespace d5813_conform
