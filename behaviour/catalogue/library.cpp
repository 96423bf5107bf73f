/*
 * Loads a library by path, looks up its functions through the rows of the export table and fills
 * an Api with their addresses. bind takes each row from find_export and hands it to by_name, so
 * the Library must be open first; with no handle, each member it binds becomes null. The addresses
 * point into the loaded module, so they must not be called after close or a second open, which
 * closes first.
 */
#include "catalogue/library.h"

#include <cstring>

#include "catalogue/api.h"

#if defined(_WIN32)
#include <windows.h>

#include "catalogue/wide_text.h"
#else
#include <dlfcn.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// GCC defines this macro, while Clang answers through __has_feature; the test below is nested
// because a preprocessor without __has_feature could not parse the call in one condition.
#define D5813_CONFORM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define D5813_CONFORM_ASAN 1
#endif
#endif
#ifndef D5813_CONFORM_ASAN
#define D5813_CONFORM_ASAN 0
#endif

namespace d5813_conform {
namespace {

using d5813_table::kRows;

}  // namespace

const ExportRow* export_rows(std::size_t& count) {
    count = sizeof kRows / sizeof kRows[0];
    return kRows;
}

const ExportRow* find_export(const char* export_name) {
    for (const ExportRow& row : kRows) {
        if (std::strcmp(row.export_name, export_name) == 0) return &row;
    }
    return nullptr;
}

const char* default_library_name() {
#if defined(_WIN32)
    return "DATA5813.dll";
#else
    return "libDATA5813.so";
#endif
}

bool Library::open(const std::string& path, bool own_namespace) {
    close();
    path_ = path;
#if defined(_WIN32)
    // A path by its full path, so two files of one name are two modules; a
    // bare name by the loader's search.
    (void)own_namespace;
    const std::wstring wide = wide_from_utf8(path);
    wchar_t full[MAX_PATH];
    DWORD n = 0;
    if (path.find_first_of("/\\:") != std::string::npos) {
        n = GetFullPathNameW(wide.c_str(), MAX_PATH, full, nullptr);
    }
    // n stays 0 for a bare name or a failed call, and is at least MAX_PATH when the buffer is too
    // small; full is not usable then, and the path goes in as given.
    handle_ = reinterpret_cast<void*>(LoadLibraryW(n > 0 && n < MAX_PATH ? full : wide.c_str()));
    if (!handle_)
        error_ = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
#else
#if D5813_CONFORM_ASAN
    // A namespace of its own would hold a second sanitizer runtime; two
    // libraries of different SONAMEs still load side by side.
    own_namespace = false;
#endif
    if (own_namespace) {
        handle_ = dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle_) {
        // dlerror may return null, and a std::string must not be assigned from null.
        const char* why = dlerror();
        error_ = why ? why : ("cannot load " + path);
    }
#endif
    return handle_ != nullptr;
}

void Library::close() {
    if (!handle_) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    // Null marks the library as closed, so a later close, from open or the destructor, does not
    // release the handle twice.
    handle_ = nullptr;
}

void* Library::by_name(const ExportRow& row) const {
    if (!handle_) return nullptr;
#if defined(_WIN64)
    // x64 exports the plain C names; 32-bit Windows the decorated ones.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), row.c_name));
#elif defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), row.export_name));
#else
    return dlsym(handle_, row.c_name);
#endif
}

void* Library::by_ordinal(const ExportRow& row) const {
#if defined(_WIN32)
    if (!handle_) return nullptr;
    return reinterpret_cast<void*>(
        GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(row.ordinal)));
#else
    return by_name(row);
#endif
}

bool Library::has_ordinals() {
#if defined(_WIN32)
    return true;
#else
    return false;
#endif
}

void bind(const Library& library, Api& api) {
// decltype gives each address the signature of its own member; a row or symbol not found leaves
// the member null, so test it before a call.
#define D5813_CONFORM_BIND(ordinal, key, export_name, c_name, function, family, result, params, \
                           named, forward, arguments, bytes)                                    \
    {                                                                                           \
        const ExportRow* row = find_export(export_name);                                        \
        api.key = row ? reinterpret_cast<decltype(api.key)>(library.by_name(*row)) : nullptr;   \
    }
    D5813_EXPORTS(D5813_CONFORM_BIND)
#undef D5813_CONFORM_BIND
}

}  // namespace d5813_conform
