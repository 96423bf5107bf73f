// The export table as the capture reader needs it: a call's ordinal to its
// row, and the arguments' names, types and roles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "d5813/export_arguments.h"

namespace d5813_capture {

struct Argument {
    std::string name;
    std::string type;  // i16 i32 f64 ptr cptr i16* i32* f64* f64** ptr*
    std::string role;  // slot set gset v16 ... array=T*N buffer=N
    d5813_args::Role kind = d5813_args::Role::v32;
    d5813_args::Element element = d5813_args::Element::none;  // of an array
};

struct RowInfo {
    int ordinal = 0;
    std::string key;
    std::string export_name;  // decorated
    std::string c_name;
    std::string function;  // what the export is bound to: twins share it
    std::string family;
    std::string result;  // the C type
    std::vector<Argument> arguments;
};

// The row of an ordinal, or null for one the table does not have.
const RowInfo* row_of(int ordinal);
const RowInfo* row_named(const std::string& name);  // by decorated name, C name or key
const std::vector<RowInfo>& rows();
// This build's table fingerprint, as a capture header carries it.
uint32_t this_table_hash();

}  // namespace d5813_capture
