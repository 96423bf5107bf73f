// What the capture library needs of the operating system, in one place:
// Windows (kernel32 only, the library links no C run-time there) and POSIX.
// Every function is safe to call from any export; none allocates through
// the C++ library. Text is UTF-8 throughout (on Windows converted to and
// from the wide functions' UTF-16), of any length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d5813cap::os {

// One process-wide lock, usable before any initialisation.
void lock();
void unlock();
// The lock for the end of the session: false when it is still held after
// about a second (a call that never returns), or at once when it is held
// and the process ends (its holder may be a thread the system ended).
bool lock_to_end(bool process_ends);

uint32_t thread_id();
uint32_t process_id();
// A monotonic clock in nanoseconds.
uint64_t now_ns();

// Zeroed memory, or null.
void* allocate(std::size_t bytes);
void release(void* p);

// The environment variable as allocated text (release() it), or null when
// unset or out of memory.
char* environment(const char* name);

// The path of the capture library itself, and of the host's executable, as
// allocated text, or null.
char* own_path();
char* host_executable();

// Creates the capture file, never one that exists; -1 on failure, with
// *taken set when the name is another file's.
intptr_t create_file(const char* path, bool* taken);
bool file_exists(const char* path);
// Hands all n bytes to the operating system (no buffering of ours).
bool write_all(intptr_t file, const void* data, std::size_t n);
void close_file(intptr_t file);
// True when the open file has no name left (it, or its folder, was removed).
bool file_gone(intptr_t file);
// Size and CRC-32 of a file's content; false when it cannot be read.
bool file_fingerprint(const char* path, uint64_t* size, uint32_t* crc);

// Has forked() called in the child of a fork() (POSIX; Windows has none).
void watch_fork();

// One line on the standard error stream (and, on Windows, to the debugger:
// a GUI host has no stderr).
void error_line(const char* text);

// The real library and its functions.
void* load_library(const char* path);
void unload_library(void* library);
// True when library is the capture library itself.
bool is_self(void* library);
void* find_function(void* library, const char* export_name, const char* c_name);

// Separator of directories in paths.
#if defined(_WIN32)
inline constexpr char kSeparator = '\\';
inline constexpr const char* kRealName = "DATA5813.real.dll";
#else
inline constexpr char kSeparator = '/';
inline constexpr const char* kRealName = "libDATA5813.real.so";
#endif

}  // namespace d5813cap::os

namespace d5813cap {
// session.cpp: ends the session when the capture library is unloaded:
// closes the capture, frees what it holds and unloads the real library
// (not at the process's end, when the system unloads it).
void end_session(bool process_ends);
// In the child of a fork(), the only thread: the capture is the parent's.
void forked();
}  // namespace d5813cap
