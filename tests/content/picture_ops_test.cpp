/*
 * Checks the picture operations on tiny RGBA pictures whose results can be worked out by hand:
 * resizing, blurring, placing, composing, recolouring and picking strip frames. The pictures come
 * from three sources: exact bytes, a blank picture with a few bytes set, or a gradient whose red
 * and green name the source pixel. A refused input shows up as a picture with an empty buffer
 * rather than as an exception, so the tests look at validity or size before they read single
 * pixels. Rounding is part of what is expected, and a changed rounding step shows up as a value
 * off by one.
 */
#include "content/picture_ops.hpp"

#include <gtest/gtest.h>

namespace {

using namespace ts2::tga;

// The buffer is taken as it is, without comparing its length to w * h * 4. That lets a test build
// a picture that is too short on purpose.
Pixels picture(int w, int h, std::vector<std::uint8_t> rgba) {
    Pixels p;
    p.width = w;
    p.height = h;
    p.rgba = std::move(rgba);
    return p;
}

// Each pixel different: red = x, green = y, blue = x + y, alpha 255.
Pixels gradient(int w, int h) {
    // The byte casts wrap, so in a 256 by 256 gradient the blue value repeats, while red and green
    // still name one pixel exactly.
    Pixels p = blankPicture(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 4;
            p.rgba[i] = static_cast<std::uint8_t>(x);
            p.rgba[i + 1] = static_cast<std::uint8_t>(y);
            p.rgba[i + 2] = static_cast<std::uint8_t>(x + y);
            p.rgba[i + 3] = 255;
        }
    return p;
}

// There is no bounds check. A refused operation returns an empty buffer, so assert the result's
// validity or size before reading from it.
std::array<std::uint8_t, 4> px(const Pixels& p, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * p.width + x) * 4;
    return {p.rgba[i], p.rgba[i + 1], p.rgba[i + 2], p.rgba[i + 3]};
}

TEST(PictureResize, BoxAveragesByAlpha) {
    const Pixels two = picture(2, 1, {255, 0, 0, 255, 0, 255, 0, 0});
    const Pixels one = resizeBox(two, 1, 1);
    ASSERT_TRUE(isValid(one));
    // The transparent green pixel has no weight in the colour, so red stays at 255 instead of
    // dropping to 128. Alpha is a plain mean: 255 / 2 = 127.5, rounded to 128.
    EXPECT_EQ(px(one, 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 128}));
    // With a total alpha of zero there is nothing to divide by, and the colour 9 is dropped for
    // zeros.
    EXPECT_EQ(px(resizeBox(picture(1, 1, {9, 9, 9, 0}), 2, 2), 1, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    const Pixels g = gradient(5, 3);
    EXPECT_EQ(resizeBox(g, 5, 3).rgba, g.rgba);
    // 3 -> 2: each output takes one and a half source pixels.
    const Pixels row = picture(3, 1, {0, 0, 0, 255, 90, 0, 0, 255, 200, 0, 0, 255});
    // The first output covers pixel 0 and half of pixel 1: (0 + 90 / 2) / 1.5 = 30. The second
    // covers the other half and pixel 2: (45 + 200) / 1.5 = 163.3.
    EXPECT_EQ(px(resizeBox(row, 2, 1), 0, 0)[0], 30);
    EXPECT_EQ(px(resizeBox(row, 2, 1), 1, 0)[0], 163);
    for (auto [w, h] : {std::pair{0u, 1u}, {1u, 0u}, {16385u, 1u}, {1u, 16385u}})
        EXPECT_TRUE(resizeBox(g, w, h).rgba.empty());
    // Three bytes can't hold 2 by 2 pixels, so the source is refused before it is read.
    EXPECT_TRUE(resizeBox(picture(2, 2, {1, 2, 3}), 1, 1).rgba.empty());
}

TEST(PictureResize, FilteredKeepsSizeAndRefusesLarge) {
    // At equal sizes the filter has to be an exact copy: the whole weight, 16384, sits on one tap.
    // Taps start at source 2 and the weight is the second one, so output 3 reads source 3.
    const auto taps = filterWeights(7, 7);
    ASSERT_EQ(taps.size(), 7u);
    EXPECT_EQ(taps[3].weights, (std::vector<std::int32_t>{0, 16384, 0, 0}));
    EXPECT_EQ(taps[3].first, 2);
    const Pixels g = gradient(7, 5);
    EXPECT_EQ(resizeFiltered(g, 7, 5).rgba, g.rgba);
    // The filtered resize has a tighter limit than the box one: 1025 is refused both as a target
    // and as a source size.
    EXPECT_TRUE(resizeFiltered(g, 1025, 5).rgba.empty());
    EXPECT_TRUE(resizeFiltered(g, 0, 5).rgba.empty());
    EXPECT_TRUE(resizeFiltered(gradient(1025, 1), 4, 1).rgba.empty());

    // Halving a flat picture keeps it flat; a downscale spreads over eight taps.
    Pixels flat = blankPicture(8, 8);
    std::fill(flat.rgba.begin(), flat.rgba.end(), std::uint8_t{77});
    const Pixels half = resizeFiltered(flat, 4, 4);
    ASSERT_TRUE(isValid(half));
    // The weights of each output must add up to the whole, or the 77 would drift in colour and
    // alpha alike.
    for (std::uint8_t b : half.rgba) EXPECT_EQ(b, 77);
    // Halving doubles the filter's reach, from four taps to eight.
    EXPECT_EQ(filterWeights(8, 4)[0].weights.size(), 8u);
    // Upscaling a step overshoots and is clamped into bytes.
    const Pixels step = picture(2, 1, {0, 0, 0, 255, 255, 255, 255, 255});
    const Pixels up = resizeFiltered(step, 8, 1);
    ASSERT_TRUE(isValid(up));
    // Without the clamp, a value just below 0 would wrap to a bright byte here, and one above 255
    // to a dark byte at the other end.
    EXPECT_EQ(px(up, 0, 0)[0], 0);
    EXPECT_EQ(px(up, 7, 0)[0], 255);
}

TEST(PictureBlur, RadiusAndStrength) {
    Pixels opaque = blankPicture(56, 4);
    for (std::size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
    const Pixels s = softBlur(opaque);
    ASSERT_TRUE(isValid(s));
    // The blur lowers full alpha to 210. Three passes of radius 1 reach three rows, past the
    // bottom edge from row 2, so an even 210 also shows that the edge doesn't mix in emptiness.
    EXPECT_EQ(px(s, 10, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 210}));

    // A single opaque pixel in a 56-wide row (radius 1): three passes of a 3-box in each direction.
    Pixels dot = blankPicture(56, 1);
    dot.rgba[20 * 4 + 3] = 255;
    const Pixels d = softBlur(dot);
    // Along x: 1/27 * (1, 3, 6, 7, 6, 3, 1) of 255; the single row blurs into itself along y.
    EXPECT_EQ(px(d, 20, 0)[3], 54);
    // Three pixels away is the furthest the passes reach: 255 / 27 = 9.4, times 210 / 255 gives
    // 7.8. The centre is 255 * 7 / 27 = 66.1, which becomes 54.
    EXPECT_EQ(px(d, 23, 0)[3], 8);
    EXPECT_EQ(px(d, 24, 0)[3], 0);
    EXPECT_TRUE(softBlur(blankPicture(1025, 1)).rgba.empty());
    EXPECT_TRUE(isValid(softBlur(blankPicture(1024, 1))));
}

TEST(PictureCanvas, PlaceAndCrop) {
    const Pixels g = gradient(4, 2);
    // A shift of -3 brings source column 3 to column 0, and the uncovered columns stay
    // transparent.
    const Pixels left = placeOnCanvas(g, 4, 2, -3, 0);
    EXPECT_EQ(px(left, 0, 0), px(g, 3, 0));
    EXPECT_EQ(px(left, 1, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    const Pixels off = placeOnCanvas(g, 4, 2, 9, 0);
    // A picture wholly off the canvas, or an empty one, still gives a blank canvas of the asked
    // size. Only a refused size gives an empty buffer.
    EXPECT_EQ(off.rgba, blankPicture(4, 2).rgba);
    EXPECT_TRUE(placeOnCanvas(g, 16385, 1, 0, 0).rgba.empty());
    EXPECT_EQ(placeOnCanvas(Pixels{}, 2, 2, 0, 0).rgba, blankPicture(2, 2).rgba);

    const Pixels big = gradient(256, 256);
    const Pixels mid = cropToMiddle(big);
    // The margin is (256 - 180) / 2 = 38 on each side, so the last kept pixel is 38 + 179 = 217.
    EXPECT_EQ(mid.width, 180);
    EXPECT_EQ(mid.height, 180);
    EXPECT_EQ(px(mid, 0, 0), px(big, 38, 38));
    EXPECT_EQ(px(mid, 179, 179), px(big, 217, 217));
    // A single pixel and a picture that isn't square come back unchanged.
    EXPECT_EQ(cropToMiddle(gradient(1, 1)).rgba, gradient(1, 1).rgba);
    EXPECT_EQ(cropToMiddle(gradient(256, 200)).rgba, gradient(256, 200).rgba);
    EXPECT_TRUE(cropToMiddle(gradient(1025, 1)).rgba.empty());
}

TEST(PictureCompose, BadgeAndHeadline) {
    Pixels badge = blankPicture(2, 2);
    for (std::size_t i = 0; i < badge.rgba.size(); i += 4) badge.rgba[i] = 200, badge.rgba[i + 3] = 255;
    const Pixels sq = squarePicture(gradient(64, 64), badge, 128);
    ASSERT_EQ(sq.width, 128);
    // The badge's side is 0.61 * 128 = 78.08, rounded to 78, and it sits in the lower right corner
    // from 128 - 78 = 50. The 64 by 64 base leaves this pixel empty although it is opaque.
    EXPECT_EQ(px(sq, 49, 49), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(px(sq, 50, 50), (std::array<std::uint8_t, 4>{200, 0, 0, 255}));
    EXPECT_EQ(px(sq, 127, 127), (std::array<std::uint8_t, 4>{200, 0, 0, 255}));

    // A half-transparent badge over an opaque base blends.
    Pixels half = blankPicture(1, 1);
    half.rgba = {255, 255, 255, 128};
    Pixels base = blankPicture(2, 2);
    for (std::size_t i = 0; i < base.rgba.size(); i += 4) base.rgba[i + 2] = 100, base.rgba[i + 3] = 255;
    const Pixels blended = squarePicture(base, half, 2);
    // m = lroundf(1.22) = 1: only the last pixel.
    EXPECT_EQ(px(blended, 1, 1), (std::array<std::uint8_t, 4>{128, 128, 178, 255}));
    EXPECT_EQ(px(blended, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 100, 255}));
    EXPECT_TRUE(squarePicture(Pixels{}, badge, 16385).rgba.empty());

    Pixels text = blankPicture(10, 4);
    for (std::size_t i = 3; i < text.rgba.size(); i += 4) text.rgba[i] = 99;
    const Pixels t = headlineTexture(text, 20);
    ASSERT_EQ(t.width, 256);
    // The line is centred by its height: (256 - 20) / 2 = 118. Colour is white even where alpha is
    // 0; only alpha carries the text.
    EXPECT_EQ(px(t, 0, 118), (std::array<std::uint8_t, 4>{255, 255, 255, 99}));
    EXPECT_EQ(px(t, 0, 117), (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
    EXPECT_EQ(px(t, 10, 118), (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
    // Wider than 256: scaled by 256 / 512.
    Pixels wide = blankPicture(512, 8);
    for (std::size_t i = 3; i < wide.rgba.size(); i += 4) wide.rgba[i] = 255;
    const Pixels w = headlineTexture(wide, 40);
    EXPECT_EQ(px(w, 255, 118)[3], 255); // line height 20 -> y = 118, 4 rows high
    EXPECT_EQ(px(w, 255, 122)[3], 0);
    EXPECT_EQ(px(headlineTexture(Pixels{}, 10), 5, 5), (std::array<std::uint8_t, 4>{255, 255, 255, 0}));
}

TEST(PicturePixels, PerPixelOperations) {
    const Pixels p = picture(1, 1, {100, 50, 0, 128});
    const Pixels mask = picture(1, 1, {0, 0, 0, 128});
    // 100 * 255 / 128 = 199.2 and 50 * 255 / 128 = 99.6, rounded to nearest. Alpha 0 can't be
    // divided by, so that pixel keeps its colour.
    EXPECT_EQ(unpremultiply(p).rgba, (std::vector<std::uint8_t>{199, 100, 0, 128}));
    EXPECT_EQ(unpremultiply(picture(1, 1, {5, 5, 5, 0})).rgba, (std::vector<std::uint8_t>{5, 5, 5, 0}));
    // Alpha becomes 128 * 128 / 255 = 64.25. The second call scales the colour by the same factor,
    // 100 to 50.2 and 50 to 25.1.
    EXPECT_EQ(multiplyAlpha(p, mask).rgba, (std::vector<std::uint8_t>{100, 50, 0, 64}));
    EXPECT_EQ(multiplyByMaskAlpha(p, mask).rgba, (std::vector<std::uint8_t>{50, 25, 0, 64}));
    EXPECT_EQ(multiplyAlpha(p, gradient(2, 1)).rgba, p.rgba); // sizes differ: a copy
    EXPECT_EQ(recolour(p, {1, 2, 3}).rgba, (std::vector<std::uint8_t>{1, 2, 3, 128}));
    EXPECT_EQ(greyscale(picture(1, 1, {255, 255, 255, 7})).rgba, (std::vector<std::uint8_t>{255, 255, 255, 7}));
    // A plain mean would be 20; 18 shows that blue counts for less than red.
    EXPECT_EQ(greyscale(picture(1, 1, {10, 20, 30, 7})).rgba, (std::vector<std::uint8_t>{18, 18, 18, 7}));

    const Pixels palette = gradient(3, 2);
    const Pixels shape = picture(4, 1, {9, 9, 9, 255, 9, 9, 9, 0, 9, 9, 9, 51, 9, 9, 9, 255});
    const Pixels row = paintWithRow(shape, palette, 5);
    // Row 5 lands on the palette's last row, 1, and column -4 further down on column 0. Colour
    // comes from the palette, alpha from the shape.
    EXPECT_EQ(px(row, 0, 0), (std::array<std::uint8_t, 4>{0, 1, 1, 255}));
    EXPECT_EQ(px(row, 3, 0), (std::array<std::uint8_t, 4>{2, 1, 3, 0 + 255}));
    EXPECT_EQ(px(row, 1, 0)[3], 0);
    const Pixels col = paintWithColumn(shape, palette, -4);
    EXPECT_EQ(px(col, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
    EXPECT_EQ(px(col, 2, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 51}));
    EXPECT_EQ(px(col, 1, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixelColour(palette, 2, 1), (std::array<std::uint8_t, 3>{2, 1, 3}));
    EXPECT_EQ(pixelColour(palette, 3, 0), (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(PictureStrips, Indices) {
    // The top of the range would compute to 10, one past the last of ten frames, so it is held at
    // 9.
    EXPECT_EQ(stripIndex(100, -100, 100, 10), 9);
    EXPECT_EQ(stripIndex(-100, -100, 100, 10), 0);
    EXPECT_EQ(stripIndex(0, -100, 100, 10), 5);
    // An empty range or a strip without frames gives 0 instead of a division by zero.
    EXPECT_EQ(stripIndex(5, 10, 10, 10), 0);
    EXPECT_EQ(stripIndex(5, 0, 10, 0), 0);
    // 999 of 1000 falls in step 9 of 10, and 9 * 20 / 10 = 18. With no steps the value is used
    // directly and held at the last frame, 19.
    EXPECT_EQ(steppedStripIndex(999, 0, 1000, 10, 20), 18);
    EXPECT_EQ(steppedStripIndex(1000, 0, 1000, 0, 20), 19);
    EXPECT_EQ(reversedStripIndex(100, 10), 0);
    EXPECT_EQ(reversedStripIndex(-100, 10), 9);
    // The value itself is reversed, (100 - 0) * 10 / 200 = 5; mirroring the plain index would give
    // 9 - 5 = 4.
    EXPECT_EQ(reversedStripIndex(0, 10), 5);
    EXPECT_EQ(reversedStripIndex(0, 0), 0);
    // This range spans 2^32 - 1, which overflows 32-bit arithmetic.
    EXPECT_EQ(stripIndex(INT32_MAX, INT32_MIN, INT32_MAX, 4), 3);
}

} // namespace
