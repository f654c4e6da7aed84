#include "platform/rename_no_replace.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace ts2::platform {

bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec) {
    ec.clear();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        ec.assign(errno, std::generic_category());
        return false;
    }
    // A file system without the flag: a plain rename, refused when the target shows up first.
    std::error_code status;
    if (std::filesystem::symlink_status(to, status).type() != std::filesystem::file_type::not_found) {
        ec = status ? status : std::make_error_code(std::errc::file_exists);
        return false;
    }
    std::filesystem::rename(from, to, ec);
    return !ec;
}

} // namespace ts2::platform
