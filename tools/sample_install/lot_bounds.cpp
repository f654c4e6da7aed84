// A lot's box of tiles and levels ("cWorldDB"), which tells the placement checks and the terrain
// tools where the lot ends; N001's lot 1 gets its own here.

#include "sample_install.hpp"

#include "content/lot_reader.hpp"
#include "formats/package_append.hpp"
#include "formats/record_writer.hpp"

#include <array>
#include <string_view>
#include <vector>

namespace sample {

std::vector<std::byte> worldBoundsRecord(const std::array<std::int32_t, 6>& box) {
    std::vector<std::byte> bytes(64, std::byte{0});
    ts2::appendU32(bytes, ts2::content::kWorldBoundsType);
    ts2::appendU32(bytes, 1);
    constexpr std::string_view kName = "cWorldDB";
    ts2::appendU8(bytes, static_cast<std::uint8_t>(kName.size()));
    for (char c : kName) bytes.push_back(static_cast<std::byte>(c));
    for (std::int32_t value : box) ts2::appendI32(bytes, value);
    return bytes;
}

void writeLotBounds(const SampleInstall& s) {
    constexpr std::int32_t kLastTile = 19; // the lot is 20 tiles square
    constexpr std::int32_t kLastLevel = 1; // the ground floor and the one above it
    ts2::dbpf::PackageImage::Resource resource;
    resource.key = {ts2::content::kWorldBoundsType, 0xFFFFFFFF, 1, 0};
    resource.bytes = worldBoundsRecord({0, 0, 0, kLastTile, kLastTile, kLastLevel});
    resource.uncompressedSize = static_cast<std::uint32_t>(resource.bytes.size());
    ts2::dbpf::appendToPackage(s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package",
                               std::span(&resource, 1));
}

} // namespace sample
