// The software sprite compositor: which pixels a sprite covers, what it samples there, and the two
// ways of rounding the blend (per sprite over 8-bit pixels, once at the end over black).

#include "render/sprite_compositor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using ts2::render::Sprite;

Sprite spriteAt(float x0, float y0, float x1, float y1, std::int32_t picture = -1,
                std::array<float, 4> color = {1, 1, 1, 1}) {
    Sprite s;
    s.x0 = x0;
    s.y0 = y0;
    s.x1 = x1;
    s.y1 = y1;
    s.picture = picture;
    s.color = color;
    return s;
}

TEST(SpriteCompositor, CoversPixelCentresAndSamplesTheNearestPixel) {
    // Red then green, opaque; the sprite spans the centres of columns 0..2 of row 0.
    const std::vector<ts2::tga::Pixels> pictures{{2, 1, {255, 0, 0, 255, 0, 255, 0, 255}}};
    std::vector<std::uint8_t> rgb(4 * 2 * 3, 9);
    const std::vector<Sprite> sprites{spriteAt(0.5f, 0.0f, 3.5f, 1.0f, 0)};
    ts2::render::composeSprites(rgb, 4, 2, 3, sprites, pictures);
    const std::vector<std::uint8_t> expected{255, 0, 0, 255, 0, 0, 0, 255, 0, 9, 9, 9, // row 0
                                             9,   9, 9, 9,   9, 9, 9, 9,   9, 9, 9, 9};
    EXPECT_EQ(rgb, expected);

    // Off the picture, empty, not a number, or with a picture short of its pixels: nothing drawn.
    const std::vector<ts2::tga::Pixels> shortPicture{{2, 2, {1, 2, 3, 4}}};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Sprite> nothing{spriteAt(-3, -3, -1, -1), spriteAt(5, 0, 9, 2), spriteAt(1, 1, 1, 2),
                                      spriteAt(nan, 0, 2, 2), spriteAt(0, 0, 4, 2, 0)};
    ts2::render::composeSprites(rgb, 4, 2, 3, nothing, shortPicture);
    EXPECT_EQ(rgb, expected);
}

TEST(SpriteCompositor, BlendsByAlphaAndTintRoundingEachSpriteOrOnlyAtTheEnd) {
    // A sprite without a picture samples opaque white; the tint and its alpha weigh it.
    ts2::scene::Image picture;
    picture.width = picture.height = 1;
    picture.pixels = {100, 100, 100, 7};
    const std::vector<Sprite> tinted{spriteAt(0, 0, 1, 1, -1, {1.0f, 0.5f, 0.0f, 0.5f})};
    ts2::render::composeSprites(picture, tinted, {});
    EXPECT_EQ(picture.pixels, (std::vector<std::uint8_t>{178, 114, 50, 7})); // 177.5, 113.75, 50; alpha kept

    // Two half-transparent white sprites over black: 127.5 rounds to 128, then 191.5 to 192 over
    // 8-bit pixels; kept unrounded, the same make 0.75 of white, 191.
    const std::vector<Sprite> halves(2, spriteAt(0, 0, 1, 1, -1, {1, 1, 1, 0.5f}));
    std::vector<std::uint8_t> rgba{0, 0, 0, 0};
    ts2::render::composeSprites(rgba, 1, 1, 4, halves, {});
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{192, 192, 192, 0}));
    EXPECT_EQ(ts2::render::composeSpritesOnBlack(1, 1, halves, {}), (std::vector<std::uint8_t>{191, 191, 191, 255}));
}

// An opaque sprite without a picture lays exactly its colour, every 8-bit value of it: pictures
// drawn as filled rectangles (the route picture's) keep their colours.
TEST(SpriteCompositor, AnOpaqueSpriteWithoutAPictureLaysItsColourExactly) {
    for (int value = 0; value < 256; ++value) {
        const auto v = static_cast<std::uint8_t>(value);
        std::vector<std::uint8_t> rgb{33, 66, 99};
        const float c = static_cast<float>(value) / 255.0f;
        const std::vector<Sprite> sprites{spriteAt(0, 0, 1, 1, -1, {c, c, c, 1.0f})};
        ts2::render::composeSprites(rgb, 1, 1, 3, sprites, {});
        EXPECT_EQ(rgb, (std::vector<std::uint8_t>{v, v, v})) << value;
    }
}

} // namespace
