// Exports whose machine-level result is wider than the header's type.
//
// A 16-bit result leaves the upper half of the return register to the
// compiler: hosts that declare it as a 32-bit integer (Visual Basic Long,
// Delphi Integer, P/Invoke int) would read 65533 for -3. These exports are
// therefore defined as returning int32_t, the sign-extended value, under the
// export's own symbol; the header's int16_t declaration stays what hosts
// compile against, and a static_assert keeps the two parameter lists equal.
//
//     D5813_EXPORT16(d2_recall, 12, (d5813_arg16 slot, d5813_arg16 value, d5813_arg16 set)) {
//         return ...;  // an int16_t, widened with its sign
//     }
//
// bytes is the size of the arguments, the N of the export's decorated name.
#pragma once

#include <cstdint>

#include "data5813.h"

// The linker's name of an export: the decorated stdcall symbol of the 32-bit
// DLL, the plain C name elsewhere. An asm label is taken as written, with no
// prefix or suffix of the compiler's.
#if defined(_WIN32) && !defined(_WIN64)
#define D5813_SYMBOL(name, bytes) "_" #name "@" #bytes
#else
#define D5813_SYMBOL(name, bytes) #name
#endif

// Hosts call these through pointers of the header's type, which clang's
// function-type check (UBSan) would take for a mismatch: the difference is
// the point, so the check is off for them.
#if defined(__clang__)
#define D5813_DECLARED_TYPE_DIFFERS __attribute__((no_sanitize("function")))
#else
#define D5813_DECLARED_TYPE_DIFFERS
#endif

// Defines export name with the machine-level result type machine, where the
// header declares it with result type declared and the same parameters.
#define D5813_EXPORT_AS(declared, machine, name, bytes, params)                  \
    static_assert(sizeof(static_cast<declared(D5813_CALL*) params>(&name)) != 0, \
                  #name ": declared in the header with these parameters");       \
    extern "C" D5813_API D5813_DECLARED_TYPE_DIFFERS machine D5813_CALL          \
        d5813_export_##name params __asm__(D5813_SYMBOL(name, bytes));           \
    extern "C" machine D5813_CALL d5813_export_##name params

// A 16-bit result, sign-extended into the whole return register.
#define D5813_EXPORT16(name, bytes, params) D5813_EXPORT_AS(int16_t, int32_t, name, bytes, params)
