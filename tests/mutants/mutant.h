// A test mutant: the library built from its real sources with one export
// renamed to <name>_real (by a definition on the whole mutant target), and
// this file's definition of the export in its place, with one planted fault.
#pragma once

#include <cstdint>
#include <cstring>

#include "data5813.h"

#define D5813_MUTANT_REAL(result, name, params) extern "C" D5813_API result D5813_CALL name params

namespace d5813_mutant {

inline int16_t low16(int32_t v) { return static_cast<int16_t>(v); }

}  // namespace d5813_mutant
