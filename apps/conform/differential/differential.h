// Differential mode: two libraries in one process, the same seeded random
// call sequences on each, compared after every call.
#pragma once

#include <string>

namespace d5813_conform {

// The length of a run when --calls is not given. An agreeing run of this
// length or longer fails when an export both libraries have was never
// called; a shorter one names such exports in a note.
inline constexpr unsigned long long kDefaultCalls = 200000;

struct DiffOptions {
    std::string library, other, reproducer;
    unsigned long long seed = 1, calls = kDefaultCalls;
    unsigned full_every = 64;
    double timeout = 20.0;
};

// Returns the exit status: 0 when the libraries agree on every call, 1 on
// a divergence (printed with a minimal reproducer), a library that ends
// the process, or an export never called in a run of the default length; 3
// when a library cannot be loaded; 74 (kWriteFailed) when the reproducer
// file cannot be written. The whole state is compared every
// `full_every` calls; the results, the records and the call's own arrays
// after every call. A call that runs longer than `timeout` seconds ends
// the run as a divergence. The libraries run in a child process.
int run_differential(const DiffOptions& options);
// The child's side; `shared` names the progress memory.
int run_differential_child(const DiffOptions& options, const std::string& shared);

}  // namespace d5813_conform
