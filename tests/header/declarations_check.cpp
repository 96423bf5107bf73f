// The header's declarations against the export table, at compile time, in
// C++: each function's type, calling convention included, is the table's.
// A pointer of the table's type initialised with the function picks the one
// overload of that type (d_mixeventnum has two in C++) and fails to compile
// when there is none.
#include <cstddef>

#include "d5813/export_table.h"
#include "data5813.h"

#define D5813_CHECK_DECLARATION(ordinal, key, export_name, c_name, function, family, result, \
                                params, named, forward, arguments, bytes)                    \
    [[maybe_unused]] result(D5813_CALL* const d5813_check_##key) params = &c_name;
namespace {
D5813_EXPORTS(D5813_CHECK_DECLARATION)
}  // namespace

#define D5813_CHECK_FIELD_ROW(key, field, offset, bytes, linked)     \
    static_assert(offsetof(d5813_trace_record, field) == (offset) && \
                      sizeof(d5813_trace_record::field) == (bytes),  \
                  "the trace record's " #field " differs from the export table");
D5813_FIELD_ACCESSORS(D5813_CHECK_FIELD_ROW)

int d5813_declarations_checked_in_cxx() { return D5813_EXPORT_COUNT; }
