// Output the runner must not lose without saying so: report files (--json,
// --junit, --reproducer) and standard output. Every mode uses these, so that
// a result that could not be written ends with one status, kWriteFailed, and
// one line naming the file and the reason; never a run's pass or fail.
#pragma once

#include <cstdio>
#include <string>

namespace d5813_conform {

// The exit status when a report or standard output could not be written
// (sysexits' EX_IOERR, as d5813 uses it).
inline constexpr int kWriteFailed = 74;

// Before a run: whether a file can be written at the UTF-8 path. An
// existing file is opened for appending and left as it was; a missing one
// is made and removed again. On false, error is "cannot write PATH: why".
bool can_write(const std::string& path, std::string& error);

// Opens the UTF-8 path for writing, replacing the file; null with error set.
std::FILE* open_output(const std::string& path, std::string& error);
// Flushes and closes a file open_output opened; false with error set when
// any write to it, the flush or the close failed.
bool close_output(std::FILE* file, const std::string& path, std::string& error);
// Writes text as the whole file at path.
bool write_output(const std::string& path, const std::string& text, std::string& error);

// At the end of a run: flushes standard output; false with error set when
// it, or any write to it before, failed.
bool stdout_written(std::string& error);

// Prints "d5813-conform: <error>" on standard error; returns kWriteFailed.
int write_failed(const std::string& error);

}  // namespace d5813_conform
