#pragma once
// Installs and save folders copied from Windows keep any letter case, so every step into a
// fixed-name child of an install or save folder goes through this one lookup by name key.

#include <filesystem>
#include <string_view>

namespace ts2::platform {

// The folder's entry (no recursion) whose name has the given name key (see ts2::paths::nameKey);
// the first one the listing yields. An empty path when there is none or the listing fails.
std::filesystem::path childNamed(const std::filesystem::path& folder, std::string_view key);

// Steps from the folder through each element of a relative path ("Res/Config/x.xml" or
// "Res\\Config\\x.xml"), each by name key. An empty path when a step is missing, or the relative
// path is empty, absolute or holds "..".
std::filesystem::path descendantNamed(const std::filesystem::path& folder, std::string_view relative);

} // namespace ts2::platform
