// `d5813 --version`: the version of the library this process loaded, asked
// through its d5813_version export, beside the version of the header the
// program was built with. The export is bound at run time so that a library
// without it is reported instead of failing to load.
#include <cstdint>
#include <string>

#include "commands.h"
#include "data5813.h"
#include "export_lookup.h"
#include "loaded_library.h"
#include "output/json_doc.h"
#include "output/output.h"

namespace d5813_app {
namespace {

using VersionFunction = decltype(&d5813_version);

constexpr int32_t kHeaderVersion = DATA5813_VERSION;

// 10203 -> "1.2.3".
std::string dotted(int32_t number) {
    return integer(number / 10000) + "." + integer(number / 100 % 100) + "." +
           integer(number % 100);
}

}  // namespace

CommandResult run_version(bool json) {
    const LoadedLibrary library;
    const ExportRow& row = export_row("_d5813_version@0");
    const auto version = library.function<VersionFunction>(row);
    const bool known = version != nullptr;
    const int32_t library_version = known ? version() : 0;

    CommandResult result;
    if (!known) {
        result.status = 1;
        result.error = library.found()
                           ? "version: the version export " +
                                 std::string(LoadedLibrary::lookup_name(row)) + " (ordinal " +
                                 integer(row.ordinal) + ") does not resolve in " + library.name() +
                                 ", so its version is unknown"
                           : "version: the loaded DATA5813 library was not found";
    }
    const std::string file = library.found() ? library.path() : "(not found)";
    if (json) {
        Json j = json_document("version");
        j["program"] = dotted(kHeaderVersion);
        j["header"] = {{"version", dotted(kHeaderVersion)}, {"number", kHeaderVersion}};
        j["library"] = {{"file", library.found() ? Json(library.name()) : Json(nullptr)},
                        {"path", library.found() ? Json(library.path()) : Json(nullptr)},
                        {"version", known ? Json(dotted(library_version)) : Json(nullptr)},
                        {"number", known ? Json(library_version) : Json(nullptr)}};
        result.out = json_text(j);
    } else {
        result.out =
            "d5813 " + dotted(kHeaderVersion) + "\n" + "library " +
            (known ? dotted(library_version) + " (d5813_version " + integer(library_version) + ")"
                   : std::string("unknown")) +
            ", " + file + "\n" + "header  " + dotted(kHeaderVersion) +
            " (data5813.h the program was built with)\n";
    }
    return result;
}

}  // namespace d5813_app
