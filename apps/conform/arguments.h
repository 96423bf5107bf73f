// The arguments of an export as the export table gives them: name, type and
// role. The differential mode chooses values, host
// memory and the address bookkeeping of each argument from its role.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "d5813/export_arguments.h"

namespace d5813_conform {

// The table's roles: slot, set (any nonzero writes), gset (1 writes), v16, v32,
// real, unit, axis, tof, range, scale, key, mix_index, area, mode, start,
// count (of the arrays that name it), record, address (kept, never read),
// capa, cell (one pointer the library writes), array (N elements of a type),
// buffer (N bytes).
using Role = d5813_args::Role;

struct Param {
    std::string name;
    std::string type;  // the table's type: i16 i32 f64 ptr cptr i16* ...
    Role role = Role::v32;
    // array and buffer: bytes of one element (1 for a buffer), and the
    // number of elements, fixed or given by the argument count_arg.
    std::size_t element_bytes = 0;
    bool element_is_address = false;  // array=ptr*N: the library writes addresses
    std::size_t elements = 0;
    int count_arg = -1;
    bool is_pointer = false;
    bool real = false;
    bool pointer() const { return is_pointer; }
    bool is_real() const { return real; }
};

// A row's arguments (d5813_args::of_<key>, texts_of_<key>) as the runner keeps them.
std::vector<Param> params_of(const d5813_args::Arguments& arguments,
                             const d5813_args::Texts& texts);

}  // namespace d5813_conform
