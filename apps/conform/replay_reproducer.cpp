/*
 * Returns an empty string for every replay; its arguments are not read.
 */
#include "replay_reproducer.h"

namespace d5813_conform {

std::string write_replay_reproducer(const ReplayOptions&, const d5813_capture::Capture&,
                                    const ReplayOutcome&) {
    return "";
}

}  // namespace d5813_conform
