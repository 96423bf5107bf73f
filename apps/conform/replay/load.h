// The capture a replay runs: read, checked against this runner's export
// table, and cut to the range asked for.
#pragma once

#include <optional>
#include <string>

#include "capture_file.h"
#include "replay/replay.h"

namespace d5813_conform {

struct ReplayCapture {
    d5813_capture::Capture capture;  // the range's calls (a trimmed capture for --calls)
    std::optional<d5813_capture::TornTail> torn;  // of the file read
    std::string note;                             // on the export table, when it differs
};

// False with the reason when the file is no capture, cannot be read, has
// no call in the range, or comes from an export table this runner cannot
// call by ordinal.
bool load_replay_capture(const ReplayOptions& options, ReplayCapture& out, std::string& error);

// False with the reason when a call is of an ordinal this runner's table
// lacks, or its arguments or arrays are not as the row lays them out.
bool check_calls(const d5813_capture::Capture& capture, std::string& error);

}  // namespace d5813_conform
