#pragma once
// What a report upload sends of a crash folder: the minidump and the crash text, scrubbed of the
// user's name, in one stored ZIP archive, and the form that commits it.

#include "formats/stored_zip.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app {

inline constexpr std::uint64_t kDumpLimit = 0x10000000;    // 256 MiB
inline constexpr std::uint64_t kCrashTextLimit = 0x400000; // 4 MiB

struct CrashFolderContents {
    std::string version;
    std::vector<std::byte> dump;
    std::optional<std::vector<std::byte>> crashText;
};

// The whole file, or nothing when it can't be read whole or is larger than `limit`.
std::optional<std::vector<std::byte>> readWholeFile(const std::filesystem::path& path, std::uint64_t limit);
// The value of the crash text's "Version: " line (1 to 64 bytes), else the fallback.
std::string reportVersion(std::span<const std::byte> crashText, std::string_view fallback);
// The folder's "orvane.dmp" and "crash.txt", scrubbed; nothing when the minidump can't be read.
std::optional<CrashFolderContents> readCrashFolder(const std::filesystem::path& folder,
                                                   std::string_view fallbackVersion);
// The archive's entries: the minidump, then the crash text when there is one. Moves the bytes.
std::vector<ts2::ZipEntry> reportEntries(CrashFolderContents&& contents);
// The 32 lower-case hex digits of the MD5 digest; empty when it can't be computed.
std::string md5Hex(std::span<const std::byte> bytes);

using FormFields = std::vector<std::pair<std::string, std::string>>;
// The fields that commit an uploaded archive, in their order.
FormFields commitForm(std::string_view version, std::string_view uploadAddress, std::string_view archiveMd5);
// "----OrvaneReport" and the first 16 digits of the archive's digest.
std::string commitBoundary(std::string_view archiveMd5);

} // namespace app

namespace ts2 {

// A multipart/form-data body; names and values are copied as they are.
std::string multipartBody(const std::vector<std::pair<std::string, std::string>>& fields, std::string_view boundary);

} // namespace ts2
