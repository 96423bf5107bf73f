// Windows: the runner works in UTF-8 and hands paths and command lines to
// the wide functions, so names outside the ANSI code page survive.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include "utf16.h"

namespace d5813_conform {

using d5813_text::utf8_from_wide;
using d5813_text::wide_from_utf8;

}  // namespace d5813_conform
#endif
