/*
 * Builds scenegraph image resources byte by byte and checks what the readers, the size calculation
 * and the pixel decoders make of them. imageHead supplies the shared head, and the tests append
 * whatever per-texture data the chosen version calls for before handing the bytes to
 * sg::readImageData. The size and decoding tests skip the resource layer and pass bare bytes or
 * dimensions instead. Failures are compared by message through errorOf, so both the wording and
 * the order in which conditions are checked are pinned here.
 */
#include "formats/scenegraph_texture.hpp"

#include "formats/scenegraph_fixtures.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using namespace ts2::test::sg;
namespace sg = ts2::scenegraph;

// The result stops where the per-texture data begins, so the caller appends levels and trailing
// words in the layout of the version it passed. The level and texture counts are written as given,
// which lets a test make them disagree with the data that follows.
ByteBuilder imageHead(std::uint32_t version, std::uint32_t w, std::uint32_t h, std::uint32_t format,
                      std::uint32_t levels, std::uint32_t textures) {
    ByteBuilder b;
    header(b, {0x1C4A276C});
    block(b, "cImageData", version);
    block(b, "cSGResource", 2).str7("floor_txtr");
    b.u32(w).u32(h).u32(format).u32(levels).u32(0).u32(textures).u32(0);
    // The second string exists from version 7 on; writing it for version 5 or 6 would shift
    // everything after it.
    if (version >= 7) b.str7("name");
    return b;
}

std::vector<std::byte> bytesOf(std::initializer_list<int> v) {
    std::vector<std::byte> out;
    for (int x : v) out.push_back(std::byte(x));
    return out;
}

TEST(ScenegraphTexture, VersionNineLevelsInFileOrder) {
    auto b = imageHead(9, 4, 4, 1, 3, 1);
    // The leading 3 counts this texture's levels. Each level opens with a kind byte: 0 is followed
    // by a length and that many bytes, 1 by the name of a level held elsewhere, which is why the
    // third level has no bytes.
    b.u32(3).u8(0).u32(4).raw("abcd").u8(0).u32(1).raw("e").u8(1).str7("floor_lifo");
    b.u32(0).u32(0x1234);
    auto img = sg::readImageData(b.span());
    EXPECT_EQ(img.name, "floor_txtr");
    EXPECT_EQ(img.width, 4u);
    EXPECT_EQ(img.format, 1u);
    ASSERT_EQ(img.levels.size(), 3u);
    EXPECT_EQ(img.levels[0].bytes.size(), 4u);
    EXPECT_EQ(img.levels[1].bytes.size(), 1u);
    EXPECT_TRUE(img.levels[2].bytes.empty());
    EXPECT_EQ(img.levels[2].lifoName, "floor_lifo");
    EXPECT_EQ(img.trailingValue, 0x1234u);
    EXPECT_EQ(img.textures.size(), 1u);

    auto bad = imageHead(9, 4, 4, 1, 1, 1);
    bad.u32(1).u8(2);
    EXPECT_EQ(errorOf([&] { sg::readImageData(bad.span()); }), "scenegraph: unknown mip level kind 2");
}

TEST(ScenegraphTexture, InlineLevelsSmallestFirst) {
    auto b = imageHead(8, 8, 4, 1, 4, 2);
    for (int t = 0; t < 2; ++t) {
        b.u32(0);
        // At four bytes a pixel, 8 x 4 takes 128 bytes, 4 x 2 takes 32, 2 x 1 takes 8 and 1 x 1
        // takes 4. The data is all zeros, so the checks below tell levels apart by size alone.
        for (int size : {128, 32, 8, 4}) b.zeros(std::size_t(size));
        b.u32(0).u32(t == 0 ? 7 : 8);
    }
    auto img = sg::readImageData(b.span());
    ASSERT_EQ(img.levels.size(), 4u);
    EXPECT_EQ(img.levels[0].bytes.size(), 4u);
    EXPECT_EQ(img.levels[1].bytes.size(), 8u);
    EXPECT_EQ(img.levels[2].bytes.size(), 32u);
    EXPECT_EQ(img.levels[3].bytes.size(), 128u);
    EXPECT_EQ(img.textures.size(), 2u);
    // The two textures end in 7 and 8, and the image reports the value of the first.
    EXPECT_EQ(img.trailingValue, 7u);

    // Sides that are not powers of two give no inline levels; the value after is still read.
    auto odd = imageHead(5, 6, 4, 1, 3, 1);
    odd.u32(0);
    img = sg::readImageData(odd.span());
    EXPECT_TRUE(img.levels.empty());
    EXPECT_EQ(img.textures.size(), 1u);
    EXPECT_FALSE(img.trailingValue);

    // DXT levels count whole blocks; a cut level fails.
    auto dxt = imageHead(6, 8, 8, 4, 9, 1);
    // Format 4 takes 8 bytes per 4 x 4 block. An 8 x 8 level is four blocks, while 4 x 4, 2 x 2
    // and 1 x 1 need one whole block each. The head asks for 9 levels, but the chain ends at 1 x 1
    // and gives 4.
    dxt.u32(0).zeros(32 + 8 + 8 + 8).u32(0);
    img = sg::readImageData(dxt.span());
    ASSERT_EQ(img.levels.size(), 4u);
    EXPECT_EQ(img.levels[3].bytes.size(), 32u);
    auto cut = imageHead(6, 8, 8, 4, 9, 1);
    // Forty bytes fall short of the 56 that the four levels need.
    cut.u32(0).zeros(40);
    EXPECT_EQ(errorOf([&] { sg::readImageData(cut.span()); }), "BinaryReader: unexpected end of data");
}

TEST(ScenegraphTexture, RefusedImages) {
    EXPECT_EQ(errorOf([&] { sg::readImageData(imageHead(10, 4, 4, 1, 1, 0).span()); }),
              "scenegraph: image version 10 not supported");
    auto big = imageHead(8, 16385, 4, 1, 1, 1);
    big.u32(0);
    EXPECT_EQ(errorOf([&] { sg::readImageData(big.span()); }), "scenegraph: texture size 16385 x 4 too large");
    // Below the side limit but past 0x4000000 pixels.
    auto many = imageHead(8, 16384, 8192, 1, 1, 1);
    many.u32(0);
    // The product is 0x8000000, twice the pixel limit, although neither side is refused on its
    // own.
    EXPECT_EQ(errorOf([&] { sg::readImageData(many.span()); }), "scenegraph: texture size 16384 x 8192 too large");
    auto format = imageHead(8, 4, 4, 10, 1, 1);
    format.u32(0);
    EXPECT_EQ(errorOf([&] { sg::readImageData(format.span()); }), "scenegraph: texture format 10 not supported");
    // A texture count past the bytes left.
    EXPECT_EQ(errorOf([&] { sg::readImageData(imageHead(9, 4, 4, 1, 1, 50).span()); }), "BinaryReader: bad count 50");
}

TEST(ScenegraphTexture, LevelInfo) {
    ByteBuilder b;
    header(b, {0xED534136});
    block(b, "cLevelInfo", 4);
    block(b, "cSGResource", 2).str7("x_lifo");
    b.u32(2).u32(1).u32(0).u32(8).zeros(8);
    auto info = sg::readLevelInfo(b.span());
    EXPECT_EQ(info.width, 2u);
    EXPECT_EQ(info.height, 1u);
    EXPECT_EQ(info.bytes.size(), 8u);
    // One byte less leaves 7 for a stored count of 8, and the count itself is refused.
    b.bytes.resize(b.size() - 1);
    EXPECT_EQ(errorOf([&] { sg::readLevelInfo(b.span()); }), "BinaryReader: bad count 8");
}

// Raw formats 1, 2 and 6 multiply the pixel count by 4, 3 and 1 bytes. Block formats round each
// side up to whole 4 x 4 blocks of 8 or 16 bytes, so 5 x 5 in format 5 is 2 x 2 blocks, 64 bytes.
// Even 0 x 0 in format 8 counts as one block.
TEST(ScenegraphTexture, DataSizes) {
    EXPECT_EQ(sg::textureDataSize(8, 4, 1), 128u);
    EXPECT_EQ(sg::textureDataSize(8, 4, 2), 96u);
    EXPECT_EQ(sg::textureDataSize(8, 4, 6), 32u);
    EXPECT_EQ(sg::textureDataSize(2, 2, 4), 8u);
    EXPECT_EQ(sg::textureDataSize(0, 0, 8), 16u);
    EXPECT_EQ(sg::textureDataSize(5, 5, 5), 64u);
    // No wrap past 32 bits.
    EXPECT_EQ(sg::textureDataSize(0xFFFFFFFF, 0xFFFFFFFF, 1), 4 * 0xFFFFFFFE00000001ull);
    EXPECT_EQ(errorOf([] { sg::textureDataSize(4, 4, 7); }), "scenegraph: texture format 7 not supported");
}

TEST(ScenegraphTexture, DecodeRawFormats) {
    // Colour bytes are stored blue first and come out red first, with alpha last.
    EXPECT_EQ(sg::decodeTexture(bytesOf({1, 2, 3, 4}), 1, 1, 1), bytesOf({3, 2, 1, 4}));
    EXPECT_EQ(sg::decodeTexture(bytesOf({1, 2, 3}), 1, 1, 2), bytesOf({3, 2, 1, 255}));
    EXPECT_EQ(sg::decodeTexture(bytesOf({0x80}), 1, 1, 3), bytesOf({0, 0, 0, 128}));
    // One grey byte is spread over the three colours. The 9 after it is ignored, so data longer
    // than the image needs is accepted.
    EXPECT_EQ(sg::decodeTexture(bytesOf({0x80, 9}), 1, 1, 6), bytesOf({128, 128, 128, 255}));
}

TEST(ScenegraphTexture, DecodeRefusals) {
    EXPECT_EQ(errorOf([] { sg::decodeTexture(std::vector<std::byte>(7), 2, 2, 4); }),
              "scenegraph: texture data too short");
    EXPECT_EQ(sg::decodeTexture(std::vector<std::byte>(8), 2, 2, 4).size(), 16u);
    EXPECT_EQ(errorOf([] { sg::decodeTexture(std::vector<std::byte>(15), 1, 1, 8); }),
              "scenegraph: texture data too short");
    EXPECT_EQ(sg::decodeTexture(std::vector<std::byte>(16), 1, 1, 8).size(), 4u);
    // Empty data still gives the size message, so the size check has to run before the length
    // check. 8193 x 8193 is 67,125,249 pixels, just past the limit of 67,108,864.
    EXPECT_EQ(errorOf([] { sg::decodeTexture({}, 16385, 1, 1); }), "scenegraph: texture size 16385 x 1 too large");
    EXPECT_EQ(errorOf([] { sg::decodeTexture({}, 8193, 8193, 4); }), "scenegraph: texture size 8193 x 8193 too large");
    for (std::uint32_t f : {0u, 7u, 9u})
        EXPECT_EQ(errorOf([f] { sg::decodeTexture(std::vector<std::byte>(64), 1, 1, f); }),
                  fmt::format("scenegraph: texture format {} not supported", f));
}

TEST(ScenegraphTexture, DecodeDxtBlocks) {
    // c0 = c1 = 0xFFFF with every index 3: transparent black in DXT1.
    auto dxt1 = bytesOf({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    auto px = sg::decodeTexture(dxt1, 4, 4, 4);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(px[4 * i + 3], std::byte{0});
    EXPECT_EQ(px[0], std::byte{0});

    // The same colour part in DXT5: white, with the alpha part's alpha.
    auto dxt5 = bytesOf({0, 255, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Pixel 0 alpha index 6, pixel 1 alpha index 7: bits 0-2 = 6, bits 3-5 = 7.
    dxt5[2] = std::byte{6 | (7 << 3)};
    // Because a0 = 0 is not above a1 = 255, index 6 means alpha 0 and index 7 means alpha 255
    // instead of two more steps of a ramp.
    px = sg::decodeTexture(dxt5, 4, 4, 8);
    EXPECT_EQ(px[0], std::byte{255});
    EXPECT_EQ(px[3], std::byte{0});
    EXPECT_EQ(px[7], std::byte{255});
    EXPECT_EQ(px[11], std::byte{0}); // index 0: a0

    // Eight-value alpha ramp when a1 < a0.
    auto ramp = dxt5;
    ramp[0] = std::byte{210};
    ramp[1] = std::byte{0};
    ramp[2] = std::byte{2}; // pixel 0 index 2: (6 * 210) / 7
    px = sg::decodeTexture(ramp, 4, 4, 8);
    EXPECT_EQ(px[3], std::byte{180});

    // DXT3 alpha: 4-bit values times 17, low half first.
    auto dxt3 = bytesOf({0x2F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    px = sg::decodeTexture(dxt3, 4, 4, 5);
    // 0x2F splits into 15 for pixel 0 and 2 for pixel 1: 15 * 17 = 255 and 2 * 17 = 34.
    EXPECT_EQ(px[3], std::byte{255});
    EXPECT_EQ(px[7], std::byte{34});

    // A 1 x 1 level writes only its first pixel.
    EXPECT_EQ(sg::decodeTexture(dxt1, 1, 1, 4).size(), 4u);
    // A 5 x 5 level takes four blocks and clips the edges.
    std::vector<std::byte> four(32);
    // Blocks are 8 bytes each and run left to right, so byte 8 starts the block that begins at x =
    // 4. Its index bits stay zero and pick c0.
    four[8 + 0] = std::byte{0xFF};
    four[8 + 1] = std::byte{0xFF}; // second block c0 white
    px = sg::decodeTexture(four, 5, 5, 4);
    EXPECT_EQ(px.size(), 100u);
    EXPECT_EQ(px[4 * 4], std::byte{255}); // pixel (4, 0) is from block 1
    EXPECT_EQ(px[4 * 3], std::byte{0});
}

TEST(ScenegraphTexture, DxtColorPalette) {
    // c0 = red (0xF800) > c1 = blue (0x001F): four colours.
    auto part = bytesOf({0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0});
    // Passing true applies the DXT1 rule, where the order of c0 and c1 picks the palette. Index 2
    // is (2 * c0 + c1) / 3, so red gives 2 * 255 / 3 = 170 and blue 255 / 3 = 85.
    auto c = sg::decodeDxtColors(std::span<const std::byte, 8>(part.data(), 8), true);
    EXPECT_EQ(c[0], (sg::DxtColor{255, 0, 0, 255}));
    EXPECT_EQ(c[1], (sg::DxtColor{0, 0, 255, 255}));
    EXPECT_EQ(c[2], (sg::DxtColor{170, 0, 85, 255}));
    EXPECT_EQ(c[3], (sg::DxtColor{85, 0, 170, 255}));
    // c0 < c1 in DXT1: a midpoint and transparent black.
    auto swapped = bytesOf({0x1F, 0x00, 0x00, 0xF8, 0, 0, 0, 0});
    c = sg::decodeDxtColors(std::span<const std::byte, 8>(swapped.data(), 8), true);
    // The midpoint truncates: 255 / 2 gives 127.
    EXPECT_EQ(c[2], (sg::DxtColor{127, 0, 127, 255}));
    EXPECT_EQ(c[3], (sg::DxtColor{0, 0, 0, 0}));
    // The same in DXT5: two thirds of the way.
    c = sg::decodeDxtColors(std::span<const std::byte, 8>(swapped.data(), 8), false);
    EXPECT_EQ(c[3], (sg::DxtColor{170, 0, 85, 255}));
}

} // namespace
