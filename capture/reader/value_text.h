// A capture's regions, addresses, arguments and results as text: the same in
// the relay log of `d5813 capture dump` and in the replay's report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture_file.h"

namespace d5813_capture {

std::string hex64(uint64_t v);
// Text from a file as it can be shown: valid UTF-8 as it is, every other
// byte (and every control character) as \xNN.
std::string shown_text(const std::string& text);
// "record#0", "mixeventtable", "autowork[3]", "capa#0", ...
std::string region_name(uint8_t kind, uint32_t index);
// A region and offset ("record#1+1176"), "host:0x..." or "null".
std::string ref_text(const Ref& ref);
// A caller array as an argument, by its table type (i16*, i32*, f64*, ptr*;
// anything else counts bytes): "array:i32[17]", or "array:i32[3..7]" when
// the elements recorded start above 0.
std::string array_argument_text(const ArrayIn& in, const std::string& type);
// Argument i of a call, and all of them, as the relay log shows them ("array:..." for a caller
// array, "host:0x..." for memory the capture does not know).
std::string argument_text(const Call& call, std::size_t i, const std::string& type,
                          std::string (*real)(double));
std::string arguments_text(const Call& call, const std::vector<std::string>& types,
                           std::string (*real)(double));
// An element of a caller array by its argument's table type (i16*, i32*,
// f64*), reals as `real` writes them; another type, or an element of
// another size, as its bytes in hex.
std::string element_text(const std::string& type, const uint8_t* p, std::size_t n,
                         std::string (*real)(double));
// An argument or result by its table type; a 16-bit value whose 4-byte place
// holds more than its sign shows the place too. Reals as `real` writes them;
// no value is "".
std::string value_text(const Value& v, const std::string& type, std::string (*real)(double));

}  // namespace d5813_capture
