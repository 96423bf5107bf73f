// The program's lookup of the library's export table (rows by decorated
// name, the first addition), compiled in from the one export table: the 79
// original exports (ordinals 1 to 79) and this library's additions after
// them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "d5813/export_rows.h"

namespace d5813_app {

using ExportRow = d5813_table::Row;

// The first ordinal of this library's own additions; a library from before
// them exports only the ordinals below.
inline constexpr int32_t kFirstAddition = 80;

std::span<const ExportRow> export_table();

// The row of a decorated export name. The program names only exports of the
// table, so an unknown name is a fault of the program itself.
const ExportRow& export_row(std::string_view export_name);

}  // namespace d5813_app
