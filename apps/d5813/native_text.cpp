/*
 * Converts between the program's UTF-8 strings and the text the operating system takes, with one
 * set of definitions for Windows and a plain pass-through set elsewhere. On Windows both path
 * functions go through wide_from_utf8, whose empty result stands for empty input and failed
 * conversion alike.
 */
#include "native_text.h"

#include <climits>
#include <string_view>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace d5813_app {

#if defined(_WIN32)

std::string utf8_from_wide(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    // The length -1 makes n count the terminator, so an empty string gives 1 and a failed call 0;
    // both return here.
    if (n <= 1) return std::string();
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    out.pop_back();  // the terminator the call counted
    return out;
}

std::wstring wide_from_utf8(const std::string& text) {
    // MultiByteToWideChar rejects a length of zero, so empty text has to return before the call.
    if (text.empty()) return std::wstring();
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return std::wstring();
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
    return out;
}

std::vector<std::string> utf8_arguments(int argc, wchar_t** argv) {
    std::vector<std::string> out;
    for (int k = 0; k < argc; ++k) out.push_back(utf8_from_wide(argv[k]));
    return out;
}

std::filesystem::path native_path(const std::string& utf8) {
    return std::filesystem::path(wide_from_utf8(utf8));
}

std::FILE* open_file(const std::string& utf8_path, const char* mode) {
    // Widens the mode one character at a time, which holds for ASCII modes such as "wb".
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
