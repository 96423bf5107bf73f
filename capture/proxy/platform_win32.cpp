// The capture library's operating-system calls on Windows: kernel32 only.
#if defined(_WIN32)
#include <windows.h>

#include <cstring>

#include "../format.h"
#include "d5813/export_rows.h"
#include "platform.h"

namespace d5813cap::os {
namespace {

SRWLOCK g_lock = SRWLOCK_INIT;

}  // namespace

void lock() { AcquireSRWLockExclusive(&g_lock); }
void unlock() { ReleaseSRWLockExclusive(&g_lock); }

uint32_t thread_id() { return GetCurrentThreadId(); }
uint32_t process_id() { return GetCurrentProcessId(); }

uint64_t now_ns() {
    static LARGE_INTEGER frequency;  // set once, under the lock of the first call
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    const uint64_t f = static_cast<uint64_t>(frequency.QuadPart);
    const uint64_t c = static_cast<uint64_t>(t.QuadPart);
    return c / f * 1000000000u + c % f * 1000000000u / f;
}

void* allocate(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }
void release(void* p) {
    if (p) HeapFree(GetProcessHeap(), 0, p);
}

bool environment(const char* name, char* out, std::size_t cap) {
    const DWORD n = GetEnvironmentVariableA(name, out, static_cast<DWORD>(cap));
    return n > 0 && n < cap;
}

bool own_directory(char* out, std::size_t cap) {
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCSTR>(&own_directory), &self))
        return false;
    const DWORD n = GetModuleFileNameA(self, out, static_cast<DWORD>(cap));
    if (n == 0 || n >= cap) return false;
    DWORD end = n;
    while (end > 0 && out[end - 1] != '\\' && out[end - 1] != '/') --end;
    out[end] = 0;
    return true;
}

bool host_executable(char* out, std::size_t cap) {
    const DWORD n = GetModuleFileNameA(nullptr, out, static_cast<DWORD>(cap));
    return n > 0 && n < cap;
}

intptr_t create_file(const char* path) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

bool write_all(intptr_t file, const void* data, std::size_t n) {
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const DWORD chunk = n > (1u << 30) ? (1u << 30) : static_cast<DWORD>(n);
        DWORD written = 0;
        if (!WriteFile(reinterpret_cast<HANDLE>(file), p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        n -= written;
    }
    return true;
}

bool file_fingerprint(const char* path, uint64_t* size, uint32_t* crc) {
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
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
        c = d5813_capture::crc32_update(c, chunk, got);
        total += got;
    }
    CloseHandle(h);
    *size = total;
    *crc = c;
    return true;
}

void error_line(const char* text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    std::size_t n = 0;
    while (text[n] != 0) ++n;
    DWORD written = 0;
    WriteFile(err, text, static_cast<DWORD>(n), &written, nullptr);
    WriteFile(err, "\r\n", 2, &written, nullptr);
}

void* load_library(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }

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

// Load entry: nothing is set up here; the first call does it.
extern "C" BOOL WINAPI d5813cap_dll_entry(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
