// What the capture library needs of the operating system, in one place:
// Windows (kernel32 only, the library links no C run-time there) and POSIX.
// Every function is safe to call from any export; none allocates through
// the C++ library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace d5813cap::os {

// One process-wide lock, usable before any initialisation.
void lock();
void unlock();

uint32_t thread_id();
uint32_t process_id();
// A monotonic clock in nanoseconds.
uint64_t now_ns();

// Zeroed memory, or null.
void* allocate(std::size_t bytes);
void release(void* p);

// The environment variable into out (NUL-terminated); false when unset or
// longer than cap - 1.
bool environment(const char* name, char* out, std::size_t cap);

// The directory of the capture library itself, with a trailing separator.
bool own_directory(char* out, std::size_t cap);
// The path of the host's executable.
bool host_executable(char* out, std::size_t cap);

// The file the capture goes to, created or truncated; -1 on failure.
intptr_t create_file(const char* path);
// Hands all n bytes to the operating system (no buffering of ours).
bool write_all(intptr_t file, const void* data, std::size_t n);
// Size and CRC-32 of a file's content; false when it cannot be read.
bool file_fingerprint(const char* path, uint64_t* size, uint32_t* crc);

// One line on the standard error stream.
void error_line(const char* text);

// The real library and its functions.
void* load_library(const char* path);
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
