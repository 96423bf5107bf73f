// The C program that shows a replay's divergence on its own: the memory
// and the library's state as the divergent call found them, the call, and
// its check against the capture.
#pragma once

#include <string>

#include "replay/outcome.h"

namespace d5813_conform {

// Cuts the replay down to the calls that still diverge, writes the program
// to options.reproducer and returns a line that says what it holds; with
// why set (and no line) when the file could not be written.
std::string write_replay_reproducer(const ReplayOptions& options,
                                    const d5813_capture::Capture& capture,
                                    const ReplayOutcome& outcome, std::string& why);

}  // namespace d5813_conform
