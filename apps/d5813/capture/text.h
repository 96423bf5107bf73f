// How the capture subcommands name what a capture holds: regions, values,
// and the changed bytes of a region as fields.
#pragma once

#include <string>
#include <vector>

#include "capture_file.h"
#include "output/json_doc.h"
#include "rows.h"
#include "value_text.h"

namespace d5813_app {

using d5813_capture::array_argument_text;
using d5813_capture::ref_text;
using d5813_capture::region_name;
using d5813_capture::shown_text;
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

// Caller arrays, by the element type of their argument (i16*, i32*, f64*;
// bytes for a buffer): the argument as "array:i32[17]" (elements first..
// as "array:i32[3..7]"), the elements a call found, and one line per element
// the call changed, "scales[2] = 5000 (was 0)"; a double shows its bits
// beside it where the text alone does not tell the value.
std::string array_in_text(const d5813_capture::ArrayIn& in, const std::string& type);
std::vector<std::string> array_out_lines(const d5813_capture::ArrayIn* in,
                                         const d5813_capture::ArrayOut& out,
                                         const std::string& name, const std::string& type);

// The decorated export name of an ordinal, or "#N" for one the table lacks.
std::string export_text(uint16_t ordinal);
std::vector<std::string> flag_names(uint8_t flags);

}  // namespace d5813_app
