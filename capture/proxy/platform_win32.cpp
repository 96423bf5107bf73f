// The capture library's operating-system calls on Windows: kernel32 only.
#if defined(_WIN32)
#include <windows.h>

#include <cstring>

#include "../format.h"
#include "d5813/export_rows.h"
#include "platform.h"

// Wraps the Win32 calls the recorder needs: one process-wide lock, a tick clock in nanoseconds,
// heap memory, files, error output and library loading. Text is UTF-8 at the interface and becomes
// UTF-16 just before a system call, through wide() and file_path(), while narrow() brings system
// strings back. Strings returned to callers come from allocate(), so they go back through
// release(). Failure shows as null, false or -1 rather than an exception. The static buffer in
// file_fingerprint() depends on the caller holding the lock.
extern "C" std::size_t strlen(const char* s);

namespace d5813cap::os {
namespace {

// An SRW lock is not recursive: a thread that calls lock() while already holding it deadlocks.
// Static initialisation lets it work before any setup has run.
SRWLOCK g_lock = SRWLOCK_INIT;

}  // namespace

void lock() { AcquireSRWLockExclusive(&g_lock); }
void unlock() { ReleaseSRWLockExclusive(&g_lock); }

// Tries up to 100 times with 10 ms sleeps, so it gives up after roughly a second. At process end
// it tries once: the other threads are already terminated, and one that held the lock would never
// release it. Call unlock() only after true.
bool lock_to_end(bool process_ends) {
    for (int i = 0; i < 100; ++i) {
        if (TryAcquireSRWLockExclusive(&g_lock)) return true;
        if (process_ends) return false;
        Sleep(10);
    }
    return false;
}

uint32_t thread_id() { return GetCurrentThreadId(); }
uint32_t process_id() { return GetCurrentProcessId(); }

uint64_t now_ns() {
    static LARGE_INTEGER frequency;  // set once, under the lock of the first call
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    const uint64_t f = static_cast<uint64_t>(frequency.QuadPart);
    const uint64_t c = static_cast<uint64_t>(t.QuadPart);
    // Whole seconds and the remainder are scaled apart because c * 1000000000 would overflow 64
    // bits after about half an hour at 10 MHz. With f = 10000000 and c = 25000001 this gives
    // 2000000000 + 500000100 = 2500000100.
    return c / f * 1000000000u + c % f * 1000000000u / f;
}

void* allocate(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void release(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

namespace {

// UTF-8 into allocated UTF-16, and back.
wchar_t* wide(const char* text) {
    // Length -1 makes the count include the terminator, so a valid string gives at least 1 and 0
    // means failure.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 0) return nullptr;
    auto* out = static_cast<wchar_t*>(allocate(static_cast<std::size_t>(n) * sizeof(wchar_t)));
    if (out && MultiByteToWideChar(CP_UTF8, 0, text, -1, out, n) != n) {
        release(out);
        return nullptr;
    }
    return out;
}

char* narrow(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return nullptr;
    auto* out = static_cast<char*>(allocate(static_cast<std::size_t>(n)));
    if (out && WideCharToMultiByte(CP_UTF8, 0, text, -1, out, n, nullptr, nullptr) != n) {
        release(out);
        return nullptr;
    }
    return out;
}

std::size_t wide_length(const wchar_t* s) {
    std::size_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

// A path for the wide file functions: a long one in its \\?\ form, which
// has no MAX_PATH limit.
wchar_t* file_path(const char* path) {
    wchar_t* w = wide(path);
    // MAX_PATH is 260, so paths of up to 247 characters pass unchanged, as do those already
    // carrying the prefix.
    if (!w || wide_length(w) < MAX_PATH - 12 || (w[0] == L'\\' && w[1] == L'\\' && w[2] == L'?'))
        return w;
    const DWORD n = GetFullPathNameW(w, 0, nullptr, nullptr);
    // With no buffer the call returns a size that includes the terminator. The longer prefix takes
    // 7 characters, which the 8 extra places cover.
    auto* full = static_cast<wchar_t*>(allocate((n + 8) * sizeof(wchar_t)));
    if (n == 0 || !full) {
        release(full);
        return w;
    }
    const bool unc = w[0] == L'\\' && w[1] == L'\\';
    const wchar_t* prefix = unc ? L"\\\\?\\UNC" : L"\\\\?\\";
    std::size_t k = 0;
    while (prefix[k] != 0) {
        full[k] = prefix[k];
        ++k;
    }
    // The prefix turns off path normalisation, so relative parts must be resolved before it is
    // applied. Success returns a length without the terminator, hence below n; anything else falls
    // back to the plain path.
    const DWORD got = GetFullPathNameW(w, n, full + k, nullptr);
    release(w);
    if (got == 0 || got >= n) {
        release(full);
        return wide(path);
    }
    if (unc) {  // \\server\share: \\?\UNC\server\share
        // The resolved path brings two backslashes after the prefix; shifting everything left by
        // one, terminator included, drops one of them.
        for (std::size_t i = k;; ++i) {
            full[i] = full[i + 1];
            if (full[i] == 0) break;
        }
    }
    return full;
}

// The file name of a module, of any length.
char* module_path(HMODULE module) {
    for (DWORD cap = 260; cap <= 65536; cap *= 2) {
        auto* w = static_cast<wchar_t*>(allocate(cap * sizeof(wchar_t)));
        if (!w) return nullptr;
        const DWORD n = GetModuleFileNameW(module, w, cap);
        // A return equal to cap means the name was truncated, so the loop retries with double the
        // room: 260, 520, and so on up to 33280.
        if (n > 0 && n < cap) {
            char* out = narrow(w);
            release(w);
            return out;
        }
        release(w);
        if (n == 0) return nullptr;
    }
    return nullptr;
}

HMODULE own_module() {
    HMODULE self = nullptr;
    // The address of a function inside this module identifies it whatever its file is called. The
    // reference count stays unchanged, so the handle needs no FreeLibrary.
    GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&own_module), &self);
    return self;
}

}  // namespace

char* environment(const char* name) {
    wchar_t* wname = wide(name);
    if (!wname) return nullptr;
    char* out = nullptr;
    const DWORD n = GetEnvironmentVariableW(wname, nullptr, 0);
    if (n > 0) {
        auto* w = static_cast<wchar_t*>(allocate((n + 1) * sizeof(wchar_t)));
        // On success the length excludes the terminator; a value that grew since the first call
        // returns a larger size and is rejected, giving null.
        if (w && GetEnvironmentVariableW(wname, w, n + 1) < n + 1) out = narrow(w);
        release(w);
    }
    release(wname);
    return out;
}

char* own_path() {
    HMODULE self = own_module();
    return self ? module_path(self) : nullptr;
}

char* host_executable() { return module_path(nullptr); }

intptr_t create_file(const char* path, bool* taken) {
    *taken = false;
    wchar_t* w = file_path(path);
    if (!w) return -1;
    HANDLE h = CreateFileW(w, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Read before release(), whose heap call could overwrite the thread's last error.
    const DWORD error = GetLastError();
    release(w);
    if (h != INVALID_HANDLE_VALUE) return reinterpret_cast<intptr_t>(h);
    *taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
    return -1;
}

bool file_exists(const char* path) {
    wchar_t* w = file_path(path);
    if (!w) return false;
    const DWORD attributes = GetFileAttributesW(w);
    release(w);
    return attributes != INVALID_FILE_ATTRIBUTES;
}

bool write_all(intptr_t file, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three writes. A write of zero bytes counts as failure, or the loop
        // might never end.
        const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file), p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        n -= written;
    }
    return true;
}

void close_file(intptr_t file) { CloseHandle(reinterpret_cast<HANDLE>(file)); }

bool file_gone(intptr_t file) {
    BY_HANDLE_FILE_INFORMATION info;
    // A failed query counts as not gone.
    return GetFileInformationByHandle(reinterpret_cast<HANDLE>(file), &info) &&
           info.nNumberOfLinks == 0;
}

bool file_fingerprint(const char* path, uint64_t* size, uint32_t* crc) {
    wchar_t* w = file_path(path);
    if (!w) return false;
    HANDLE h = CreateFileW(w, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    release(w);
    if (h == INVALID_HANDLE_VALUE) return false;
    static unsigned char chunk[1 << 16];  // used under the lock only
    uint64_t total = 0;
    uint32_t c = 0;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr)) {
            CloseHandle(h);
            return false;
        }
        if (got == 0) break;
        // The checksum carries over from chunk to chunk, so the result covers the whole file; size
        // and crc are set only once the end is reached.
        c = d5813_capture::crc32_update(c, chunk, got);
        total += got;
    }
    CloseHandle(h);
    *size = total;
    *crc = c;
    return true;
}

void watch_fork() {}

void error_line(const char* text) {
    const std::size_t n = strlen(text);
    wchar_t* w = wide(text);
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == nullptr || err == INVALID_HANDLE_VALUE) {
        // A GUI host: the debugger's output only.
    } else if (w && GetConsoleMode(err, &mode)) {
        DWORD written = 0;
        WriteConsoleW(err, w, static_cast<DWORD>(wide_length(w)), &written, nullptr);
        WriteConsoleW(err, L"\r\n", 2, &written, nullptr);
    } else {
        DWORD written = 0;
        WriteFile(err, text, static_cast<DWORD>(n), &written, nullptr);
        WriteFile(err, "\r\n", 2, &written, nullptr);
    }
    if (w) {
        OutputDebugStringW(w);
        OutputDebugStringW(L"\n");
    }
    release(w);
}

void* load_library(const char* path) {
    wchar_t* w = file_path(path);
    if (!w) return nullptr;
    void* library = reinterpret_cast<void*>(LoadLibraryW(w));
    release(w);
    return library;
}

void unload_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// Loading the same module again yields the same handle, so this holds whatever path was used to
// load it.
bool is_self(void* library) { return static_cast<HMODULE>(library) == own_module(); }

void* find_function(void* library, const char* export_name, const char*) {
#if defined(_WIN64)
    // The x64 DLL exports plain names, and one row by its ordinal alone: bind
    // each row by its ordinal, which is the same on every target.
    for (const d5813_table::Row& row : d5813_table::kRows) {
        if (std::strcmp(row.export_name, export_name) == 0)
            return reinterpret_cast<void*>(
                GetProcAddress(static_cast<HMODULE>(library),
                               reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(row.ordinal))));
    }
    return nullptr;
#else
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), export_name));
#endif
}

}  // namespace d5813cap::os

// Load entry: nothing is set up here, the first call does it. Unloading
// ends the session; at the process's end (reserved not null) the system
// unloads every library itself.
extern "C" BOOL WINAPI d5813cap_dll_entry(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) d5813cap::end_session(reserved != nullptr);
    return TRUE;
}
#endif
