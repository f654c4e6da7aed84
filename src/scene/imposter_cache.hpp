#pragma once
// The cache file of a lot's finished imposter pictures: one file per lot package, believed only
// while the package keeps the size and write time it had when the pictures were drawn.

#include "scene/image.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ts2::scene {

struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t lastWriteTime = 0; // 100-nanosecond ticks since 1 January 1601 (UTC)
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Picture name to DXT5 picture (format 8, one compressed level).
using ImposterPictures = std::map<std::string, Image>;

inline constexpr std::uint32_t kImposterCacheVersion = 6;
inline constexpr std::uint32_t kMaxImposterPictures = 512;

std::filesystem::path imposterCachePath(const std::filesystem::path& cacheFolder,
                                        const std::filesystem::path& lotPackage);
std::optional<FileStamp> fileStamp(const std::filesystem::path& path);
std::optional<ImposterPictures> readImposterCache(const std::filesystem::path& path, const FileStamp& stamp);
bool writeImposterCache(const std::filesystem::path& path, const FileStamp& stamp, const ImposterPictures& pictures);

} // namespace ts2::scene
