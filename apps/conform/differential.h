// Differential mode: two libraries in one process, the same seeded random
// call sequences on each, compared after every call.
#pragma once

#include <string>

namespace d5813_conform {

// The length of a run when --calls is not given. An agreeing run of this
// length or longer fails when an export both libraries have was never
// called; a shorter one names such exports in a note.
inline constexpr unsigned long long kDefaultCalls = 200000;

// Returns the exit status: 0 when the libraries agree on every call, 1 on
// a divergence (printed with a minimal reproducer), a load failure or an
// export never called in a run of the default length. The
// whole state is compared every `full_every` calls; the results, the
// records and the call's own arrays after every call. A call that runs
// longer than `timeout` seconds ends the run as a divergence.
int run_differential(const std::string& library, const std::string& other, unsigned long long seed,
                     unsigned long long calls, unsigned full_every, double timeout,
                     const std::string& reproducer_path);

}  // namespace d5813_conform
