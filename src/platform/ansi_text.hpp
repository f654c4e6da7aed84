#pragma once
// Names in the Windows ANSI code page. The game hashes and sorts some file names in that code
// page, so the same names must give the same bytes here: Windows-1252, as on Western systems.

#include <filesystem>
#include <string>
#include <string_view>

namespace ts2::platform {

// The UTF-8 text in Windows-1252. Throws std::system_error (illegal byte sequence) for text that
// isn't UTF-8 or holds a character the code page lacks.
std::string ansiFromUtf8(std::string_view utf8);
// The path's text in Windows-1252, likewise.
std::string ansiFromPath(const std::filesystem::path& path);

} // namespace ts2::platform
