// `d5813 exports`: the export table compiled in from the module-definition
// file, and whether each name resolves in the library this process loaded.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "data5813.h"
#include "output.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace d5813_app {
namespace {

using Json = nlohmann::ordered_json;

struct ExportRow {
    const char* export_name;  // decorated, as the DLL exports it
    const char* c_name;       // as the header declares it
    int32_t bytes;
    int32_t ordinal;
};

constexpr ExportRow kExports[] = {
#include "export_rows.inc"
};

// The loaded library, found without naming its file: the module that holds
// d_ini_commem on Linux, DATA5813.dll on Windows.
class LoadedLibrary {
public:
    LoadedLibrary() {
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
    ~LoadedLibrary() {
#if !defined(_WIN32)
        if (handle_) dlclose(handle_);  // drops only the reference NOLOAD took
#endif
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool found() const {
#if defined(_WIN32)
        return module_ != nullptr;
#else
        return handle_ != nullptr;
#endif
    }
    const std::string& name() const { return name_; }

    // Windows binds by the decorated name, and the ordinal must reach the
    // same function; elsewhere the C name is the symbol.
    bool resolves(const ExportRow& row) const {
        if (!found()) return false;
#if defined(_WIN32)
        const FARPROC by_name = GetProcAddress(module_, row.export_name);
        const FARPROC by_ordinal =
            GetProcAddress(module_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(row.ordinal)));
        return by_name != nullptr && by_name == by_ordinal;
#else
        dlerror();
        return dlsym(handle_, row.c_name) != nullptr;
#endif
    }

private:
    static std::string base_name(const std::string& path) {
        const std::size_t slash = path.find_last_of("/\\");
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

#if defined(_WIN32)
    HMODULE module_ = nullptr;
#else
    void* handle_ = nullptr;
#endif
    std::string name_;
};

}  // namespace

CommandResult run_exports(bool json) {
    const LoadedLibrary library;
    CommandResult result;
    int32_t resolved = 0;
    Json rows = Json::array();
    Table table({{"ordinal", Table::Align::right},
                 {"export", Table::Align::left},
                 {"C name", Table::Align::left},
                 {"bytes", Table::Align::right},
                 {"resolves", Table::Align::left}});
    for (const ExportRow& row : kExports) {
        const bool ok = library.resolves(row);
        resolved += ok ? 1 : 0;
        rows.push_back({{"ordinal", row.ordinal},
                        {"export", row.export_name},
                        {"c_name", row.c_name},
                        {"bytes", row.bytes},
                        {"resolves", ok}});
        table.add_row({integer(row.ordinal), row.export_name, row.c_name, integer(row.bytes),
                       ok ? "yes" : "NO"});
    }
    const auto total = static_cast<int32_t>(sizeof kExports / sizeof kExports[0]);
    if (resolved != total) {
        result.status = 1;
        result.error = library.found()
                           ? "exports: " + integer(total - resolved) + " of " + integer(total) +
                                 " exports do not resolve in " + library.name()
                           : "exports: the loaded DATA5813 library was not found";
    }
    if (json) {
        result.out = (Json{{"library", library.found() ? Json(library.name()) : Json(nullptr)},
                           {"count", total},
                           {"resolved", resolved},
                           {"exports", rows}})
                         .dump(2) +
                     "\n";
    } else {
        result.out = "exports of " + (library.found() ? library.name() : "(not found)") + ": " +
                     integer(total) + ", resolved " + integer(resolved) + "\n" + table.render();
    }
    return result;
}

}  // namespace d5813_app
