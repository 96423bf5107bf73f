// The self-contained C programs that show a divergence found by the
// differential mode, built and run by the user against the two libraries.
#pragma once

#include <string>
#include <vector>

#include "diff_sides.h"

namespace d5813_conform {

// Pieces of the programs, for the replay's reproducer too: the includes and
// CALL; fn(s, export, c name) (the export bound from s->lib), real() and
// dbl() (a double's bits and back), for a Side with a `lib` member; an
// export called with `args` (pointers as s->base[region] + offset); the
// lines that set s->base[kArea0 + k] to the areas the library hands out
// (the C variable `cell` declared).
std::string c_prelude();
std::string c_binding();
std::string c_call(const Export& e, const Arg* args);
std::string c_area_lookup();

// A call sequence, from a fresh load of each library; `what` is the
// difference after its last step. The state is read back as the runner
// reads it with --full-every `full_every` (0: after the last step only).
std::string reproducer(const std::vector<Step>& steps, const std::string& library,
                       const std::string& other, const std::string& what, int full_every = 0);

// The first export table difference of two loaded libraries, as text, with
// the C lines that check it in `check`; empty when the tables agree.
std::string compare_exports(const Side& a, const Side& b, std::string& check);
// The program that shows it.
std::string export_reproducer(const std::string& library, const std::string& other,
                              const std::string& what, const std::string& check);

}  // namespace d5813_conform
