#pragma once
// A rename that never replaces what stands at the target, so that a folder or file another
// program put there meanwhile is never lost.

#include <filesystem>
#include <system_error>

namespace ts2::platform {

// Moves `from` to `to` in one step; fails (error set, nothing moved) when anything is at `to`.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec);

} // namespace ts2::platform
