// Text that crosses into the operating system. Inside the program every
// argument and path is UTF-8; on Windows the command line arrives as UTF-16
// (wmain) and paths go to the wide functions, so a name outside the ANSI
// code page (Größe-測定) survives. Elsewhere the bytes pass unchanged.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "utf16.h"

namespace d5813_app {

#if defined(_WIN32)
using d5813_text::utf8_from_wide;
using d5813_text::wide_from_utf8;
#endif

// The command line as UTF-8 strings, argv[0] included.
#if defined(_WIN32)
std::vector<std::string> utf8_arguments(int argc, wchar_t** argv);
#endif

// A UTF-8 path as the file system takes it.
std::filesystem::path native_path(const std::string& utf8);

// fopen of a UTF-8 path (_wfopen on Windows); null with errno on failure.
std::FILE* open_file(const std::string& utf8_path, const char* mode);

}  // namespace d5813_app
