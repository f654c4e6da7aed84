#pragma once
// The folders of the operating system itself, in which the program never keeps saves.

#include "platform/wine_registry.hpp"

#include <filesystem>
#include <vector>

namespace ts2::platform {

// The existing ones of /, /usr, /etc, /bin, /lib*, /boot, /proc, /sys, /dev, /run and /var.
std::vector<std::filesystem::path> systemFolders();
// Places below those folders that belong to the user: the home folder (which some systems keep
// below /var) and removable drives under /run/media.
std::vector<std::filesystem::path> userPlaces(const HomeEnvironment& env);

} // namespace ts2::platform
