/* The header's declarations against the export table, at compile time, in C:
 * each function has the table's result, parameters and calling convention,
 * and each field accessor's field lies at the table's offset with its width.
 * A mismatch stops the build. */
#include <stddef.h>

#include "d5813/export_table.h"
#include "data5813.h"

#define D5813_CHECK_DECLARATION(ordinal, key, export_name, c_name, function, family, result,      \
                                params, named, forward, arguments, bytes)                         \
    _Static_assert(__builtin_types_compatible_p(__typeof__(&c_name), result(D5813_CALL*) params), \
                   "the header's " #c_name " differs from the export table");
D5813_EXPORTS(D5813_CHECK_DECLARATION)

#define D5813_CHECK_FIELD_ROW(key, field, offset, bytes, linked)           \
    _Static_assert(offsetof(d5813_trace_record, field) == (offset) &&      \
                       sizeof(((d5813_trace_record*)0)->field) == (bytes), \
                   "the trace record's " #field " differs from the export table");
D5813_FIELD_ACCESSORS(D5813_CHECK_FIELD_ROW)

/* An object file needs something in it. */
int d5813_declarations_checked_in_c(void) { return D5813_EXPORT_COUNT; }
