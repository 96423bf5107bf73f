// The accessors of single trace-record fields, as the export table gives
// them: the field, its offset in the record, its width and whether writes
// are broadcast to all four slots. The catalogue and the unit tests take
// their field tables from here.
#pragma once

#include <cstddef>
#include <type_traits>
#include <vector>

#include "d5813/export_table.h"

namespace d5813_fields {

struct FieldRow {
    const char* name;   // the accessor
    const char* field;  // the record field
    std::size_t offset;
    int bytes;  // 2 or 4
    bool linked;
};

#define D5813_FIELD_ROW(key, field, offset, bytes, linked) \
    {#key, #field, offset, bytes, linked != 0},
inline constexpr FieldRow kFieldRows[] = {D5813_FIELD_ACCESSORS(D5813_FIELD_ROW)};
#undef D5813_FIELD_ROW

// f where it has type T, else null: lets one X-macro row fill the member of
// its own width.
template <typename T, typename F>
constexpr T only(F f) {
    if constexpr (std::is_same_v<T, F>) {
        return f;
    } else {
        return nullptr;
    }
}

// A field's row with its accessor as the caller binds it (a function
// pointer, or a member of a table of them).
template <typename Fn>
struct Bound {
    const char* name;
    Fn fn;
    std::size_t offset;
    const char* field;
    bool linked;
};

// The rows whose accessor has type Fn (so one width), linked or not (-1:
// both), in table order. fns[i] is row i's accessor or null.
template <typename Fn>
std::vector<Bound<Fn>> select(const Fn* fns, int linked) {
    std::vector<Bound<Fn>> out;
    for (std::size_t i = 0; i < std::size(kFieldRows); ++i) {
        const FieldRow& r = kFieldRows[i];
        if (!fns[i] || (linked >= 0 && r.linked != (linked != 0))) continue;
        out.push_back({r.name, fns[i], r.offset, r.field, r.linked});
    }
    return out;
}

}  // namespace d5813_fields
