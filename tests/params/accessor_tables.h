// The trace-record accessors as tables, shared by the accessor and linked
// field tests: the export table's field column, as the catalogue has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "data5813.h"
#include "support/field_table.h"

namespace d5813_test {

using Access32 = int32_t(D5813_CALL*)(d5813_arg16, int32_t, d5813_arg16);
using Access16 = int16_t(D5813_CALL*)(d5813_arg16, d5813_arg16, d5813_arg16);
using Field32 = d5813_fields::Bound<Access32>;
using Field16 = d5813_fields::Bound<Access16>;

// The field accessors of the export table, by width.
#define D5813_TEST_ACCESSOR32(key, field, offset, bytes, linked) d5813_fields::only<Access32>(&key),
#define D5813_TEST_ACCESSOR16(key, field, offset, bytes, linked) d5813_fields::only<Access16>(&key),
inline const Access32 kAccessors32[] = {D5813_FIELD_ACCESSORS(D5813_TEST_ACCESSOR32)};
inline const Access16 kAccessors16[] = {D5813_FIELD_ACCESSORS(D5813_TEST_ACCESSOR16)};
#undef D5813_TEST_ACCESSOR32
#undef D5813_TEST_ACCESSOR16

// 32-bit fields written into the addressed record alone.
inline const std::vector<Field32> kUnlinkedFields32 = d5813_fields::select(kAccessors32, 0);
// The seven linked fields, broadcast when the addressed record's linked_cond
// is exactly 1.
inline const std::vector<Field32> kLinkedFields32 = d5813_fields::select(kAccessors32, 1);
// Plain 16-bit fields; aut_eventsel, which stores value + 1, is apart.
inline const std::vector<Field16> kFields16 = d5813_fields::select(kAccessors16, -1);

}  // namespace d5813_test
