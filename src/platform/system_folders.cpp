/*
 * Builds the list in a fixed order, with the root folder's entries that start with "lib" read from
 * the disk and sorted, since their number differs between systems.
 */
#include "platform/system_folders.hpp"

#include <algorithm>
#include <string>
#include <system_error>

namespace ts2::platform {

namespace fs = std::filesystem;

std::vector<fs::path> systemFolders() {
    std::vector<fs::path> out;
    std::error_code ec;
    auto add = [&](const fs::path& p) {
        // Links aren't followed: where /bin is a link to /usr/bin, the link's own path is listed
        // too.
        if (fs::exists(fs::symlink_status(p, ec))) out.push_back(p);
    };
    for (const char* name : {"/", "/usr", "/etc", "/bin"}) add(name);
    std::vector<fs::path> libs;
    fs::directory_iterator it("/", ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with("lib")) libs.push_back(it->path());
    }
    std::sort(libs.begin(), libs.end());
    out.insert(out.end(), libs.begin(), libs.end());
    for (const char* name : {"/boot", "/proc", "/sys", "/dev", "/run", "/var"}) add(name);
    return out;
}

} // namespace ts2::platform
