/*
 * Checks, reads and appends picture resources of package files. Decoding turns standard exceptions
 * into an empty result, while appending lets them reach the caller.
 */
#include "content/thumbnail_package.hpp"

#include "formats/jpeg.hpp"
#include "formats/package_append.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

namespace ts2::content {

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::optional<tga::Pixels> decodeThumbnail(dbpf::Package& package, const dbpf::IndexEntry& entry, int sizeLimit) {
    try {
        const auto bytes = package.read(entry);
        // A negative limit becomes 0 before the cast, since -1 would otherwise turn into
        // 4294967295.
        return tga::decodeImage(bytes, static_cast<std::uint32_t>(std::max(sizeLimit, 0)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool appendThumbnail(const std::filesystem::path& path, dbpf::Package* open, const dbpf::ResourceKey& key,
                     const tga::Pixels& picture) {
    std::vector<std::byte> encoded = tga::encodeJpegAlfa(picture);
    // Encoding comes before closing, so a picture that can't be encoded leaves the open package
    // untouched.
    if (encoded.empty()) return false;
    if (open != nullptr) open->closeFile();
    const dbpf::PackageImage::Resource resource(key, std::move(encoded));
    dbpf::appendToPackage(path, std::span(&resource, 1));
    return true;
}

} // namespace ts2::content
