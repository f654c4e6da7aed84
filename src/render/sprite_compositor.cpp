/*
 * Blends textured rectangles into a pixel buffer on the CPU. eachCoveredPixel does the geometry
 * and the sampling for every entry point and hands each covered pixel to a callback, which does
 * the blending. composeSprites blends straight into 8-bit pixels, while composeSpritesOnBlack
 * gathers the result in floats and converts it once at the end. Sprites are laid in list order, so
 * later ones end up on top.
 */
#include "render/sprite_compositor.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ts2::render {

namespace {

// Visits every pixel each sprite covers, sprites in order, with the picture pixel it samples
// there: blend(x, y, rgba, sprite).
template <class Blend>
void eachCoveredPixel(int w, int h, std::span<const Sprite> sprites, std::span<const tga::Pixels> pictures,
                      Blend&& blend) {
    // A single opaque white pixel: whatever the texture coordinates, the clamps below pick it, so
    // the sprite shows its plain colour.
    static const tga::Pixels white{1, 1, {255, 255, 255, 255}};
    for (const Sprite& s : sprites) {
        const tga::Pixels& p = s.picture >= 0 && static_cast<std::size_t>(s.picture) < pictures.size()
                                   ? pictures[static_cast<std::size_t>(s.picture)]
                                   : white;
        // A picture with fewer bytes than its size calls for is skipped, so the sampling below
        // can't read past its end.
        if (p.width <= 0 || p.height <= 0 || p.rgba.size() < static_cast<std::size_t>(p.width) * p.height * 4) continue;
        // Written as negated comparisons so that a NaN edge is rejected along with empty and
        // reversed rectangles.
        if (!(s.x1 > s.x0) || !(s.y1 > s.y0)) continue;
        // Floor and ceil give a range that may be a pixel too wide; the centre tests below decide.
        // With x0 = 1.6 and x1 = 3.5 the range is 1 to 3, but only pixel 2, centred at 2.5, is
        // covered.
        const int px0 = std::max(0, static_cast<int>(std::floor(s.x0))),
                  px1 = std::min(w, static_cast<int>(std::ceil(s.x1)));
        const int py0 = std::max(0, static_cast<int>(std::floor(s.y0))),
                  py1 = std::min(h, static_cast<int>(std::ceil(s.y1)));
        for (int y = py0; y < py1; ++y) {
            const float cy = static_cast<float>(y) + 0.5f;
            // The lower edge counts as inside and the upper one as outside, so two sprites that
            // share an edge never both cover the same pixel.
            if (cy < s.y0 || cy >= s.y1) continue;
            // Interpolates between the sprite's two texture coordinates; t1 below t0 flips the
            // picture.
            const float v = s.t0 + (cy - s.y0) / (s.y1 - s.y0) * (s.t1 - s.t0);
            // Coordinates outside 0 to 1 repeat the edge pixel instead of wrapping round. With a
            // height of 4, v = 0.625 gives row 2.
            const int iy = std::clamp(static_cast<int>(std::floor(v * static_cast<float>(p.height))), 0, p.height - 1);
            for (int x = px0; x < px1; ++x) {
                const float cx = static_cast<float>(x) + 0.5f;
                if (cx < s.x0 || cx >= s.x1) continue;
                const float u = s.s0 + (cx - s.x0) / (s.x1 - s.x0) * (s.s1 - s.s0);
                const int ix =
                    std::clamp(static_cast<int>(std::floor(u * static_cast<float>(p.width))), 0, p.width - 1);
                const std::uint8_t* src = &p.rgba[(static_cast<std::size_t>(iy) * static_cast<std::size_t>(p.width) +
                                                   static_cast<std::size_t>(ix)) *
                                                  4];
                blend(x, y, src, s);
            }
        }
    }
}

} // namespace

void composeSprites(std::span<std::uint8_t> pixels, int width, int height, int channels,
                    std::span<const Sprite> sprites, std::span<const tga::Pixels> pictures) {
    // An unusable size, fewer than three channels or a short buffer leaves the pixels untouched.
    if (width <= 0 || height <= 0 || channels < 3 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * channels)
        return;
    const auto stride = static_cast<std::size_t>(channels);
    eachCoveredPixel(width, height, sprites, pictures, [&](int x, int y, const std::uint8_t* src, const Sprite& s) {
        const float a = static_cast<float>(src[3]) / 255.0f * s.color[3];
        std::uint8_t* dst =
            &pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) *
                    stride];
        for (int c = 0; c < 3; ++c) {
            // A source of 200 with a tint of 1 and a = 0.5 over 100 gives 150.
            const float value = static_cast<float>(src[c]) * s.color[static_cast<std::size_t>(c)] * a +
                                static_cast<float>(dst[c]) * (1.0f - a);
            // The clamp matters when a tint above 1 pushes the value past 255.
            dst[c] = static_cast<std::uint8_t>(std::clamp(std::lround(value), 0l, 255l));
        }
    });
}

void composeSprites(scene::Image& picture, std::span<const Sprite> sprites, std::span<const tga::Pixels> pictures) {
    if (!picture.hasPixels()) return;
    composeSprites(picture.pixels, static_cast<int>(picture.width), static_cast<int>(picture.height), 4, sprites,
                   pictures);
}

std::vector<std::uint8_t> composeSpritesOnBlack(int width, int height, std::span<const Sprite> sprites,
                                                std::span<const tga::Pixels> pictures) {
    if (width <= 0 || height <= 0) return {};
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Holds colours on a 0 to 1 scale, three floats a pixel, so rounding errors don't build up
    // where many sprites overlap.
    std::vector<float> canvas(count * 3, 0.0f);
    eachCoveredPixel(width, height, sprites, pictures, [&](int x, int y, const std::uint8_t* src, const Sprite& s) {
        const float a = static_cast<float>(src[3]) / 255.0f * s.color[3];
        float* dst =
            &canvas[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3];
        for (int c = 0; c < 3; ++c)
            dst[c] =
                static_cast<float>(src[c]) / 255.0f * s.color[static_cast<std::size_t>(c)] * a + dst[c] * (1.0f - a);
    });
    // Filling with 255 sets the alpha; the loop below overwrites just the three colour channels.
    std::vector<std::uint8_t> out(count * 4, 255);
    // Rounds to the nearest step: 0.5 becomes 127.5 and is stored as 128.
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            out[i * 4 + c] = static_cast<std::uint8_t>(std::clamp(std::lround(canvas[i * 3 + c] * 255.0f), 0l, 255l));
    return out;
}

} // namespace ts2::render
