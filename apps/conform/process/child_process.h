// Runs this program again as a child process. The child reports on a
// channel of its own (a pipe passed to it as `--channel N`), so whatever the
// library under test writes to standard output or error can neither break
// the protocol nor pass for progress: that output is collected apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace d5813_conform {

struct ChildExit {
    bool timed_out = false;
    bool faulted = false;  // killed by a signal or an unhandled exception
    int code = 0;          // exit status, or the signal or exception code
    std::string describe() const;
    // A fault of a memory access (SIGSEGV, SIGBUS, access violation).
    bool access_fault() const;
};

// The path of the running executable.
std::string self_path();

// Memory shared with a child, passed to it as `--shared N`.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    // In the parent: zeroed memory a child inherits.
    bool create(std::size_t bytes);
    // In the child: the memory the parent named.
    bool open(const std::string& token, std::size_t bytes);
    std::string token() const;
    void* data() const { return data_; }

private:
    void* data_ = nullptr;
    std::size_t bytes_ = 0;
    std::intptr_t handle_ = -1;
};

struct ChildIo {
    // Every line the child reports on its channel.
    std::function<void(const std::string&)> on_line;
    // What the child writes to its standard output and error; called before
    // the report lines that follow it, so it goes with the case it came in.
    std::function<void(const char*, std::size_t)> on_output;
    // When set, a change of this counter (in memory shared with the child)
    // counts as progress too.
    const volatile std::uint32_t* counter = nullptr;
    // Passed to the child as --shared.
    const SharedMemory* shared = nullptr;
};

// Starts `self_path() args... --channel N [--shared M]` and kills it when
// neither a report line nor a change of io.counter comes within
// timeout_seconds.
ChildExit run_child(const std::vector<std::string>& args, double timeout_seconds, ChildIo& io);

// In a child: the channel the parent passed, and one line on it, written at
// once (no buffering: a line reported before a fault reaches the parent).
bool open_channel(const std::string& token);
void report_line(const std::string& line);
// A free text as one field of a report line (hex digits, "-" when empty),
// and back.
std::string channel_field(const std::string& text);
std::string from_channel_field(const std::string& field);

// In a child: ends a stretch of its standard output and error with a mark
// of the runner's own, written after what the library buffered, so the
// parent gives each stretch to the case it came in (the two streams run
// apart from the channel).
void mark_output(long index);
// The mark's text, and where it lies in `text` (npos when absent); `index`
// gets the number it carries.
std::size_t find_output_mark(const std::string& text, long& index, std::size_t& length);

// In a child: a fault ends the process at once with its code, without a
// crash dialog or debugger.
void quiet_faults();

}  // namespace d5813_conform
