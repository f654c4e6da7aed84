/*
 * Looks up build-mode thumbnails in a package and derives average colours from them. Construction
 * reads the package once into an index from (type, 64-bit key) to entry position, and the lookup
 * methods all end in thumbnail(), which decodes a picture on demand. colourOf() averages such a
 * picture and remembers both results and misses. drawThumbnail() appends a picture and then
 * rebuilds the whole object, so index, caches and the file's recorded time and size start afresh
 * together.
 */
#include "content/covering_colors.hpp"

#include "content/thumbnail_package.hpp"
#include "diagnostics/log.hpp"
#include "formats/resource_key.hpp"
#include "platform/name_key.hpp"

#include <array>
#include <exception>
#include <system_error>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// Entries of other types are left out of the index, so thumbnail() misses them even when the
// package holds them.
constexpr std::array<std::uint32_t, 7> kIndexedTypes{0x2C30E040, 0x2C43CBD4, 0x8C31125E, 0x8C311262,
                                                     0xCC30CDF8, 0xCC44B5EC, 0xCC48C51F};

bool isIndexed(std::uint32_t type) {
    for (const auto t : kIndexedTypes) {
        if (t == type) return true;
    }
    return false;
}

std::uint32_t coveringType(bool wall) { return wall ? CoveringColors::kWallType : CoveringColors::kFloorType; }

// The cast comes before the shift because shifting a 32-bit value by 32 is undefined. Instance
// 0x12345678 with high part 0x00ABCDEF gives 0x00ABCDEF12345678.
std::uint64_t keyOf(std::uint32_t instance, std::uint32_t instanceHigh) {
    return instance + (static_cast<std::uint64_t>(instanceHigh) << 32);
}

} // namespace

CoveringColors::CoveringColors(fs::path packagePath) : path(std::move(packagePath)) {
    if (!isRegularFile(path)) return;
    // Time and size are taken before the package is opened, so a write that lands in between still
    // shows up in packageChanged().
    std::error_code ec;
    fileTime = fs::last_write_time(path, ec);
    if (ec) fileTime = fs::file_time_type::min();
    const auto size = fs::file_size(path, ec);
    fileSize = ec ? -1 : static_cast<std::int64_t>(size);
    try {
        package.emplace(path);
        for (std::size_t i = 0; i < package->entries.size(); ++i) {
            const auto& key = package->entries[i].key;
            // The index stores positions in package->entries, so it is valid only for this
            // package. Of several entries with one key, the first is kept.
            if (isIndexed(key.type)) thumbnailIndex.try_emplace({key.type, keyOf(key.instance, key.instanceHigh)}, i);
        }
    } catch (const std::exception&) {
        // Drop a half-built index together with the package, since its positions would point at
        // nothing.
        thumbnailIndex.clear();
        package.reset();
    }
}

// A file that is gone or can't be queried counts as unchanged.
bool CoveringColors::packageChanged() const {
    if (!isRegularFile(path)) return false;
    std::error_code ec;
    const auto time = fs::last_write_time(path, ec);
    if (ec) return false;
    const auto size = fs::file_size(path, ec);
    if (ec) return false;
    return time != fileTime || static_cast<std::int64_t>(size) != fileSize;
}

std::optional<tga::Pixels> CoveringColors::thumbnail(std::uint32_t type, std::uint64_t key, int sizeLimit) const {
    if (!package) return std::nullopt;
    const auto it = thumbnailIndex.find({type, key});
    if (it == thumbnailIndex.end()) return std::nullopt;
    return decodeThumbnail(*package, package->entries[it->second], sizeLimit);
}

// This and the four lookups below widen a 32-bit id to the 64-bit key, so they match only entries
// whose high instance is 0.
std::optional<tga::Pixels> CoveringColors::thumbnailById(std::uint32_t id, int sizeLimit) const {
    return thumbnail(kFenceType, id, sizeLimit);
}

std::optional<tga::Pixels> CoveringColors::otherThumbnailById(std::uint32_t id, int sizeLimit) const {
    return thumbnail(kOtherFenceType, id, sizeLimit);
}

std::optional<tga::Pixels> CoveringColors::platformThumbnailById(std::uint32_t id, int sizeLimit) const {
    return thumbnail(kPlatformType, id, sizeLimit);
}

std::optional<tga::Pixels> CoveringColors::scriptObjectThumbnailById(std::uint32_t id, int sizeLimit) const {
    return thumbnail(kScriptObjectType, id, sizeLimit);
}

std::optional<tga::Pixels> CoveringColors::namedObjectThumbnailById(std::uint32_t id, int sizeLimit) const {
    return thumbnail(kNamedObjectType, id, sizeLimit);
}

std::optional<tga::Pixels> CoveringColors::thumbnailKeyed(std::uint32_t type, std::string_view name, std::uint32_t crc,
                                                          int sizeLimit) const {
    const std::uint64_t wide = keyOf(crc, nameCrc24(name));
    // The choice depends only on whether the wide key is indexed. If that entry then fails to
    // decode, the plain CRC key is not tried.
    const std::uint64_t key = thumbnailIndex.contains({type, wide}) ? wide : crc;
    return thumbnail(type, key, sizeLimit);
}

std::optional<tga::Pixels> CoveringColors::thumbnailOfMaterial(bool wall, std::string_view name, int sizeLimit) const {
    if (name.empty()) return std::nullopt;
    return thumbnailKeyed(coveringType(wall), name, nameCrc32(name), sizeLimit);
}

std::optional<CoveringColors::Colour> CoveringColors::colourOf(bool wall, std::string_view name) {
    if (name.empty()) return std::nullopt;
    const std::uint32_t h = nameCrc32(name);
    if (const auto cached = colourCache.find(h); cached != colourCache.end()) return cached->second;
    const std::uint32_t type = coveringType(wall);
    if (missingPictures.contains({type, h})) return std::nullopt;
    // Thumbnails are small; a larger picture is not a thumbnail and is not decoded.
    const auto picture = thumbnailKeyed(type, name, h, kColourSizeLimit);
    if (!picture) {
        // Remember the miss, so that asking again costs no lookup or decoding. It lasts until the
        // object is rebuilt.
        missingPictures.insert({type, h});
        return std::nullopt;
    }
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    std::uint64_t count = 0;
    const auto& px = picture->rgba;
    for (std::size_t i = 0; i + 3 < px.size(); i += 4) {
        // Fully transparent pixels don't count; every other pixel has the same weight whatever its
        // alpha.
        if (px[i + 3] == 0) continue;
        r += static_cast<float>(px[i]) * (1.0f / 255.0f);
        g += static_cast<float>(px[i + 1]) * (1.0f / 255.0f);
        b += static_cast<float>(px[i + 2]) * (1.0f / 255.0f);
        ++count;
    }
    Colour colour;
    // A picture with no visible pixel leaves the colour black, and that is cached like any other
    // result.
    if (count > 0) {
        const auto n = static_cast<float>(count);
        colour = {r / n, g / n, b / n};
    }
    colourCache[h] = colour;
    return colour;
}

tga::Pixels CoveringColors::drawPicture(const tga::Pixels& picture, bool wall) {
    constexpr std::int64_t kSide = 128;
    constexpr std::int64_t kSquare = 109;
    constexpr std::int64_t kMargin = 10;
    tga::Pixels out;
    out.width = kSide;
    out.height = kSide;
    out.rgba.assign(kSide * kSide * 4, 0);
    const std::int64_t w = picture.width;
    const std::int64_t h = picture.height;
    // A picture without enough pixels for its stated size gives a fully transparent result instead
    // of a read past its end.
    if (w <= 0 || h <= 0 || picture.rgba.size() / 4 < static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h)) {
        return out;
    }
    const std::int64_t stripWidth = wall ? 3 * w : w;
    for (std::int64_t r = 0; r < kSquare; ++r) {
        // The source rows under target row r, from the rounded-down start to the rounded-up end.
        // With h = 128, row 0 averages source rows 0 and 1, and row 1 averages rows 1 and 2, so
        // neighbours may overlap. The last row ends exactly at h, and a range holds at least one
        // row, which keeps count above zero.
        const std::int64_t y0 = h * r / kSquare;
        const std::int64_t y1 = std::max(y0 + 1, (h * (r + 1) + kSquare - 1) / kSquare);
        for (std::int64_t c = 0; c < kSquare; ++c) {
            const std::int64_t x0 = stripWidth * c / kSquare;
            const std::int64_t x1 = std::max(x0 + 1, (stripWidth * (c + 1) + kSquare - 1) / kSquare);
            std::uint64_t sum[3] = {0, 0, 0};
            std::uint64_t count = 0;
            for (std::int64_t y = y0; y < y1; ++y) {
                for (std::int64_t x = x0; x < x1; ++x) {
                    // The remainder wraps the three wall copies onto one picture: with w = 64, x =
                    // 70 reads column 6.
                    const auto at = static_cast<std::size_t>((y * w + x % w) * 4);
                    for (int k = 0; k < 3; ++k) sum[k] += picture.rgba[at + static_cast<std::size_t>(k)];
                    ++count;
                }
            }
            const auto to = static_cast<std::size_t>(((r + kMargin) * kSide + c + kMargin) * 4);
            for (int k = 0; k < 3; ++k) {
                // Adding half the count rounds to nearest: a sum of 5 over 2 pixels gives 3.
                out.rgba[to + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((sum[k] + count / 2) / count);
            }
            out.rgba[to + 3] = 255;
        }
    }
    return out;
}

bool CoveringColors::drawThumbnail(bool wall, std::string_view name, const tga::Pixels& picture) {
    if (path.empty() || name.empty() || !isRegularFile(path)) return false;
    // The same key that thumbnailKeyed() tries first, so the rebuilt index finds the new entry.
    const dbpf::ResourceKey key{coveringType(wall), 0xFFFFFFFF, nameCrc32(name), nameCrc24(name)};
    bool kept = false;
    try {
        kept = appendThumbnail(path, package ? &*package : nullptr, key, picture);
        if (!kept) return false;
    } catch (const std::exception& e) {
        log::warnOnce(std::string("thumbnails: a drawn covering picture can't be kept: ") + e.what(), __FILE__,
                      __LINE__);
    }
    // Read the package anew whether or not the append worked: its file may have changed.
    *this = CoveringColors(path);
    return kept;
}

// Both CRCs are taken of the lower-cased name, so lookups ignore ASCII case.
std::uint32_t CoveringColors::nameCrc24(std::string_view name) { return dbpf::crc24(paths::lowerAscii(name)); }

std::uint32_t CoveringColors::nameCrc32(std::string_view name) { return dbpf::crc32(paths::lowerAscii(name)); }

} // namespace ts2::content
