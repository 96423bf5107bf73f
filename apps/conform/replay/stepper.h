// The replay's calls one frame at a time, for a follower that gets the
// frames as the capture library writes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "capture_file.h"

namespace d5813_conform {

struct Side;
class Replayer;

class ReplayStepper {
public:
    // Reports by sequence number, the threads numbered as `thread` says;
    // on_call, when set, is told of each call compared before it runs.
    ReplayStepper(Side& side, std::function<int(uint32_t)> thread,
                  std::function<void(uint64_t)> on_call = nullptr);
    ~ReplayStepper();
    ReplayStepper(const ReplayStepper&) = delete;
    ReplayStepper& operator=(const ReplayStepper&) = delete;
    // One frame of `capture` (which may be emptied between calls); false
    // after a divergence, reported on the channel.
    bool step(const d5813_capture::Capture& capture, const d5813_capture::Frame& frame);
    uint64_t ran() const;
    uint64_t skipped() const;
    uint64_t setups() const;

private:
    std::unique_ptr<Replayer> impl_;
};

}  // namespace d5813_conform
