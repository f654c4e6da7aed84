/*
 * Hashes resource names into the instance numbers of their keys. Both name functions lowercase
 * first, so letter case doesn't matter there, while the two CRC functions take the bytes as given.
 */
#include "formats/resource_key.hpp"
#include "platform/lowercase.hpp"

#include <array>
#include <string>

namespace ts2::dbpf {

namespace {

// Scenegraph resources of the installed game whose stored instances lack the
// 0xFF top byte; their keys are only found with the bare CRC-24.
constexpr std::array<std::string_view, 14> kBareInstanceNames = {
    "paintinghorizontallandscape_canvasback_txmt",
    "aftophalter-dots0_lifo",
    "aftophalter-dots1_lifo",
    "afhairmeg_black_txmt",
    "ambodysuperchef_japanblack_reflected_txmt",
    "a-teach-see_anim",
    "o2a-counter-sandwich2tray-door-counter-animation_anim",
    "o-accessorytoolswrench-maintain-stop-lhand_anim",
    "afhairhatfirefighter_kinky_red_txmt",
    "wall-wallpaperwcoffer-bump_txtr",
    "afhairmeg_blond_txmt",
    "amhairpgskater_black_alpha3_txmt",
    "wall-wallpaperwcoffer-bump0_lifo",
    "wall-wallpaperwcoffer-bump1_lifo",
};

} // namespace

// Both CRCs run bit by bit: they only ever see short names.
std::uint32_t crc24(std::string_view bytes) {
    // Bits shifted past bit 23 stay in the register during the loop. They can't reach the lower 24
    // bits, and the final mask drops them.
    std::uint32_t crc = 0xB704CE;
    for (char c : bytes) {
        crc ^= std::uint32_t(static_cast<unsigned char>(c)) << 16;
        for (int i = 0; i < 8; ++i) {
            crc <<= 1;
            if (crc & 0x1000000) crc ^= 0x864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

// Works from the top bit down and doesn't invert the result, so it differs from zlib's CRC-32. An
// empty name gives 0xFFFFFFFF.
std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (char c : bytes) {
        crc ^= std::uint32_t(static_cast<unsigned char>(c)) << 24;
        for (int i = 0; i < 8; ++i) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// crc24 leaves the top byte zero, so the OR marks it without losing any hash bits.
std::uint32_t instanceOfName(std::string_view name) { return crc24(ts2::lowercase(name)) | 0x7F000000; }

std::pair<std::uint32_t, std::uint32_t> instancePairOfName(std::string_view name) {
    const std::string lowered = ts2::lowercase(name);
    std::uint32_t instance = crc24(lowered);
    bool bare = false;
    for (std::string_view listed : kBareInstanceNames)
        if (lowered == listed) {
            bare = true;
            break;
        }
    // A CRC of 0x123456 becomes 0xFF123456, while a listed name keeps 0x00123456.
    if (!bare) instance |= 0xFF000000;
    return {instance, crc32(lowered)};
}

} // namespace ts2::dbpf
