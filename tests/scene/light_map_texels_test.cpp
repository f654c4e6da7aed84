// Light-map texels: a level's light grid turned into 8 × 8 texels a tile (flat lone tiles, tiles
// without floors, diagonal halves, neighbours' light at the ring), the rooms' and the outdoor
// colours added with saturation, the outdoor sun's alpha, the encodings, and the wall blocks'
// fast path, resampling, fall-off rows and sizes that stay black.

#include "scene/light_map_texels.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::scene;
using namespace ts2::scene::lightmaptexels;

// A grid of w × h tiles, every tile floored, every cell's slot 0 used with light `l`, closed to
// its neighbours.
LightGrid gridOf(int w, int h, float l, bool outside = false) {
    LightGrid g;
    g.width = w;
    g.height = h;
    g.cells.resize(std::size_t(4 * w * h));
    g.tiles.resize(std::size_t(w * h));
    for (auto& t : g.tiles) t.hasFloor = 1;
    for (auto& c : g.cells) {
        c.slots[0].used = 1;
        c.slots[0].light = {l, l, l};
        c.slots[0].open = 0;
        c.slots[0].outside = outside ? 1 : 0;
        c.slots[0].room = outside ? 0 : 1;
        c.slots[1].open = 0;
    }
    return g;
}

std::uint32_t texel(const TexelGrid& t, int x, int y) { return t.texels[std::size_t(y * t.width + x)]; }

TEST(LightMapTexels, LoneTilesAreFlatAndNeighboursBlendAtTheRing) {
    EXPECT_TRUE(tileTexels(LightGrid{}, 0xFF808080u).texels.empty());
    LightGrid g = gridOf(2, 1, 0.5f);
    g.tiles[1].hasFloor = 0;
    const TexelGrid t = tileTexels(g, 0xFF010203u);
    ASSERT_EQ(t.width, 16);
    ASSERT_EQ(t.height, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(texel(t, x, y), 0xFF808080u) << x << ", " << y;
    EXPECT_EQ(texel(t, 12, 4), 0xFF010203u); // no floor: the default

    // Opened towards a brighter tile on +x, the texels rise towards it.
    LightGrid open = gridOf(2, 1, 0.25f);
    for (int cy = 0; cy < 2; ++cy) {
        open.cells[std::size_t(cy * 4 + 1)].slots[0].open = 1u << 6;
        for (int cx = 2; cx < 4; ++cx) open.cells[std::size_t(cy * 4 + cx)].slots[0].light = {0.75f, 0.75f, 0.75f};
    }
    const TexelGrid o = tileTexels(open, 0);
    EXPECT_EQ(texel(o, 0, 4), 0xFF404040u);
    EXPECT_GT(texel(o, 7, 4) & 0xFF, texel(o, 5, 4) & 0xFF);
    EXPECT_LT(texel(o, 7, 4) & 0xFF, 0xC0u);
}

TEST(LightMapTexels, DiagonalHalvesAndTheirMasks) {
    EXPECT_TRUE(inHalfZero(1, true, 7, 0));
    EXPECT_FALSE(inHalfZero(1, false, 7, 0));
    EXPECT_TRUE(inHalfZero(2, true, 3, 2));
    EXPECT_FALSE(inHalfZero(2, true, 2, 2));
    LightGrid g = gridOf(1, 1, 0.5f);
    g.tiles[0].diagonal = 1;
    for (auto& c : g.cells) {
        c.slots[0].used = 0;
        c.slots[1].used = 1;
        c.slots[1].light = {0.5f, 0.5f, 0.5f};
        c.slots[1].room = 2;
    }
    TexelGrid t = tileTexels(g, 0xFF000000u);
    EXPECT_EQ(texel(t, 0, 0), 0xFF000000u); // half 0, absent: the default
    EXPECT_EQ(texel(t, 7, 7), 0xFF808080u);
    // The room colour of half 1 lands only outside the half-0 mask.
    addRoomTexels(t, g, [](std::int16_t room) {
        return room == 2 ? walllight::Pixel{0, 0, 0x10, 0} : walllight::Pixel{0x20, 0, 0, 0};
    });
    EXPECT_EQ(texel(t, 0, 0), 0xFF000000u);
    EXPECT_EQ(texel(t, 7, 7), 0xFF908080u);
}

TEST(LightMapTexels, RoomAndOutdoorColoursSaturateAndTheSunSetsAlpha) {
    LightGrid inside = gridOf(1, 1, 0.9f);
    TexelGrid t = tileTexels(inside, 0);
    t.texels[0] = 0x7FF0F0F0u;
    addRoomTexels(t, inside, [](std::int16_t) { return walllight::Pixel{0x20, 0x20, 0x20, 0x99}; });
    EXPECT_EQ(t.texels[0], 0x7FFFFFFFu); // capped, alpha kept
    EXPECT_EQ(t.texels[1], 0xFFFFFFFFu);

    std::vector<lotlighting::DirectionalLight> lights{{{1, 0, 0}, 1, {0, 0, 1}}};
    const LightsBlock block{&lights, {0, 0, 1}, 1};
    EXPECT_EQ(lightColour(block, {0, 0, 1}, 1), 0x800000u);
    EXPECT_EQ(lightColour(block, {0, 0, 1}, 0), 0x000080u); // the sky fills in for the sun's weight
    EXPECT_EQ(lightColour(block, {0, 0, -1}, 1), 0x000080u);

    LightGrid outdoor = gridOf(1, 1, 0, true);
    TexelGrid o = tileTexels(outdoor, 0);
    addOutdoorTexels(o, outdoor, block, {});
    EXPECT_EQ(o.texels[0], 0xFF800000u);
    int calls = 0;
    TexelGrid s = tileTexels(outdoor, 0);
    addOutdoorTexels(s, outdoor, block, [&](int, int, int c, int) {
        ++calls;
        return OutdoorTexel{{0, 0, 1}, c < 4 ? 0.0f : 1.0f, std::uint8_t(c < 4 ? 0 : 255)};
    });
    EXPECT_EQ(calls, 64);
    EXPECT_EQ(s.texels[0], 0x00000080u);
    EXPECT_EQ(s.texels[7], 0xFF800000u);
    // An indoor tile gets no outdoor light; a tile without a floor neither.
    TexelGrid in = tileTexels(inside, 0);
    addOutdoorTexels(in, inside, block, {});
    EXPECT_EQ(in.texels[0], 0xFFE6E6E6u);
}

TEST(LightMapTexels, Encodings) {
    EXPECT_EQ(texelByte(0.5f), 128);
    EXPECT_EQ(texelByte(NAN), 255);
    EXPECT_EQ(texelByte(-NAN), 0);
    EXPECT_EQ(texelByte(-1), 0);
    EXPECT_EQ(halfStrength(2.0, 1.0), 255);
    EXPECT_EQ(halfStrength(1.0, 1.0), 128);
    EXPECT_EQ(halfStrength(1.0, 0.5), 64);
    EXPECT_EQ(halfStrength(-1, 1), 0);
    EXPECT_EQ(roomLightColour({1, 0.5f, 4}, 1), 0x8040FFu);
    EXPECT_EQ(addColour(0x80F0F0F0u, 0x00202020u), 0x80FFFFFFu);
}

TEST(LightMapTexels, WallBlocksBySize) {
    std::array<walllight::Pixel, 32> samples{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 8; ++r)
            samples[std::size_t(c * 8 + r)] = {std::uint8_t(100 + 10 * r), 100, std::uint8_t(60 + 40 * c), 255};
    const std::array<float, 3> base{0.25f, 0.25f, 0.25f}; // 64 in bytes
    const auto fast = wallBlock(samples, 4, 8, base, 0.5f, 3.0f);
    ASSERT_EQ(fast.size(), 32u);
    // Row 0 is the bottom: sample row 7. Half the difference from the base.
    EXPECT_EQ(fast[0], 0xFF001235u);         // red (60 - 64) / 2 → 0, green (100 - 64) / 2, blue (170 - 64) / 2
    EXPECT_EQ(fast[4 * 7 + 3], 0xFF3A1212u); // the top row, the last column: sample row 0, column 3
    const auto resampled = wallBlock(samples, 3, 6, base, 1.0f, 0.0f);
    ASSERT_EQ(resampled.size(), 18u);
    for (const auto t : resampled) EXPECT_EQ(t >> 24, 0xFFu);
    const auto black = wallBlock(samples, 5, 7, base, 1.0f, 0.0f);
    ASSERT_EQ(black.size(), 35u);
    for (const auto t : black) EXPECT_EQ(t, 0u);
    EXPECT_TRUE(wallBlock(samples, 1, 8, base, 1, 0).empty());
    EXPECT_TRUE(wallBlock(samples, 4, 257, base, 1, 0).empty());
    // 2 × 8: six resampled rows, then rows falling by 1 / (1 + 0.4 × fall-off).
    const auto tall = wallBlock(samples, 2, 8, {0, 0, 0}, 1.0f, 2.5f);
    ASSERT_EQ(tall.size(), 16u);
    const auto green = [&](int row) { return int((tall[std::size_t(row * 2)] >> 8) & 0xFF); };
    EXPECT_EQ(green(6), green(5) / 2);
    EXPECT_EQ(green(7), green(6) / 2);
}

} // namespace
