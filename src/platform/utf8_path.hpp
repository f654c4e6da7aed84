#pragma once
// Paths as UTF-8 text, for logs, index files and name keys.

#include <filesystem>
#include <string>

namespace ts2 {

// The path's text as UTF-8. Throws std::system_error when the text can't be
// converted: on Windows a lone surrogate, elsewhere bytes that are not UTF-8.
std::string utf8FromPath(const std::filesystem::path& path);

} // namespace ts2
