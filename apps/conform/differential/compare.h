// Comparing the two sides after each step, replaying a sequence on both
// from a fresh state, and shrinking a diverging sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sides.h"

namespace d5813_conform {

// The exports that read the common block's state back: the rows of the
// common and graph families with a set flag, one per function, called
// with the flag and every other argument zero.
const std::vector<int>& read_backs();

// The first difference between the sides, or an empty string. Cheap checks
// after every call: the records, the caller arrays the call was given, the
// graph areas; everything (tables and the read-backs) when `full`.
std::string compare(Side& a, Side& b, const Step* step, bool full);

// The step being run and on which side, for the report of a fault inside a
// library; steps run so far, for the watchdog.
struct Progress {
    const Step* step = nullptr;
    const char* side = "the library";
    std::size_t index = 0;
};
Progress& progress();
unsigned long long steps_run();

// The same, in memory shared with the parent process, which watches
// `calls` for progress and, when the child ends without reporting, reads
// where it was: a library may end the process in a way nothing inside it
// can catch.
struct SharedProgress {
    enum Where : int32_t { loading_library, loading_other, setting_up, library, other };
    volatile uint32_t calls;  // moves with every call on either side
    volatile int32_t where;
    volatile uint32_t index;  // the step, from 0, while `where` is a side
    Step step;                // that step
    // Set by the child for a grandchild it starts on the same memory: run
    // these many steps from a fresh load, read from the memory shared as
    // `fresh_token`, and report where they diverge.
    volatile uint32_t fresh_steps;
    volatile uint64_t fresh_token;
    // 1 while the run's own sequence runs, and the exports it draws from
    // (indices in exports()): the parent draws the same steps again when a
    // call that ended the process does not end it alone.
    volatile uint32_t in_run;
    volatile uint32_t callable_count;
    volatile uint16_t callable[256];
};
void share_progress(SharedProgress* cell);
SharedProgress* shared_progress();

// What a call that leaves the stack wrong begins with; the run stops at it.
inline constexpr const char* kStackFault = "the stack: ";
// What a difference found before a call ends with: memory that changed
// between calls; the run stops at it.
inline constexpr const char* kOutsideCalls = ", outside any call";
// What a difference the runner's setup left ends with.
inline constexpr const char* kAfterSetup = " after the runner's setup";

// After a divergence at call `after` (from 1; 0: the setup) that left the
// records apart:
// the records made one again, and watched for a while with no call running.
// What changes then is reported as changed between that call and the next,
// outside any call (a thread of a library's); else an empty string.
std::string changed_outside_calls(Side& a, Side& b, std::size_t after);

// Runs the steps on both sides from a fresh state; returns the index of the
// first step after which the sides differ (steps.size() when none), with
// what differs.
std::size_t replay(Side& a, Side& b, const std::vector<Step>& steps, int full_every,
                   std::string& what);

// Runs a candidate sequence: the index of the first step after which the
// sides differ (the candidate's size when none), with what differs.
using Trial = std::function<std::size_t(const std::vector<Step>&, std::string& what)>;

// Removes steps while the sides still differ, halving the chunks removed
// (first, with `by_export`, every call of one export, or every host write,
// at once). At most `budget` trials when it is not 0; `exhausted` says
// whether the budget ended the search.
std::vector<Step> shrink_by(const Trial& trial, std::vector<Step> steps, std::string& what,
                            bool by_export, std::size_t budget, bool& exhausted);

// Shrinks in this process, each candidate replayed on both sides from a reset.
std::vector<Step> shrink(Side& a, Side& b, std::vector<Step> steps, std::string& what);

}  // namespace d5813_conform
