// The library's export table as the module-definition file gives it,
// compiled into the program: the 79 original exports (ordinals 1 to 79) and
// this library's additions after them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace d5813_app {

struct ExportRow {
    const char* export_name;  // decorated, as the DLL exports it
    const char* c_name;       // as the header declares it
    int32_t bytes;
    int32_t ordinal;
};

// The first ordinal of this library's own additions; a library from before
// them exports only the ordinals below.
inline constexpr int32_t kFirstAddition = 80;

std::span<const ExportRow> export_table();

// The row of a decorated export name. The program names only exports of the
// table, so an unknown name is a fault of the program itself.
const ExportRow& export_row(std::string_view export_name);

}  // namespace d5813_app
