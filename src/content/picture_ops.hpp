#pragma once
// Operations on decoded pictures that the interface builds its own pictures with: resizing,
// trimming, blurred shadows, badges, text textures, masks and palettes, each with exact integer
// or float arithmetic so that results match byte for byte. Every operation returns a new
// picture, except greyscale and unpremultiply, which change the picture they are handed.

#include "formats/tga.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace ts2::tga {

inline constexpr std::uint32_t kFilteredResizeLimit = 1024;
inline constexpr std::uint32_t kBoxResizeLimit = 16384;
inline constexpr std::uint32_t kCanvasLimit = 16384;
inline constexpr std::uint32_t kBlurLimit = 1024;

// Both sides non-zero and exactly width * height * 4 bytes.
bool isValid(const Pixels& p);
// All bytes 0 (transparent black).
Pixels blankPicture(std::uint32_t width, std::uint32_t height);

// The integer weights (units of 1/16384) of one output position of a cubic resize.
struct FilterTaps {
    int first = 0; // source index of the first weight
    std::vector<std::int32_t> weights;
};
std::vector<FilterTaps> filterWeights(std::uint32_t sourceLength, std::uint32_t newLength);

// Cubic (a = -0.5) resize; sides up to 1024. Empty when refused.
Pixels resizeFiltered(const Pixels& p, std::uint32_t width, std::uint32_t height);
// Area-averaging resize weighted by alpha; new sides 1..16384. Empty when refused.
Pixels resizeBox(const Pixels& p, std::uint32_t width, std::uint32_t height);
// A black picture whose alpha is the source's alpha blurred (at most 210). Empty when refused.
Pixels softBlur(const Pixels& p);
// A blank canvas with the picture copied in at (x, y), clipped. Empty for a side above 16384.
Pixels placeOnCanvas(const Pixels& p, std::uint32_t width, std::uint32_t height, int x, int y);
// The middle 180/256 of a square picture of side 2..1024; other pictures copied (empty when wider
// than 1024).
Pixels cropToMiddle(const Pixels& p);
// A side x side picture (the base when it fits, else blank) with the badge in its corner.
Pixels squarePicture(const Pixels& base, const Pixels& badge, std::uint32_t side);
// A 256 x 256 white picture with the text's alpha, the text centred on its line height.
Pixels headlineTexture(const Pixels& text, int lineHeight);

// Per pixel; a first picture that is not valid, or a mask or palette that is not valid or not of
// the needed size, gives a copy of the first picture.
Pixels multiplyAlpha(const Pixels& p, const Pixels& mask);
Pixels multiplyByMaskAlpha(const Pixels& p, const Pixels& mask);
Pixels recolour(const Pixels& p, std::array<std::uint8_t, 3> colour);
Pixels greyscale(Pixels p);
Pixels unpremultiply(Pixels p);
Pixels paintWithRow(const Pixels& shape, const Pixels& palette, int row);
Pixels paintWithColumn(const Pixels& shape, const Pixels& palette, int column);
// Red, green and blue at (x, y); zeros outside or for a picture that is not valid.
std::array<std::uint8_t, 3> pixelColour(const Pixels& p, std::uint32_t x, std::uint32_t y);

// Which of count palette strips shows the value.
int stripIndex(int value, int low, int high, int count);
int steppedStripIndex(int value, int low, int high, int steps, int count);
// 100 gives 0, -100 gives count - 1.
int reversedStripIndex(int value, int count);

} // namespace ts2::tga
