#pragma once
// Writing a whole file so that readers see either the old or the new content:
// the bytes go into a temporary beside it, are flushed, and the temporary is moved over.

#include <cstddef>
#include <filesystem>
#include <span>

namespace ts2::platform {

// Throws std::runtime_error naming the file when any step fails; the temporary is removed.
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes);
// The same through a temporary of the caller's choosing (a name other programs know to skip).
void writeFileAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes,
                         const std::filesystem::path& temporary);

} // namespace ts2::platform
