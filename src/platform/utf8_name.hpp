#pragma once
// Names for messages and logs, which must never fail to print.

#include <filesystem>
#include <string>

namespace ts2 {

// The path's text as UTF-8; "(a name that can't be shown)" when it isn't UTF-8.
std::string utf8Name(const std::filesystem::path& path);

} // namespace ts2
