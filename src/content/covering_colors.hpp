#pragma once
// The build-mode thumbnail package ("BuildModeThumbnails.package"): pictures of wall and floor
// coverings, fences and other build items, the average colour of a covering for the lot light,
// and pictures the program draws itself for coverings the package lacks, kept by appending them.

#include "formats/package.hpp"
#include "formats/tga.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace ts2::content {

class CoveringColors {
public:
    static constexpr std::uint32_t kWallType = 0x8C31125E;
    static constexpr std::uint32_t kFloorType = 0x8C311262;
    static constexpr std::uint32_t kFenceType = 0x2C30E040;
    static constexpr std::uint32_t kOtherFenceType = 0xCC30CDF8;
    static constexpr std::uint32_t kPlatformType = 0x2C43CBD4;
    static constexpr std::uint32_t kScriptObjectType = 0xCC48C51F;
    static constexpr std::uint32_t kNamedObjectType = 0xCC44B5EC;
    // The largest side a covering picture may have when its colour is worked out.
    static constexpr int kColourSizeLimit = 1024;

    struct Colour {
        float r = 0.0f;
        float g = 0.0f;
        float b = 0.0f;
    };

    // A package that can't be opened or indexed gives a store in which every lookup misses.
    explicit CoveringColors(std::filesystem::path path);

    // True when the file at `path` is a regular file whose time or size differs from what
    // construction saw.
    bool packageChanged() const;

    std::optional<tga::Pixels> thumbnail(std::uint32_t type, std::uint64_t key, int sizeLimit) const;
    std::optional<tga::Pixels> thumbnailById(std::uint32_t id, int sizeLimit) const;
    std::optional<tga::Pixels> otherThumbnailById(std::uint32_t id, int sizeLimit) const;
    std::optional<tga::Pixels> platformThumbnailById(std::uint32_t id, int sizeLimit) const;
    std::optional<tga::Pixels> scriptObjectThumbnailById(std::uint32_t id, int sizeLimit) const;
    std::optional<tga::Pixels> namedObjectThumbnailById(std::uint32_t id, int sizeLimit) const;
    // Under (CRC-24 of the name, crc) when the package has that key, else under crc alone.
    std::optional<tga::Pixels> thumbnailKeyed(std::uint32_t type, std::string_view name, std::uint32_t crc,
                                              int sizeLimit) const;
    std::optional<tga::Pixels> thumbnailOfMaterial(bool wall, std::string_view name, int sizeLimit) const;
    // The average colour of the covering's opaque pixels, cached by name.
    std::optional<Colour> colourOf(bool wall, std::string_view name);

    // A 128 x 128 picture with the covering box-sampled into a 109 x 109 square at (10, 10); a
    // wall covering is repeated three times across.
    static tga::Pixels drawPicture(const tga::Pixels& picture, bool wall);
    // Appends the drawn picture to the package under the covering's keys and reads the package
    // anew; false when nothing was kept.
    bool drawThumbnail(bool wall, std::string_view name, const tga::Pixels& picture);

    static std::uint32_t nameCrc24(std::string_view name);
    static std::uint32_t nameCrc32(std::string_view name);

    std::filesystem::path path;
    std::filesystem::file_time_type fileTime{};
    std::int64_t fileSize = 0;
    // Reading a resource may reopen the package's file, which does not change what it holds.
    mutable std::optional<dbpf::Package> package;
    std::map<std::pair<std::uint32_t, std::uint64_t>, std::size_t> thumbnailIndex;
    std::map<std::uint32_t, Colour> colourCache;
    std::set<std::pair<std::uint32_t, std::uint32_t>> missingPictures;
};

} // namespace ts2::content
