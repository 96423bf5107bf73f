// `d5813 exports`: the export table compiled in from the module-definition
// file, and whether each name resolves in the library this process loaded.
#include <cstdint>
#include <string>

#include "commands.h"
#include "data5813.h"
#include "json_doc.h"
#include "loaded_library.h"
#include "output.h"

namespace d5813_app {
namespace {

struct ExportRow {
    const char* export_name;  // decorated, as the DLL exports it
    const char* c_name;       // as the header declares it
    int32_t bytes;
    int32_t ordinal;
};

constexpr ExportRow kExports[] = {
#include "export_rows.inc"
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
        const bool ok = library.resolve(row.export_name, row.c_name, row.ordinal) != nullptr;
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
        Json j = json_document("exports");
        j["library"] = library.found() ? Json(library.name()) : Json(nullptr);
        j["count"] = total;
        j["resolved"] = resolved;
        j["exports"] = rows;
        result.out = json_text(j);
    } else {
        result.out = "exports of " + (library.found() ? library.name() : "(not found)") + ": " +
                     integer(total) + ", resolved " + integer(resolved) + "\n" + table.render();
    }
    return result;
}

}  // namespace d5813_app
