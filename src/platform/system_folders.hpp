#pragma once
// The folders of the operating system itself, in which the program never keeps saves.

#include <filesystem>
#include <vector>

namespace ts2::platform {

// The existing ones of /, /usr, /etc, /bin, /lib*, /boot, /proc, /sys, /dev, /run and /var.
std::vector<std::filesystem::path> systemFolders();

} // namespace ts2::platform
