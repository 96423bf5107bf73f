// The DATA5813 library this process loaded, found without naming its file:
// DATA5813.dll on Windows, the module that holds d_ini_commem elsewhere.
//
// The program imports only the 79 original exports, which every DATA5813
// library has; this library's additions (ordinal 80 on) and the original
// argument-less _d_mixeventnum@0, which C cannot name beside its 4-byte
// twin, are bound here at run time, so the program still starts against an
// older library and the commands that need an addition say it is missing.
#pragma once

#include <cstdint>
#include <string>

#include "export_lookup.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace d5813_app {

class LoadedLibrary {
public:
    LoadedLibrary();
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool found() const;
    // The file name of the module, without its directory.
    const std::string& name() const { return name_; }
    // Its full path in UTF-8, as the system loaded it: the directories
    // resolved, the file name kept (libDATA5813.so.1, not the file the
    // link names).
    const std::string& path() const { return path_; }

    // The address of an export: by its decorated name on Windows, where the
    // ordinal must reach the same address when one is given (nonzero), and
    // by its C name elsewhere. Null when it does not resolve.
    void* resolve(const char* export_name, const char* c_name, int32_t ordinal) const;
    void* resolve(const ExportRow& row) const {
        return resolve(row.export_name, row.c_name, row.ordinal);
    }

    // The export as a function of the header's type F (decltype(&name)), or
    // null when it does not resolve.
    template <typename F>
    F function(const ExportRow& row) const {
        return reinterpret_cast<F>(reinterpret_cast<uintptr_t>(resolve(row)));
    }

    // "<name> does not resolve in <file>", or that the library was not found.
    std::string unresolved(const ExportRow& row) const;

    // The name resolve() looks the row up by here: the decorated export name
    // on Windows, the C name elsewhere.
    static const char* lookup_name(const ExportRow& row);

private:
#if defined(_WIN32)
    HMODULE module_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    std::string name_;
    std::string path_;
};

}  // namespace d5813_app
