// What one run of the replay's child found, as the parent reads it from
// the child's channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "replay/load.h"

namespace d5813_conform {

struct ReplayOutcome {
    bool loaded = false, ended = false;
    uint64_t replayed = 0, skipped = 0, setups = 0;
    long divergent = -1;  // the call's place in the capture
    std::vector<std::string> differences;
    std::vector<std::string> notes;
    std::string library_error, capture_error, load_problem, unload_problem;
    std::string output;  // what the library wrote, kept to its start
};

// Replays the options' capture (its range) in a child; `capture` is the
// same capture as the child reads, for counting.
ReplayOutcome replay_once(const ReplayOptions& options, const d5813_capture::Capture& capture);

// Threads numbered from 1 in the order of their first call, as the capture
// dump numbers them.
int thread_number(const d5813_capture::Capture& capture, uint32_t thread);

// The reports; verdict is "agrees", "diverges", "cannot replay" or "cannot load".
// False with why set when the file could not be written whole.
bool write_replay_json(const ReplayOptions& options, const ReplayCapture& loaded,
                       const ReplayOutcome& outcome, const std::string& verdict, std::string& why);
bool write_replay_junit(const ReplayOptions& options, const ReplayCapture& loaded,
                        const ReplayOutcome& outcome, const std::string& verdict, std::string& why);

}  // namespace d5813_conform
