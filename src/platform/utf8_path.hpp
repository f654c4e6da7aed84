#pragma once
// Paths as UTF-8 text, for logs, index files and name keys.

#include <filesystem>
#include <string>
#include <string_view>

namespace ts2 {

// The path's text as UTF-8. Throws std::system_error when the text can't be
// converted: on Windows a lone surrogate, elsewhere bytes that are not UTF-8.
std::string utf8FromPath(const std::filesystem::path& path);

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool isUtf8(std::string_view text);

} // namespace ts2
