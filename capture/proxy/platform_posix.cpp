// The capture library's operating-system calls on Linux.
#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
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

// The single mutex behind lock(), unlock() and lock_to_end(). Its static initialiser makes it
// usable before any constructor has run. It is not recursive: a thread that holds it must not call
// lock() again.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;

void child_of_fork() {
    // Another thread of the parent may have held it; the child has none.
    const pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
    // Overwritten, not unlocked, because its owner may not exist here. This comes before forked(),
    // which so starts with the lock free.
    std::memcpy(static_cast<void*>(&g_lock), &fresh, sizeof fresh);
    d5813cap::forked();
}

}  // namespace

// Only the child gets a handler, so fork() itself never waits for the lock. Each call registers
// the handler once more.
void watch_fork() { pthread_atfork(nullptr, nullptr, &child_of_fork); }

void lock() { pthread_mutex_lock(&g_lock); }
void unlock() { pthread_mutex_unlock(&g_lock); }

bool lock_to_end(bool process_ends) {
    if (process_ends) return pthread_mutex_trylock(&g_lock) == 0;
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    // pthread_mutex_timedlock takes an absolute CLOCK_REALTIME time, not a duration: called at
    // 10.4 s, it gives up at 11.4 s.
    until.tv_sec += 1;
    return pthread_mutex_timedlock(&g_lock, &until) == 0;
}

uint32_t thread_id() { return static_cast<uint32_t>(syscall(SYS_gettid)); }
uint32_t process_id() { return static_cast<uint32_t>(getpid()); }

uint64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    // Widened before multiplying, since 5 s in nanoseconds no longer fits 32 bits.
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// copy_text() and host_executable() rely on the zero fill for their terminators.
void* allocate(std::size_t bytes) { return std::calloc(1, bytes); }
void release(void* p) { std::free(p); }

namespace {

char* copy_text(const char* text, std::size_t n) {
    // The extra byte stays zero and ends the text: "abc" takes four bytes.
    auto* out = static_cast<char*>(allocate(n + 1));
    if (out) std::memcpy(out, text, n);
    return out;
}

}  // namespace

char* environment(const char* name) {
    const char* v = std::getenv(name);
    // A copy, since getenv's pointer belongs to the environment. A variable set to nothing gives
    // empty text, not null.
    return v ? copy_text(v, std::strlen(v)) : nullptr;
}

char* own_path() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&own_path), &info) == 0 || !info.dli_fname) return nullptr;
    return copy_text(info.dli_fname, std::strlen(info.dli_fname));
}

char* host_executable() {
    for (std::size_t cap = 256; cap <= (std::size_t{1} << 20); cap *= 2) {
        auto* out = static_cast<char*>(allocate(cap));
        if (!out) return nullptr;
        const ssize_t n = readlink("/proc/self/exe", out, cap);
        if (n <= 0) {
            release(out);
            return nullptr;
        }
        // readlink neither terminates nor reports truncation, so a full buffer may hold a cut path
        // and is retried at double size: 255 bytes fit in 256, 256 bytes go on to 512.
        if (static_cast<std::size_t>(n) < cap) return out;
        release(out);
    }
    return nullptr;
}

intptr_t create_file(const char* path, bool* taken) {
    // O_EXCL makes the check and the creation one step, and errno is read before another call can
    // change it.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    *taken = fd < 0 && errno == EEXIST;
    if (fd >= 0 && fd <= 2) {
        // A host that closed its standard streams: not where lines for
        // stderr go.
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        close(fd);
        // If the duplication failed this is -1, reported like a failed open.
        fd = moved;
    }
    return fd;
}

bool file_exists(const char* path) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as existing, just as O_EXCL treats
    // it.
    return lstat(path, &st) == 0;
}

bool write_all(intptr_t file, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(static_cast<int>(file), p, n);
        if (w < 0 && errno == EINTR) continue;
        // Zero progress counts as failure; retrying it could loop forever.
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

void close_file(intptr_t file) { close(static_cast<int>(file)); }

bool file_gone(intptr_t file) {
    struct stat st {};
    // The descriptor stays valid after its last name is removed; only the link count shows it.
    return fstat(static_cast<int>(file), &st) == 0 && st.st_nlink == 0;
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
        // The CRC carries over from chunk to chunk, so short reads do not change the result.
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

// RTLD_NOW makes unresolved symbols fail here, not in a later call. RTLD_LOCAL keeps the library's
// names, which this one exports too, out of the global scope.
void* load_library(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void unload_library(void* library) { dlclose(library); }

bool is_self(void* library) {
    // By the loader's own record of each: a handle names its library
    // whatever path it was opened by.
    Dl_info info{};
    link_map* self = nullptr;
    link_map* other = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&is_self), &info, reinterpret_cast<void**>(&self),
                RTLD_DL_LINKMAP) == 0 ||
        dlinfo(library, RTLD_DI_LINKMAP, &other) != 0)
        return false;
    return self != nullptr && self == other;
}

void* find_function(void* library, const char*, const char* c_name) {
    return dlsym(library, c_name);
}

}  // namespace d5813cap::os

// The session ends when the library is unloaded (dlclose, or the end of the
// process).
__attribute__((destructor)) static void d5813cap_unload() { d5813cap::end_session(false); }
#endif
