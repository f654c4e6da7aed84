#pragma once
// Small pictures for the thumbnail store tests, as uncompressed TGA files.

#include "content/content_test_support.hpp"
#include "formats/tga.hpp"
#include "support/byte_builder.hpp"
#include "support/package_builder.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ts2::test {

// A w x h 32-bit TGA, rows from the top, every pixel the given RGBA unless `pixels` lists them.
inline std::string tgaText(int w, int h, std::array<std::uint8_t, 4> rgba,
                           const std::vector<std::array<std::uint8_t, 4>>& pixels = {}) {
    ByteBuilder b;
    b.u8(0).u8(0).u8(2).zeros(5).u16(0).u16(0).u16(static_cast<std::uint16_t>(w)).u16(static_cast<std::uint16_t>(h));
    b.u8(32).u8(0x28);
    for (int i = 0; i < w * h; ++i) {
        const auto& p = pixels.empty() ? rgba : pixels[static_cast<std::size_t>(i)];
        b.u8(p[2]).u8(p[1]).u8(p[0]).u8(p[3]);
    }
    return textOf(b.bytes);
}

// A package with a 7.2 index (keys with high instances), as the game's thumbnail packages have.
inline std::filesystem::path writeWidePackage(const std::filesystem::path& path,
                                              const std::vector<std::pair<dbpf::ResourceKey, std::string>>& resources) {
    std::vector<RawResource> raw;
    for (const auto& [key, text] : resources) raw.push_back({key, bytesOf(text)});
    std::filesystem::create_directories(path.parent_path());
    writeFile(path, buildPackage(raw));
    return path;
}

inline tga::Pixels solidPicture(int w, int h, std::array<std::uint8_t, 4> rgba) {
    tga::Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (std::size_t i = 0; i < p.rgba.size(); ++i) p.rgba[i] = rgba[i % 4];
    return p;
}

} // namespace ts2::test
