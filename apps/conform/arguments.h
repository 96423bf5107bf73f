// The arguments of an export as the export table gives them: name, type and
// role (name:type:role[=detail]). The differential mode chooses values, host
// memory and the address bookkeeping of each argument from its role.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace d5813_conform {

enum class Role {
    slot,       // a trace slot
    set,        // set flag: any nonzero writes
    gset,       // set flag of the graph state: 1 writes
    v16,        // a value whose low 16 bits count
    v32,        // a whole 32-bit value
    real,       // a double
    unit,       // a display unit code
    axis,       // a wavelength axis position
    tof,        // a time-of-flight count
    range,      // a distance range in cm
    scale,      // a scale in cm per division
    key,        // a capability table lookup key
    mix_index,  // a mix entry
    area,       // a search work area
    mode,       // an extract mode
    start,      // an extract's first element
    count,      // the number of elements of the arrays that name it
    record,     // a trace record
    address,    // an address the library keeps and never reads
    capa,       // the capability table
    cell,       // one pointer variable the library writes an address into
    array,      // N elements of a type
    buffer,     // N bytes
};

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
    bool pointer() const {
        return type.find('*') != std::string::npos || type == "ptr" || type == "cptr";
    }
    bool is_real() const { return type == "f64"; }
};

// Parses a row's argument text ("-" for none). On an unknown role, type or
// detail, returns false with the reason.
bool parse_arguments(const char* text, std::vector<Param>& params, std::string& error);

}  // namespace d5813_conform
