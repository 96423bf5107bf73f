// Runs this program again as a child process and reads its output line by
// line, with a time limit between lines.
#pragma once

#include <string>
#include <vector>

namespace d5813_conform {

struct ChildExit {
    bool timed_out = false;
    bool faulted = false;  // killed by a signal or an unhandled exception
    int code = 0;          // exit status, or the signal or exception code
    std::string describe() const;
};

// The path of the running executable.
std::string self_path();

// Starts `self_path() args...`, calls on_line for every line the child
// writes to its standard output, and kills it when no line comes within
// timeout_seconds.
template <typename F>
ChildExit run_child(const std::vector<std::string>& args, double timeout_seconds, F&& on_line);

// Non-template core of run_child.
using LineSink = void (*)(void* context, const std::string& line);
ChildExit run_child_lines(const std::vector<std::string>& args, double timeout_seconds,
                          LineSink sink, void* context);

template <typename F>
ChildExit run_child(const std::vector<std::string>& args, double timeout_seconds, F&& on_line) {
    return run_child_lines(
        args, timeout_seconds,
        [](void* ctx, const std::string& line) { (*static_cast<F*>(ctx))(line); }, &on_line);
}

// In a child: a fault ends the process at once with its code, without a
// crash dialog or debugger.
void quiet_faults();

}  // namespace d5813_conform
