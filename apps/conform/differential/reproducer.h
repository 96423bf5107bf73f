// The self-contained C programs that show a divergence found by the
// differential mode, built and run by the user against the two libraries.
#pragma once

#include <string>
#include <vector>

#include "sides.h"

namespace d5813_conform {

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
