// The capture library's operating-system calls on Linux.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "../format.h"
#include "platform.h"

namespace d5813cap::os {
namespace {

// Statically initialised, so lock() works before any constructor or set-up has run. The mutex is
// not recursive: a thread holding it must not take it again.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

}  // namespace

void lock() { pthread_mutex_lock(&g_lock); }
void unlock() { pthread_mutex_unlock(&g_lock); }

uint32_t thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
uint32_t process_id() { return static_cast<uint32_t>(getpid()); }

uint64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Seconds are widened to 64 bits before the multiplication, so a 32-bit time_t cannot overflow
    // it: 3 s and 5 ns give 3000000005.
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

void* allocate(std::size_t bytes) { return std::calloc(1, bytes); }
// Null is allowed, and Buffer relies on that: its first growth releases a null block.
void release(void* p) { std::free(p); }

bool environment(const char* name, char* out, std::size_t cap) {
    const char* v = std::getenv(name);
    if (!v) return false;
    const std::size_t n = std::strlen(v);
    // The terminator counts: with cap 8 a value of 7 characters fits, one of 8 is refused and out
    // stays untouched.
    if (n + 1 > cap) return false;
    std::memcpy(out, v, n + 1);
    return true;
}

bool own_directory(char* out, std::size_t cap) {
    Dl_info info{};
    // Looks up the module that contains this function's own address, which gives the library's
    // path and not the host program's.
    if (dladdr(reinterpret_cast<void*>(&own_directory), &info) == 0 || !info.dli_fname)
        return false;
    const std::size_t n = std::strlen(info.dli_fname);
    if (n + 1 > cap) return false;
    std::memcpy(out, info.dli_fname, n + 1);
    std::size_t end = n;
    while (end > 0 && out[end - 1] != '/') --end;
    // Cuts after the last slash: /opt/x/lib.so becomes /opt/x/, and a name without a slash becomes
    // an empty string.
    out[end] = 0;
    return true;
}

bool host_executable(char* out, std::size_t cap) {
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", out, cap - 1);
    if (n <= 0) return false;
    out[n] = 0;
    return true;
}

intptr_t create_file(const char* path) {
    return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

bool write_all(intptr_t file, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(static_cast<int>(file), p, n);
        // A signal before any byte was written is no failure, so the same bytes are tried again.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        // write may accept only part of the data; the loop goes on with the rest.
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool file_fingerprint(const char* path, uint64_t* size, uint32_t* crc) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static unsigned char chunk[1 << 16];  // used under the lock only
    uint64_t total = 0;
    uint32_t c = 0;
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            close(fd);
            return false;
        }
        if (got == 0) break;
        // Each chunk continues the previous CRC, so the result equals one pass over the whole
        // file; an empty file gives size 0 and CRC 0.
        c = d5813_capture::crc32_update(c, chunk, static_cast<std::size_t>(got));
        total += static_cast<uint64_t>(got);
    }
    close(fd);
    *size = total;
    *crc = c;
    return true;
}

void error_line(const char* text) {
    (void)!write(2, text, std::strlen(text));
    (void)!write(2, "\n", 1);
}

// RTLD_NOW makes an unresolved function fail here and not in the middle of a call; RTLD_LOCAL
// keeps the real library's names out of the global scope.
void* load_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

// ELF symbols carry the C names, so the export name is ignored here.
void* find_function(void* library, const char*, const char* c_name) {
    return dlsym(library, c_name);
}

}  // namespace d5813cap::os
#endif
