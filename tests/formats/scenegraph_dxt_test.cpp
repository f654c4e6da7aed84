#include "formats/scenegraph_dxt.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>

namespace {

namespace sg = ts2::scenegraph;

std::vector<std::byte> bytesOf(std::initializer_list<int> v) {
    std::vector<std::byte> out;
    for (int x : v) out.push_back(std::byte(x));
    return out;
}

std::vector<float> solid(std::uint32_t w, std::uint32_t h, sg::FloatPixel p) {
    std::vector<float> out;
    for (std::uint64_t i = 0; i < std::uint64_t(w) * h; ++i) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(DxtCodec, ConvertibleFormats) {
    for (std::uint32_t f : {1u, 2u, 3u, 4u, 5u, 8u, 9u}) EXPECT_TRUE(sg::canConvertFormat(f)) << f;
    for (std::uint32_t f : {0u, 6u, 7u, 10u}) EXPECT_FALSE(sg::canConvertFormat(f)) << f;
}

TEST(DxtCodec, RefusalsGiveEmpty) {
    EXPECT_TRUE(sg::decodeDxt(std::vector<std::byte>(64), 4, 4, 6).empty());
    EXPECT_TRUE(sg::decodeDxt(std::vector<std::byte>(64), 0, 4, 4).empty());
    EXPECT_TRUE(sg::decodeDxt(std::vector<std::byte>(7), 4, 4, 4).empty());
    EXPECT_TRUE(sg::decodeDxt(std::vector<std::byte>(15), 2, 2, 1).empty());
    EXPECT_TRUE(sg::decodeDxt(std::vector<std::byte>(16), 16385, 1, 3).empty());
    EXPECT_TRUE(sg::encodeDxt(solid(2, 2, {1, 1, 1, 1}), 2, 2, 7).empty());
    EXPECT_TRUE(sg::encodeDxt(solid(2, 2, {1, 1, 1, 1}), 2, 0, 4).empty());
    EXPECT_TRUE(sg::encodeDxt(std::vector<float>(15), 2, 2, 4).empty());
    // Sizes whose byte counts would wrap 32 bits are refused, not wrapped.
    EXPECT_TRUE(sg::encodeDxt(std::vector<float>(16), 65536, 65536, 1).empty());
    EXPECT_TRUE(sg::decodeDxt(std::vector<std::byte>(16), 65536, 65536, 8).empty());
}

TEST(DxtCodec, RawFormats) {
    auto f = sg::decodeDxt(bytesOf({0x80}), 1, 1, 3);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[3], 128 * 0.003921569f);
    EXPECT_EQ(sg::encodeDxt(std::vector<float>{0, 0, 0, 0.5f}, 1, 1, 3), bytesOf({128}));

    f = sg::decodeDxt(bytesOf({10, 20, 30, 40}), 1, 1, 1);
    EXPECT_EQ(f, (std::vector<float>{30 * 0.003921569f, 20 * 0.003921569f, 10 * 0.003921569f, 40 * 0.003921569f}));
    EXPECT_EQ(sg::encodeDxt(f, 1, 1, 1), bytesOf({10, 20, 30, 40}));
    f = sg::decodeDxt(bytesOf({10, 20, 30}), 1, 1, 9);
    EXPECT_EQ(f[3], 1.0f);
    EXPECT_EQ(sg::encodeDxt(f, 1, 1, 2), bytesOf({10, 20, 30}));
    // Out-of-range channels clamp.
    EXPECT_EQ(sg::floatsToRaw(std::vector<float>{-1, 2, NAN, 0.5f}, 1, 1, 1), bytesOf({0, 255, 0, 128}));
}

TEST(DxtCodec, RawEncodingRoundsTowardZero) {
    // 0x3F010101 x 255 + 0.5 is 129 to the nearest float but below it toward zero.
    const float v = std::bit_cast<float>(0x3F010101u);
    std::fesetround(FE_UPWARD);
    EXPECT_EQ(sg::floatsToRaw(std::vector<float>{0, 0, 0, v}, 1, 1, 3), bytesOf({128}));
    EXPECT_EQ(std::fegetround(), FE_UPWARD);
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(sg::encodeDxt(std::vector<float>{0, 0, 0, v}, 1, 1, 3), bytesOf({128}));
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(DxtCodec, BlockExamples) {
    // All 16 pixels below half alpha: the transparent DXT1 block.
    EXPECT_EQ(sg::encodeDxt(solid(4, 4, {0.3f, 0.6f, 0.9f, 0.2f}), 4, 4, 4),
              bytesOf({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    // Opaque DXT5 alpha: FF FF and all indices 0.
    auto dxt5 = sg::encodeDxt(solid(4, 4, {0.5f, 0.5f, 0.5f, 1.0f}), 4, 4, 8);
    ASSERT_EQ(dxt5.size(), 16u);
    EXPECT_EQ(std::vector<std::byte>(dxt5.begin(), dxt5.begin() + 8), bytesOf({0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
    // One colour: c0 = c1 with all indices 0.
    auto one = sg::encodeDxt(solid(4, 4, {1.0f, 0.0f, 0.0f, 1.0f}), 4, 4, 4);
    EXPECT_EQ(one, bytesOf({0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}));
    EXPECT_EQ(sg::encode565(1, 0, 0), 0xF800);
    EXPECT_EQ(sg::encode565(2, -1, 0.5f), 0xF810);
}

TEST(DxtCodec, SmallLevelsRepeatPixels) {
    // A 1 x 1 DXT1 level decodes one block and keeps its first pixel.
    auto px = sg::decodeDxt(bytesOf({0x00, 0xF8, 0x1F, 0x00, 0x01, 0, 0, 0}), 1, 1, 4);
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px[0], 0.0f);
    EXPECT_EQ(px[2], 31 * 0.032258064f);
    // Encoding a 1 x 1 picture repeats that pixel over the block.
    auto enc = sg::encodeDxt(std::vector<float>{0, 1, 0, 1}, 1, 1, 4);
    EXPECT_EQ(enc, bytesOf({0xE0, 0x07, 0xE0, 0x07, 0, 0, 0, 0}));
    // A 3-wide picture takes columns 0, 1, 2, 1: the repeated column matches column 1.
    std::vector<float> three;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 3; ++x) {
            const float c = x == 0 ? 0.0f : 1.0f;
            three.insert(three.end(), {c, c, c, 1.0f});
        }
    enc = sg::encodeDxt(three, 3, 4, 4);
    ASSERT_EQ(enc.size(), 8u);
    const std::uint32_t indices = std::uint32_t(enc[4]) | std::uint32_t(enc[5]) << 8;
    EXPECT_EQ((indices >> 6) & 3, (indices >> 2) & 3);
    EXPECT_NE(indices & 3, (indices >> 2) & 3);
}

TEST(DxtCodec, ColorPartDecoding) {
    // c0 < c1 in DXT5: four colours, colour 3 two thirds of the way.
    auto block = bytesOf({0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x1F, 0x00, 0xE4, 0, 0, 0});
    sg::FloatBlock out;
    sg::decodeDxtBlock(block, 8, out);
    EXPECT_EQ(out[3][2], 0.0f + (31 * 0.032258064f - 0.0f) * (2.0f / 3.0f));
    EXPECT_EQ(out[3][3], 0.0f); // from the alpha part
    // The same colours in DXT1: a midpoint and transparent black.
    sg::decodeDxtBlock(std::span<const std::byte>(block).subspan(8), 4, out);
    EXPECT_EQ(out[2][2], (31 * 0.032258064f) * 0.5f);
    EXPECT_EQ(out[3], (sg::FloatPixel{0, 0, 0, 0}));
    // DXT3 alpha: the 4-bit value / 15.
    auto dxt3 = bytesOf({0x0F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    sg::decodeDxtBlock(dxt3, 5, out);
    EXPECT_EQ(out[0][3], 15 * 0.06666667f);
    EXPECT_EQ(out[1][3], 0.0f);
}

// Encoding and decoding again stays close to the picture: the fits converge.
TEST(DxtCodec, GradientsSurviveTheRoundTrip) {
    std::vector<float> pic;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const float t = float(x + y) / 14.0f;
            pic.insert(pic.end(), {t, 0.5f * t + 0.2f, 1.0f - t, t});
        }
    std::vector<float> opaque = pic;
    for (std::size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 1.0f;
    for (std::uint32_t format : {4u, 5u, 8u}) {
        const auto& in = format == 4 ? opaque : pic;
        auto enc = sg::encodeDxt(in, 8, 8, format);
        ASSERT_EQ(enc.size(), format == 4 ? 32u : 64u);
        auto dec = sg::decodeDxt(enc, 8, 8, format);
        ASSERT_EQ(dec.size(), in.size());
        for (std::size_t i = 0; i < in.size(); ++i) {
            EXPECT_NEAR(dec[i], in[i], 0.12f) << format << " at " << i;
        }
    }
    // DXT1 with some transparent pixels keeps them transparent.
    std::vector<float> cut = solid(4, 4, {0.2f, 0.4f, 0.6f, 1.0f});
    cut[3] = 0.0f;
    auto dec = sg::decodeDxt(sg::encodeDxt(cut, 4, 4, 4), 4, 4, 4);
    EXPECT_EQ(dec[3], 0.0f);
    EXPECT_EQ(dec[7], 1.0f);
    EXPECT_NEAR(dec[5], 0.4f, 0.05f);
}

TEST(DxtCodec, AlphaFitSixStepsKeepsExtremes) {
    std::vector<float> pic = solid(4, 4, {0, 0, 0, 0.5f});
    pic[3] = 0.0f;
    pic[7] = 1.0f;
    auto enc = sg::encodeDxt(pic, 4, 4, 8);
    auto dec = sg::decodeDxt(enc, 4, 4, 8);
    EXPECT_EQ(dec[3], 0.0f);
    EXPECT_EQ(dec[7], 1.0f);
    EXPECT_NEAR(dec[11], 0.5f, 0.01f);
}

} // namespace
