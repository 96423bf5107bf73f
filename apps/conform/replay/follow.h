// Following a capture while the capture library writes it, and going on
// after a divergence: the candidate runs in a child that reads the file as
// it grows and replays each call once its return frame is written; after a
// divergence (a crash and a hang too) the parent starts a fresh child that
// resynchronises from the capture as a trimmed replay does.
#pragma once

#include <cstdint>

#include "replay/replay.h"

namespace d5813_conform {

// The child: replays options.capture from call options.first on (the
// library's state and memory as a trimmed capture sets them up), following
// the file when options.follow. Reports on the channel "call SEQ" before
// each call compared (or, with options.shared, its progress cell updated),
// "at SEQ THREAD TEXT" and "diff SEQ TEXT" at a
// divergence (and ends there), "wait" while the file does not grow,
// "torn OFFSET BYTES REASON", "session N" (the end frame), "next K NAME"
// (the next segment), and "end RAN SKIPPED SETUPS" when done.
int run_follow_child(const ReplayOptions& options);

// The child's progress, in memory shared with the parent, so that a call
// costs no report line: calls compared, and the call in progress (which a
// crash or a hang ends in).
struct FollowProgress {
    volatile uint32_t calls;
    uint32_t reserved;
    volatile uint64_t sequence;
    volatile uint64_t compared;
};

// The parent of --follow and --keep-going.
int run_follow(const ReplayOptions& options);

}  // namespace d5813_conform
