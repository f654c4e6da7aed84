/*
 * Exercises small, independent helpers for pictures and text: reading a water curve, tinting sky
 * faces, making normals from heights, blending, choosing and resampling texture sizes, and parsing
 * numbers. Besides plain results, the tests pin what happens to input a helper can't use: it
 * returns an empty result or false, or leaves the picture as it was. Callers therefore have to
 * check for these outcomes.
 */
#include "scene/assets.hpp"
#include "scene/picture_blend.hpp"
#include "scene/sky_tints.hpp"
#include "scene/water_look.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ts2::scene;

namespace {
// Pixels take four bytes each, so the caller must pass w x h x 4 of them; the length is not
// checked here.
Image picture(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> pixels) {
    Image i;
    i.width = w;
    i.height = h;
    i.pixels = std::move(pixels);
    return i;
}
} // namespace

TEST(WaterLook, Table) {
    using Points = std::vector<std::pair<float, float>>;
    struct Case {
        const char* text;
        std::optional<Points> want;
    };
    const std::string sixtyFour = [] {
        std::string s = "AlphaVsDepthCurve =";
        for (int i = 0; i < 64; ++i) s += " " + std::to_string(i) + " 1";
        return s;
    }();
    // The key must match exactly, case included, and the first line with it wins. Numbers may be
    // split by spaces or commas, but must form whole pairs whose first values never fall: 0 then 0
    // is accepted, 1 then 0 is not. One bad number, such as 1.5f, rejects the whole curve.
    const Case cases[] = {
        {"x=1\nAlphaVsDepthCurve = 0 255, 2 128, 4 0\n", Points{{0, 255}, {2, 128}, {4, 0}}},
        {"AlphaVsDepthCurve=0,255", Points{{0, 255}}},
        {"  AlphaVsDepthCurve\t= 0 255 \t\r\nAlphaVsDepthCurve = 1 1", Points{{0, 255}}},
        {"AlphaVsDepthCurveX = 0 255", std::nullopt},
        {"alphavsdepthcurve = 0 255", std::nullopt},
        {"AlphaVsDepthCurve = 0 1.5f", std::nullopt},
        {"AlphaVsDepthCurve = 0 1 2", std::nullopt},
        {"AlphaVsDepthCurve = 0 10 0 20", Points{{0, 10}, {0, 20}}},
        {"AlphaVsDepthCurve = 1 10 0 20", std::nullopt},
        {"AlphaVsDepthCurve = ", std::nullopt},
        {"AlphaVsDepthCurve x= 1 1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(readWaterLook(c.text), c.want) << c.text;
    EXPECT_EQ(readWaterLook(sixtyFour)->size(), 64u);
    // 70 follows 63, so the order is still valid and the pair is refused only for being the 65th.
    EXPECT_FALSE(readWaterLook(sixtyFour + " 70 1"));
}

TEST(SkyTints, ListedEntriesAndNames) {
    std::vector<Image> faces(1);
    faces[0].width = 4;
    faces[0].height = 1;
    // The alphas 7, 9, 1 and 3 differ so that the check below shows each one surviving the tint.
    faces[0].pixels = {0, 0, 0, 7, 255, 255, 255, 9, 0, 0, 255, 1, 139, 139, 139, 3};
    auto copy = faces;
    // The trailing space makes this an unlisted name, so the faces must stay untouched.
    EXPECT_FALSE(tintSkyCube("skymap-generic-night-envcube ", copy));
    EXPECT_EQ(copy[0].pixels, faces[0].pixels);
    ASSERT_TRUE(tintSkyCube("skymap-generic-night-envcube", faces));
    EXPECT_EQ(faces[0].pixels, (std::vector<std::uint8_t>{4, 5, 30, 7, 22, 26, 47, 9, 8, 11, 37, 1, 22, 26, 47, 3}));
    const auto* day = skyTintTable("skymap-generic-day-highres-envcube");
    const auto* hood = skyTintTable("neighborhood-sky2-envcube");
    ASSERT_TRUE(day && hood);
    const auto at = [](const SkyTintTable& t, int r, int g, int b) {
        // The table is a 12 x 12 x 12 grid of three-byte colours with red varying fastest: (0, 0,
        // 11) starts at (11 x 12 x 12) x 3 = 4752.
        const auto o = static_cast<std::size_t>(((b * 12 + g) * 12 + r) * 3);
        return std::array<int, 3>{t[o], t[o + 1], t[o + 2]};
    };
    EXPECT_EQ(at(*day, 0, 0, 11), (std::array<int, 3>{70, 136, 214}));
    EXPECT_EQ(at(*day, 6, 6, 6), (std::array<int, 3>{170, 193, 207}));
    EXPECT_EQ(at(*hood, 11, 11, 11), (std::array<int, 3>{246, 250, 250}));
    EXPECT_EQ(at(*hood, 0, 0, 0), (std::array<int, 3>{105, 120, 120}));
    // Smooth: neighbouring grid points differ little.
    for (int r = 0; r + 1 < 12; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_LE(std::abs(at(*day, r + 1, 3, 4)[c] - at(*day, r, 3, 4)[c]), 40);
}

TEST(BumpNormals, FlatSizesAndScales) {
    // Equal heights have no slope, so each normal points straight out: 0 is stored as 128 and 1 as
    // 255.
    const std::vector<std::uint8_t> flat(9, 77);
    const auto n = bumpNormals(flat, 3, 3, 5.0f);
    ASSERT_EQ(n.size(), 36u);
    for (std::size_t i = 0; i < n.size(); i += 4)
        EXPECT_EQ((std::array<int, 4>{n[i], n[i + 1], n[i + 2], n[i + 3]}), (std::array<int, 4>{128, 128, 255, 255}));
    EXPECT_EQ(bumpNormals(std::vector<std::uint8_t>{3}, 1, 1, 1.0f).size(), 4u);
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::nanf("")})
        EXPECT_TRUE(bumpNormals(flat, 3, 3, bad).empty());
    EXPECT_TRUE(bumpNormals(flat, 2, 3, 1.0f).empty());
    // A slope leans the normal away from the rise.
    std::vector<std::uint8_t> ramp(16);
    // Each row is 0, 40, 80, 0. Pixel 1 lies between 0 and 80, so its normal must tilt in x and
    // its first byte leave 128.
    for (std::size_t i = 0; i < 16; ++i) ramp[i] = static_cast<std::uint8_t>(40 * (i % 4 == 3 ? 0 : i % 4));
    const auto r = bumpNormals(ramp, 4, 4, 2.0f);
    EXPECT_NE(r[4 * 1], 128);
}

TEST(PictureBlend, Table) {
    struct Case {
        std::array<std::uint8_t, 4> base, layer;
        std::array<std::uint8_t, 4> over;
    };
    // The layer's alpha weighs the mix and the base keeps its own: 255 under black at alpha 128
    // gives 255 x 127 / 255 = 127, with alpha still 9.
    const Case cases[] = {
        {{10, 20, 30, 40}, {200, 100, 50, 255}, {200, 100, 50, 40}},
        {{10, 20, 30, 40}, {200, 100, 50, 0}, {10, 20, 30, 40}},
        {{255, 255, 255, 9}, {0, 0, 0, 128}, {127, 127, 127, 9}},
    };
    for (const auto& c : cases) {
        Image base = picture(1, 1, {c.base.begin(), c.base.end()});
        const Image layer = picture(1, 1, {c.layer.begin(), c.layer.end()});
        blendOver(base, layer);
        EXPECT_EQ(base.pixels, std::vector<std::uint8_t>(c.over.begin(), c.over.end()));
    }
    ts2::tga::Pixels p{1, 1, {50, 50, 50, 200}}, zero{1, 1, {0, 0, 0, 0}}, full{1, 1, {0, 255, 0, 0}};
    blendThroughMask(p, zero, full, 255);
    EXPECT_EQ(p.rgba, (std::vector<std::uint8_t>{50, 50, 50, 200}));
    ts2::tga::Pixels opaque{1, 1, {1, 1, 1, 255}}, clear{1, 1, {1, 1, 1, 0}};
    eraseAlpha(p, opaque, nullptr, 255);
    EXPECT_EQ(p.rgba[3], 0);
    // The erase above took alpha to 0, so it is restored to show that a clear eraser removes
    // nothing.
    p.rgba[3] = 200;
    eraseAlpha(p, clear, nullptr, 255);
    EXPECT_EQ(p.rgba[3], 200);
    // Opaque black would show if it were blended; as the sizes differ, p must stay as it is.
    ts2::tga::Pixels wide{2, 1, {0, 0, 0, 255, 0, 0, 0, 255}};
    blendOver(p, wide);
    EXPECT_EQ(p.rgba, (std::vector<std::uint8_t>{50, 50, 50, 200}));
}

TEST(AssetTextures, ChooseLevel) {
    using Sizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const Sizes squares{{256, 256}, {128, 128}, {64, 64}, {32, 32}};
    // The results fit whole division: 64 goes into 256, 128 and 64, and the smallest of these is
    // taken, while 48 goes into none. The shape need not match, as 2 x 1 is served by 128 x 32.
    // Nothing is enlarged to reach 512.
    EXPECT_EQ(chooseLevel(squares, 64, 64), 2u);
    EXPECT_EQ(chooseLevel(squares, 48, 48), std::nullopt);
    EXPECT_EQ(chooseLevel(Sizes{{128, 32}}, 2, 1), 0u);
    EXPECT_EQ(chooseLevel(Sizes{{128, 32}}, 3, 1), std::nullopt);
    EXPECT_EQ(chooseLevel(squares, 512, 512), std::nullopt);
    EXPECT_EQ(chooseLevel(Sizes{}, 1, 1), std::nullopt);
}

TEST(AssetTextures, ResampleWeightsAndPixels) {
    const auto w = resampleWeights(4, 2);
    ASSERT_EQ(w.size(), 4u);
    // Indexed by source pixel, each entry lists target pixels and weights. The weights reaching
    // one target add up to 1: 0.5 + 0.4375 + 0.0625 for target 0.
    const std::vector<std::vector<std::pair<std::uint32_t, float>>> want{
        {{0, 0.5f}}, {{0, 0.4375f}, {1, 0.0625f}}, {{0, 0.0625f}, {1, 0.4375f}}, {{1, 0.5f}}};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(w[i].size(), want[i].size()) << i;
        for (std::size_t k = 0; k < want[i].size(); ++k) {
            EXPECT_EQ(w[i][k].first, want[i][k].first);
            EXPECT_NEAR(w[i][k].second, want[i][k].second, 1e-6f);
        }
    }
    const auto two = resampleWeights(2, 1);
    EXPECT_NEAR(two[0][0].second, 0.5f, 1e-6f);
    EXPECT_NEAR(two[1][0].second, 0.5f, 1e-6f);
    std::vector<float> row;
    for (float v : {0.f, 0.f, 1.f, 1.f}) row.insert(row.end(), {v, v, v, v});
    const auto scaled = resamplePixels(row, 4, 1, 2, 1);
    ASSERT_EQ(scaled.size(), 8u);
    // Only source pixel 2 brings light to target 0, with weight 0.0625; target 1 gets 0.4375 + 0.5
    // = 0.9375.
    EXPECT_NEAR(scaled[0], 0.0625f, 1e-6f);
    EXPECT_NEAR(scaled[4], 0.9375f, 1e-6f);
    EXPECT_TRUE(resamplePixels(row, 4, 1, 8, 1).empty());
    const Image small = picture(2, 2, std::vector<std::uint8_t>(16, 9));
    // Enlarging is refused here too, but the picture comes back at its old size instead of empty.
    EXPECT_EQ(resizeImage(small, 4, 4).width, 2u);
}

TEST(Assets, ParseU32) {
    struct Case {
        const char* text;
        int base;
        std::optional<std::uint32_t> want;
    };
    // Reading skips a leading space and a 0x prefix in base 16, and stops at the first character
    // that is no digit, so 12ab gives 12 in base 10. No digits at all, or a value past 32 bits
    // such as hex 100000000, gives nothing.
    const Case cases[] = {{"1c0532fa", 16, 0x1C0532FA},   {" 0x10", 16, 16},      {"12ab", 10, 12},
                          {"zz", 16, std::nullopt},       {"", 10, std::nullopt}, {"100000000", 16, std::nullopt},
                          {"4294967295", 10, 0xFFFFFFFFu}};
    for (const auto& c : cases) EXPECT_EQ(parseU32(c.text, c.base), c.want) << c.text;
    EXPECT_TRUE(equalsIgnoringCase("Cushion", "CUSHION"));
}
