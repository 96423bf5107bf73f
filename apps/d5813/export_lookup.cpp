#include "export_lookup.h"

#include <stdexcept>
#include <string>

namespace d5813_app {
namespace {

constexpr const auto& kExports = d5813_table::kRows;

}  // namespace

std::span<const ExportRow> export_table() { return kExports; }

const ExportRow& export_row(std::string_view export_name) {
    for (const ExportRow& row : kExports) {
        if (export_name == row.export_name) return row;
    }
    throw std::logic_error("no export " + std::string(export_name) + " in the export table");
}

}  // namespace d5813_app
