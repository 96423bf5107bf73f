/*
 * Carries UTF-8 text across to the operating system: on Windows the arguments, paths and fopen
 * modes are converted to or from wide strings, while the other branch hands the same bytes
 * straight to the standard calls.
 */
#include "native_text.h"

#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace d5813_app {

#if defined(_WIN32)

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
    std::vector<std::string> out;
    for (int k = 0; k < argc; ++k) out.push_back(utf8_from_wide(argv[k]));
    return out;
}

std::filesystem::path native_path(const std::string& utf8) {
    return std::filesystem::path(wide_from_utf8(utf8));
}

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    // Each mode character is widened by itself without decoding, which is enough for ASCII modes
    // such as "wb".
    const std::wstring wide_mode(mode, mode + std::string_view(mode).size());
    return _wfopen(wide_from_utf8(utf8_path).c_str(), wide_mode.c_str());
}

#else

std::filesystem::path native_path(const std::string& utf8) { return std::filesystem::path(utf8); }

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    return std::fopen(utf8_path.c_str(), mode);
}

#endif

}  // namespace d5813_app
