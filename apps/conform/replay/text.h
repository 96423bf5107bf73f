// How a replay names what it compares: a call as the capture dump prints
// it, and the bytes where a region differs from the capture, by record
// field, mix entry, graph point or word.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture_file.h"

namespace d5813_conform {

std::string replay_region_name(uint8_t kind, uint32_t index);
// An argument or result as the capture dump prints it, reals as the
// runner's other reports do ("i16" shows the low half, and the whole place
// when its high half holds more than the sign).
std::string replay_value_text(const d5813_capture::Value& v, const std::string& type);
// "_d2_mcond_wavelen@12(0, 0, 0)".
std::string replay_call_text(const d5813_capture::Call& call);

// The differences of a region, a line each ("record 2, ior (26720): 1468200
// in the capture, 1467700 here"), at most `limit` of them.
std::vector<std::string> name_differences(uint8_t kind, uint32_t index,
                                          const d5813_capture::Bytes& capture,
                                          const unsigned char* here, std::size_t limit);

}  // namespace d5813_conform
