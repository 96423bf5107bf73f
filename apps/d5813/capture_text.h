// How the capture subcommands name what a capture holds: regions, values,
// and the changed bytes of a region as fields.
#pragma once

#include <string>
#include <vector>

#include "capture_file.h"
#include "json_doc.h"
#include "rows.h"
#include "value_text.h"

namespace d5813_app {

using d5813_capture::ref_text;
using d5813_capture::region_name;
// An argument or result as the relay log prints it, by its table type.
std::string value_text(const d5813_capture::Value& v, const std::string& type);
Json value_json(const d5813_capture::Value& v, const std::string& type);

// The changed bytes of a run, named by the region's layout (record fields,
// mix entries, graph_data points, search work words) with what they
// replaced in before (null: not shown).
struct RunItem {
    std::string where;
    std::string value;
    std::string was;
};
std::vector<RunItem> name_run(const d5813_capture::Run& run, const d5813_capture::Bytes* after,
                              const d5813_capture::Bytes* before);

// The decorated export name of an ordinal, or "#N" for one the table lacks.
std::string export_text(uint16_t ordinal);
std::vector<std::string> flag_names(uint8_t flags);

}  // namespace d5813_app
