// Windows: the programs work in UTF-8 and hand paths and command lines to
// the wide functions, so names outside the ANSI code page survive.
#pragma once

#if defined(_WIN32)
#include <string>

namespace d5813_text {

// Empty for empty text, text past INT_MAX bytes, or text the system refuses.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const wchar_t* text);

}  // namespace d5813_text
#endif
