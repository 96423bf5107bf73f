// Every export of the library as a host binds it: by decorated name on
// 32-bit Windows (by C name on x64 and ELF), each argument in a 32-bit place
// (8 bytes for a real), results in their own width, one member per row of
// the export table.
#pragma once

#include <cstdint>

#include "d5813/export_table.h"

#if defined(_WIN32) && !defined(_WIN64)
#define D5813_CONFORM_CALL __stdcall
#else
#define D5813_CONFORM_CALL
#endif

namespace d5813_conform {

// A 16-bit value in its 32-bit argument place, as the header has it.
using d5813_arg16 = int32_t;
using i16 = int16_t;
using i32 = int32_t;
using ptr = void*;
using cptr = const void*;

// The exports of one loaded library; a member is null where the library
// does not export the name.
struct Api {
#define D5813_CONFORM_MEMBER(ordinal, key, export_name, c_name, function, family, result, params, \
                             named, forward, arguments, bytes)                                    \
    result(D5813_CONFORM_CALL* key) params = nullptr;
    D5813_EXPORTS(D5813_CONFORM_MEMBER)
#undef D5813_CONFORM_MEMBER
};

class Library;
// Binds every member by its decorated export name (on x64 and ELF by its C
// name).
void bind(const Library& library, Api& api);

}  // namespace d5813_conform
