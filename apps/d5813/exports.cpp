// `d5813 exports`: the export table compiled in from the module-definition
// file, and whether each name resolves in the library this process loaded.
#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "export_lookup.h"
#include "loaded_library.h"
#include "output/json_doc.h"
#include "output/output.h"

namespace d5813_app {
namespace {

// Names shown in the one line about missing exports; the table shows all.
constexpr std::size_t kNamesShown = 6;

// "4 of 83 exports do not resolve in DATA5813.dll, all of them additions
// from ordinal 80 (a library from before them): _d_SetCapaAddr5813@4, ...".
std::string missing_line(const LoadedLibrary& library, const std::vector<const ExportRow*>& missing,
                         std::size_t total) {
    // Stays true while each missing row has ordinal 80 or higher. An empty list would also leave
    // it true, so the caller builds this line only when something is missing.
    bool only_additions = true;
    std::string names;
    for (std::size_t k = 0; k < missing.size(); ++k) {
        only_additions = only_additions && missing[k]->ordinal >= kFirstAddition;
        if (k < kNamesShown) {
            names += (k == 0 ? "" : ", ") + std::string(LoadedLibrary::lookup_name(*missing[k]));
        }
    }
    // With 9 names missing, the first six are listed and " and 3 more" follows.
    if (missing.size() > kNamesShown) {
        names += " and " + integer(static_cast<int64_t>(missing.size() - kNamesShown)) + " more";
    }
    std::string line = "exports: " + integer(static_cast<int64_t>(missing.size())) + " of " +
                       integer(static_cast<int64_t>(total)) + " exports do not resolve in " +
                       library.name();
    if (only_additions) {
        line += ", all of them additions from ordinal " + integer(kFirstAddition) +
                " (a library from before them)";
    }
    return line + ": " + names;
}

}  // namespace

// One pass over the table fills the missing list, the JSON rows and the text table together, so
// both output forms report the same results. The error and status are set the same way whichever
// form is asked for.
CommandResult run_exports(bool json) {
    const LoadedLibrary library;
    const auto exports = export_table();
    CommandResult result;
    std::vector<const ExportRow*> missing;
    Json rows = Json::array();
    Table table({{"ordinal", Table::Align::right},
                 {"export", Table::Align::left},
                 {"C name", Table::Align::left},
                 {"bytes", Table::Align::right},
                 {"resolves", Table::Align::left}});
    for (const ExportRow& row : exports) {
        // resolve() gives null for every row when the library was not found, so the whole table
        // then counts as missing. On Windows it can also give null when the name and the ordinal
        // lead to different addresses.
        const bool ok = library.resolve(row) != nullptr;
        // The pointer leads into the compiled-in table, not to a loop copy, so it stays valid for
        // missing_line.
        if (!ok) missing.push_back(&row);
        rows.push_back({{"ordinal", row.ordinal},
                        {"export", row.export_name},
                        {"c_name", row.c_name},
                        {"bytes", row.argument_bytes},
                        {"resolves", ok}});
        table.add_row({integer(row.ordinal), row.export_name, row.c_name,
                       integer(row.argument_bytes), ok ? "yes" : "NO"});
    }
    const auto total = static_cast<int32_t>(exports.size());
    // With 83 rows and 4 missing, this is 79.
    const auto resolved = total - static_cast<int32_t>(missing.size());
    if (!missing.empty()) {
        // A missing export sets status 1, but the full listing is still written to result.out
        // below.
        result.status = 1;
        result.error = library.found() ? missing_line(library, missing, exports.size())
                                       : "exports: the loaded DATA5813 library was not found";
    }
    if (json) {
        Json j = json_document("exports");
        // Tests found() rather than an empty name: outside Windows the name and path can be set
        // although no handle was obtained.
        j["library"] = library.found() ? Json(library.name()) : Json(nullptr);
        j["library_path"] = library.found() ? Json(library.path()) : Json(nullptr);
        j["count"] = total;
        j["resolved"] = resolved;
        j["exports"] = rows;
        result.out = json_text(j);
    } else {
        result.out = "exports of " + (library.found() ? library.path() : "(not found)") + ": " +
                     integer(total) + ", resolved " + integer(resolved) + "\n" + table.render();
    }
    return result;
}

}  // namespace d5813_app
