// Where text from a file or a library is UTF-8 and where it is not.
#pragma once

#include <cstddef>

namespace d5813_text {

// The length of the well-formed UTF-8 sequence (RFC 3629) that begins at
// p[0] of the n > 0 bytes at p: 1 for ASCII, 2 to 4, or 0 where the bytes
// there are not UTF-8 (a stray continuation, an overlong form, a surrogate,
// a code point past U+10FFFF, a sequence cut short).
std::size_t utf8_sequence_length(const unsigned char* p, std::size_t n);

}  // namespace d5813_text
