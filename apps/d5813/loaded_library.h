// The DATA5813 library this process loaded, found without naming its file:
// DATA5813.dll on Windows, the module that holds d_ini_commem elsewhere.
#pragma once

#include <cstdint>
#include <string>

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

    // The address of an export: by its decorated name on Windows, where the
    // ordinal must reach the same address when one is given (nonzero), and
    // by its C name elsewhere. Null when it does not resolve.
    void* resolve(const char* export_name, const char* c_name, int32_t ordinal) const;

private:
#if defined(_WIN32)
    HMODULE module_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    std::string name_;
};

}  // namespace d5813_app
