// A capture's regions, addresses, arguments and results as text: the same in
// the relay log of `d5813 capture dump` and in the replay's report.
#pragma once

#include <cstdint>
#include <string>

#include "capture_file.h"

namespace d5813_capture {

std::string hex64(uint64_t v);
// "record#0", "mixeventtable", "autowork[3]", "capa#0", ...
std::string region_name(uint8_t kind, uint32_t index);
// A region and offset ("record#1+1176"), "host:0x..." or "null".
std::string ref_text(const Ref& ref);
// An argument or result by its table type; a 16-bit value whose 4-byte place
// holds more than its sign shows the place too. Reals as `real` writes them;
// no value is "".
std::string value_text(const Value& v, const std::string& type, std::string (*real)(double));

}  // namespace d5813_capture
