// Pieces of the self-contained C programs that show a divergence, shared by
// the differential mode's reproducer and the replay's.
#pragma once

#include <string>
#include <vector>

#include "sides.h"

namespace d5813_conform {

// The includes and CALL; fn(s, export, c name) (the export bound from
// s->lib), real() and dbl() (a double's bits and back), for a Side with a
// `lib` member; an export called with `args` (pointers as s->base[region] +
// offset); the lines that set s->base[kArea0 + k] to the areas the library
// hands out (the C variable `cell` declared).
std::string c_prelude();
std::string c_binding();
std::string c_call(const Export& e, const Arg* args);
std::string c_area_lookup();

// The export's parameter list as C declares it: "(int32_t, double*)".
std::string c_parameters(const Export& e);
// The export as a C expression of its function type.
std::string callee(const Export& e);
// The arguments of a call, as C expressions.
std::string c_args(const Export& e, const Arg* args);

}  // namespace d5813_conform
