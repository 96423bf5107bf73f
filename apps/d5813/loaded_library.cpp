#include "loaded_library.h"

#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "data5813.h"
#include "native_text.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace d5813_app {
namespace {

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

#if defined(_WIN32)
// GetModuleFileNameW gives the full path; a path longer than MAX_PATH takes
// a larger buffer.
std::string module_path(HMODULE module) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD n = GetModuleFileNameW(module, buffer.data(), size);
        if (n == 0) return std::string();
        if (n < size) return utf8_from_wide(buffer.data());
        if (buffer.size() >= 32768) return std::string();  // the longest path Windows has
        buffer.resize(buffer.size() * 2);
    }
}
#else
// dladdr gives the name the loader opened, which may be relative or pass
// through "..": its directory is resolved, its file name kept.
std::string module_path(const char* loaded) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(loaded);
    fs::path dir = fs::weakly_canonical(fs::absolute(file, ec).parent_path(), ec);
    if (ec) return fs::absolute(file, ec).lexically_normal().string();
    return (dir / file.filename()).string();
}
#endif

}  // namespace

LoadedLibrary::LoadedLibrary() {
#if defined(_WIN32)
    module_ = GetModuleHandleW(L"DATA5813.dll");
    if (module_) {
        path_ = module_path(module_);
        name_ = path_.empty() ? std::string("DATA5813.dll") : base_name(path_);
    }
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&d_ini_commem), &info) != 0 && info.dli_fname) {
        handle_ = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        name_ = base_name(info.dli_fname);
        path_ = module_path(info.dli_fname);
    }
#endif
}

LoadedLibrary::~LoadedLibrary() {
#if !defined(_WIN32)
    if (handle_) dlclose(handle_);  // drops only the reference NOLOAD took
#endif
}

bool LoadedLibrary::found() const {
#if defined(_WIN32)
    return module_ != nullptr;
#else
    return handle_ != nullptr;
#endif
}

void* LoadedLibrary::resolve(const char* export_name, const char* c_name, int32_t ordinal) const {
    if (!found()) return nullptr;
#if defined(_WIN32)
    // x64 exports the plain C names; 32-bit Windows the decorated ones.
    const bool plain_names = sizeof(void*) == 8;
    const FARPROC by_name = GetProcAddress(module_, plain_names ? c_name : export_name);
    if (ordinal != 0) {
        const FARPROC by_ordinal =
            GetProcAddress(module_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(ordinal)));
        // On x64 an export whose name is another's C name (_d_mixeventnum@0,
        // declared d_mixeventtable) has no name of its own: its ordinal is
        // the binding, in a library with or without the C name.
        const std::string_view bare = std::string_view(export_name).substr(1);
        if (plain_names && by_ordinal && bare.substr(0, bare.find('@')) != c_name)
            return reinterpret_cast<void*>(by_ordinal);
        if (by_name != by_ordinal) return nullptr;
    }
    return reinterpret_cast<void*>(by_name);
#else
    (void)export_name;
    (void)ordinal;
    dlerror();
    return dlsym(handle_, c_name);
#endif
}

std::string LoadedLibrary::unresolved(const ExportRow& row) const {
    return found() ? std::string(lookup_name(row)) + " does not resolve in " + name()
                   : "the loaded DATA5813 library was not found";
}

const char* LoadedLibrary::lookup_name(const ExportRow& row) {
#if defined(_WIN32)
    return row.export_name;
#else
    return row.c_name;
#endif
}

}  // namespace d5813_app
