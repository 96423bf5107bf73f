#include "loaded_library.h"

#include <string_view>

#include "data5813.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace d5813_app {
namespace {

std::string base_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

LoadedLibrary::LoadedLibrary() {
#if defined(_WIN32)
    module_ = GetModuleHandleA("DATA5813.dll");
    if (module_) {
        char path[MAX_PATH] = {};
        const DWORD n = GetModuleFileNameA(module_, path, MAX_PATH);
        name_ = base_name(std::string(path, n));
    }
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&d_ini_commem), &info) != 0 && info.dli_fname) {
        handle_ = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
        name_ = base_name(info.dli_fname);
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
