/*
 * Puts a counting function in front of each bound export, generated from the one table
 * D5813_EXPORTS: it is expanded into row indices, thunks and rebinding code. Counts add up over
 * the cases until clear_call_counts.
 */
#include "catalogue/coverage.h"

#include "catalogue/library.h"
#include "catalogue/stack_call.h"

namespace d5813_conform {
namespace {

// Each row yields one enumerator, so its value is the row's position and kRows, coming last, is
// the number of rows.
enum Row : int {
#define D5813_COVERAGE_INDEX(ordinal, key, export_name, c_name, function, family, result, params, \
                             named, forward, arguments, bytes)                                    \
    k_##key,
    D5813_EXPORTS(D5813_COVERAGE_INDEX)
#undef D5813_COVERAGE_INDEX
        kRows
};

Api g_real;
bool g_counting = false;
std::vector<unsigned long long>& counts() {
    static std::vector<unsigned long long> c(kRows, 0);
    return c;
}

// The count goes up before the call, so a call that faults is counted too. The call goes through
// checked whether or not counting is on.
#define D5813_COVERAGE_THUNK(ordinal, key, export_name, c_name, function, family, result, params, \
                             named, forward, arguments, bytes)                                    \
    result D5813_CONFORM_CALL counted_##key named {                                               \
        if (g_counting) ++counts()[k_##key];                                                      \
        return checked(export_name, bytes, g_real.key) forward;                                   \
    }
D5813_EXPORTS(D5813_COVERAGE_THUNK)
#undef D5813_COVERAGE_THUNK

}  // namespace

// Expects freshly bound functions: given thunks, g_real would hold them and they would call
// themselves without end. Null members stay null, so Ctx::has still sees a missing export.
void count_calls(Api& api) {
    g_real = api;
#define D5813_COVERAGE_BIND(ordinal, key, export_name, c_name, function, family, result, params, \
                            named, forward, arguments, bytes)                                    \
    if (api.key) api.key = counted_##key;
    D5813_EXPORTS(D5813_COVERAGE_BIND)
#undef D5813_COVERAGE_BIND
}

void coverage_begin() { g_counting = true; }
void coverage_end() { g_counting = false; }

const std::vector<unsigned long long>& call_counts() { return counts(); }
void clear_call_counts() { counts().assign(kRows, 0); }

std::vector<std::string> uncovered(const std::vector<unsigned long long>& counts) {
    std::vector<std::string> keys;
    // A row beyond the end of a short vector counts as never called.
    for (int i = 0; i < d5813_table::kRowCount; ++i) {
        if (static_cast<std::size_t>(i) >= counts.size() ||
            counts[static_cast<std::size_t>(i)] == 0)
            keys.push_back(d5813_table::kRows[i].key);
    }
    return keys;
}

}  // namespace d5813_conform
