#pragma once
// A store of catalog pictures of objects in a thumbnail package ("ObjectThumbnails.package",
// "DesignModeThumbnails.package"): found by the object's GUID and a key made from names, and
// extended with pictures the program drew itself.

#include "formats/package.hpp"
#include "formats/tga.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

namespace ts2::content {

class ObjectThumbnails {
public:
    static constexpr std::uint32_t kThumbnailType = 0xAC2950C1;

    // A package that can't be opened or indexed gives a store in which every lookup misses.
    explicit ObjectThumbnails(std::filesystem::path path);

    // CRC-32 of the GUID in decimal, the model name without "_cres" and the two texts, lower-cased.
    static std::uint32_t thumbnailKey(std::int32_t guid, std::string_view modelName, std::string_view text2,
                                      std::string_view text3);
    // CRC-32 of the GUID in decimal and the lower-cased name; none for an empty name or "embedded".
    static std::optional<std::uint32_t> embeddedKey(std::int32_t guid, std::string_view name);

    std::optional<tga::Pixels> picture(std::int32_t guid, std::string_view name, int sizeLimit) const;
    // The picture under (key, GUID), else under (key, 0).
    std::optional<tga::Pixels> keptPicture(std::uint32_t guid, std::uint32_t key, int sizeLimit) const;
    // Appends the picture under (key, GUID) and reads the package anew; false when nothing was kept.
    bool keep(std::uint32_t guid, std::uint32_t key, const tga::Pixels& picture);

    std::filesystem::path path;
    // Reading a resource may reopen the package's file, which does not change what it holds.
    mutable std::optional<dbpf::Package> package;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> thumbnailIndex;
};

} // namespace ts2::content
