#pragma once
// The user's standard folders on this platform, where Windows has its known folders.

#include "platform/wine_registry.hpp"

#include <filesystem>
#include <string_view>

namespace ts2::platform {

// The Documents folder: XDG_DOCUMENTS_DIR of the XDG user-dirs file ("$HOME/..." or an absolute
// path), else home/Documents; empty without a home.
std::filesystem::path documentsFolder(const HomeEnvironment& env);
// The same from the user-dirs file's text.
std::filesystem::path documentsFolderFrom(const HomeEnvironment& env, std::string_view userDirsText);
// The local application-data folder: the XDG data home.
std::filesystem::path localAppDataFolder(const HomeEnvironment& env);

} // namespace ts2::platform
