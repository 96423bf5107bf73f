// Replaying a captured host session (docs/capture.md) against a library:
// every call in sequence order, with the memory the capture describes, its
// result, the library's writes and the caller arrays compared bit for bit.
// The library runs in a child process; the first divergence ends the run.
#pragma once

#include <cstdint>
#include <string>

namespace d5813_conform {

struct ReplayOptions {
    std::string capture, library, json, junit, reproducer;
    // --calls: the range replayed (0 and UINT64_MAX: the whole capture).
    uint64_t first = 0, last = UINT64_MAX;
    double timeout = 20.0;
    // --follow: the file is read as it is written. --keep-going: a
    // divergence does not end the replay. --remove-replayed: each segment
    // goes once every call in it was compared.
    bool follow = false, keep_going = false, remove_replayed = false;
    // --idle: with no writer this program can look for (a capture of
    // another system), the seconds without growth that end a follow.
    double idle = 30.0;
    std::string shared;  // the child of run_follow: its progress cell (--shared)
};

// Parses "A-B", "A-" or "N"; false for anything else.
bool parse_call_range(const std::string& text, uint64_t& first, uint64_t& last);

// Exit status: 0 every call agrees, 1 a divergence, 2 an output that is an
// input, 3 the library or the capture cannot be loaded, kComparedNothing
// when no call was compared (every call skipped).
constexpr int kComparedNothing = 4;
int run_replay(const ReplayOptions& options);
// The child's side of it.
int run_replay_child(const ReplayOptions& options);

}  // namespace d5813_conform
