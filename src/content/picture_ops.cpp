/*
 * Builds new RGBA pictures from old ones on plain byte buffers: two resizers, a shadow blur,
 * canvas placement, badge blending, masks, palette painting, and the arithmetic that picks a
 * palette strip for a value. Rows follow one another without padding, four bytes a pixel with
 * alpha last, and sizes are checked up front because the pixel loops index without bounds checks.
 * The larger operations lean on the smaller: squarePicture shrinks its badge with resizeBox, while
 * cropToMiddle and headlineTexture place their result with placeOnCanvas. Nothing is kept between
 * calls.
 */
#include "content/picture_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace ts2::tga {

namespace {

// Callers rule out negative sides first, since one would turn into a huge unsigned number here.
std::uint32_t widthOf(const Pixels& p) { return static_cast<std::uint32_t>(p.width); }
std::uint32_t heightOf(const Pixels& p) { return static_cast<std::uint32_t>(p.height); }

bool sameSize(const Pixels& a, const Pixels& b) { return a.width == b.width && a.height == b.height; }

// Byte offset of a pixel, widened before the multiplication so that large pictures don't wrap at
// 32 bits. In a picture 10 wide, (2, 1) lies at (10 + 2) * 4 = 48.
std::size_t at(const Pixels& p, std::uint32_t x, std::uint32_t y) {
    return (static_cast<std::size_t>(y) * widthOf(p) + x) * 4;
}

// Takes a distance, so x must not be negative. The weight is 1 at 0, 0.5625 at 0.5, 0 at 1,
// slightly negative up to 2 (-0.0625 at 1.5) and 0 beyond.
double cubic(double x) {
    if (x < 1) return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2) return ((2.5 - 0.5 * x) * x - 4) * x + 2;
    return 0;
}

std::uint8_t clampByte(long v) { return static_cast<std::uint8_t>(std::clamp<long>(v, 0, 255)); }

// One pass of the cubic resize along lines of `count` samples spaced `stride` bytes apart.
void filterLine(const std::uint8_t* source, std::size_t sourceStride, std::uint32_t sourceLength, std::uint8_t* target,
                std::size_t targetStride, const std::vector<FilterTaps>& taps) {
    for (std::size_t i = 0; i < taps.size(); ++i) {
        for (int channel = 0; channel < 4; ++channel) {
            std::int64_t sum = 0;
            for (std::size_t k = 0; k < taps[i].weights.size(); ++k) {
                // Taps that reach past either end of the line repeat the edge sample.
                const long index = std::clamp<long>(taps[i].first + static_cast<long>(k), 0, long(sourceLength) - 1);
                sum +=
                    std::int64_t{taps[i].weights[k]} * source[static_cast<std::size_t>(index) * sourceStride + channel];
            }
            // Adding 8192, half of 16384, rounds to nearest. The negative weights can push a sum
            // below 0 or above 255, so the clamp is needed.
            target[i * targetStride + channel] = clampByte(static_cast<long>((sum + 8192) >> 14));
        }
    }
}

// Box blur of one line of the float grid, through a scratch line.
class BoxBlurLine {
public:
    // Holds a reference, so the grid must outlive this object. The scratch line is reused from one
    // call to the next.
    BoxBlurLine(std::vector<float>& grid, int radius) : grid_(grid), radius_(radius) {}

    // Averages 2 * radius + 1 samples around each position, repeating the end samples outside the
    // line. Results wait in the scratch line, because the sliding sum still has to subtract the
    // unblurred values behind it.
    void blur(std::size_t start, std::size_t stride, int length) {
        scratch_.resize(static_cast<std::size_t>(length));
        const auto sample = [&](int position) {
            return grid_[start + static_cast<std::size_t>(std::clamp(position, 0, length - 1)) * stride];
        };
        float sum = 0;
        for (int p = -radius_; p <= radius_; ++p) sum += sample(p);
        const float width = static_cast<float>(2 * radius_ + 1);
        for (int k = 0; k < length; ++k) {
            scratch_[static_cast<std::size_t>(k)] = sum / width;
            sum += sample(k + radius_ + 1);
            sum -= sample(k - radius_);
        }
        for (int k = 0; k < length; ++k)
            grid_[start + static_cast<std::size_t>(k) * stride] = scratch_[static_cast<std::size_t>(k)];
    }

private:
    std::vector<float>& grid_;
    int radius_;
    std::vector<float> scratch_;
};

} // namespace

// The sign tests come first, so the widening casts only see positive sides.
bool isValid(const Pixels& p) {
    return p.width > 0 && p.height > 0 &&
           p.rgba.size() == static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4;
}

Pixels blankPicture(std::uint32_t width, std::uint32_t height) {
    Pixels p;
    p.width = static_cast<std::int32_t>(width);
    p.height = static_cast<std::int32_t>(height);
    p.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    return p;
}

// Each output position gets the same number of taps. When enlarging, c stays 1 and there are 4;
// when shrinking, the curve is stretched by the ratio so that all source samples count. From 8 to
// 4, c is 2 and there are 8 taps; position 0 is centred on 0.5 and its taps run from -3 to 4.
std::vector<FilterTaps> filterWeights(std::uint32_t n, std::uint32_t m) {
    const double s = double(n) / double(m);
    const double c = std::max(s, 1.0);
    long t = std::lround(4 * c);
    // The count must be even, as the taps are split evenly around the centre: a ratio of 1.25
    // gives 5, raised to 6.
    if (t % 2 != 0) ++t;
    std::vector<FilterTaps> out(m);
    std::vector<double> raw(static_cast<std::size_t>(t));
    for (std::uint32_t i = 0; i < m; ++i) {
        // Maps the middle of the output sample to source coordinates; the halves keep both
        // pictures aligned at their edges.
        const double e = (i + 0.5) * s - 0.5;
        double f = std::floor(e);
        // The fraction is snapped to sixteenths. Rounding can reach a whole 1, which then moves on
        // to the next source sample.
        double g = std::round((e - f) * 16) * 0.0625;
        if (g >= 1) {
            g -= 1;
            f += 1;
        }
        const int first = static_cast<int>(f) - static_cast<int>(t / 2) + 1;
        double total = 0;
        for (long k = 0; k < t; ++k) {
            raw[static_cast<std::size_t>(k)] = cubic(std::fabs((first + k - (f + g)) / c));
            total += raw[static_cast<std::size_t>(k)];
        }
        // Dividing by the total keeps flat areas at their brightness. Each weight is rounded
        // alone, so their sum may miss 16384 by a few units.
        out[i].first = first;
        out[i].weights.resize(static_cast<std::size_t>(t));
        for (long k = 0; k < t; ++k)
            out[i].weights[static_cast<std::size_t>(k)] =
                static_cast<std::int32_t>(std::lround(raw[static_cast<std::size_t>(k)] / total * 16384));
    }
    return out;
}

// Resizes the rows first, into a picture of the new width and old height, then the columns. The
// middle picture is already rounded and clamped to bytes, so swapping the passes would change the
// result. Channels are filtered separately, without weighting colour by alpha.
Pixels resizeFiltered(const Pixels& p, std::uint32_t width, std::uint32_t height) {
    if (p.width <= 0 || p.height <= 0 || width == 0 || height == 0) return {};
    const std::uint32_t sw = widthOf(p), sh = heightOf(p);
    if (sw > kFilteredResizeLimit || sh > kFilteredResizeLimit || width > kFilteredResizeLimit ||
        height > kFilteredResizeLimit || p.rgba.size() < std::size_t{sw} * sh * 4)
        return {};
    const auto horizontal = filterWeights(sw, width);
    const auto vertical = filterWeights(sh, height);
    Pixels middle = blankPicture(width, sh);
    for (std::uint32_t y = 0; y < sh; ++y)
        filterLine(&p.rgba[std::size_t{y} * sw * 4], 4, sw, &middle.rgba[std::size_t{y} * width * 4], 4, horizontal);
    Pixels out = blankPicture(width, height);
    for (std::uint32_t x = 0; x < width; ++x)
        filterLine(&middle.rgba[std::size_t{x} * 4], std::size_t{width} * 4, sh, &out.rgba[std::size_t{x} * 4],
                   std::size_t{width} * 4, vertical);
    return out;
}

// Each output pixel averages the source rectangle it covers, with partly covered pixels counting
// by their share. Going from 3 to 2 wide, output 0 spans 0 to 1.5 and takes pixel 0 whole and half
// of pixel 1.
Pixels resizeBox(const Pixels& p, std::uint32_t width, std::uint32_t height) {
    if (!isValid(p) || width == 0 || height == 0 || width > kBoxResizeLimit || height > kBoxResizeLimit) return {};
    const std::uint32_t sw = widthOf(p), sh = heightOf(p);
    const double sx = double(sw) / width;
    const double sy = double(sh) / height;
    Pixels out = blankPicture(width, height);
    for (std::uint32_t i = 0; i < height; ++i) {
        const double top = i * sy, bottom = (i + 1) * sy;
        for (std::uint32_t j = 0; j < width; ++j) {
            const double left = j * sx, right = (j + 1) * sx;
            double area = 0, alpha = 0, red = 0, green = 0, blue = 0;
            for (std::uint32_t l = static_cast<std::uint32_t>(top); l < sh && l < bottom; ++l) {
                const double ry = std::min(bottom, double(l) + 1) - std::max(top, double(l));
                for (std::uint32_t m = static_cast<std::uint32_t>(left); m < sw && m < right; ++m) {
                    const double rx = std::min(right, double(m) + 1) - std::max(left, double(m));
                    const double v = rx * ry;
                    const std::uint8_t* px = &p.rgba[at(p, m, l)];
                    // Colour counts in proportion to alpha, so the hidden colour of transparent
                    // pixels doesn't bleed into the edges.
                    const double av = px[3] * v;
                    area += v;
                    alpha += av;
                    red += px[0] * av;
                    green += px[1] * av;
                    blue += px[2] * av;
                }
            }
            std::uint8_t* o = &out.rgba[at(out, j, i)];
            // A fully transparent result keeps the blank picture's zero colour, which also avoids
            // dividing by zero.
            if (alpha > 0) {
                o[0] = clampByte(std::lround(red / alpha));
                o[1] = clampByte(std::lround(green / alpha));
                o[2] = clampByte(std::lround(blue / alpha));
            }
            if (area > 0) o[3] = clampByte(std::lround(alpha / area));
        }
    }
    return out;
}

Pixels softBlur(const Pixels& p) {
    if (!isValid(p) || widthOf(p) > kBlurLimit || heightOf(p) > kBlurLimit) return {};
    const int w = p.width, h = p.height;
    // The radius follows the width alone, also for the columns: 9 for a width of 256, and at least
    // 1 for narrow pictures.
    const int radius = std::max(w * 9 / 256, 1);
    std::vector<float> grid(static_cast<std::size_t>(w) * h);
    for (std::size_t i = 0; i < grid.size(); ++i) grid[i] = p.rgba[i * 4 + 3];
    BoxBlurLine line(grid, radius);
    // Three box blurs in a row come close to a Gaussian blur.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) line.blur(static_cast<std::size_t>(y) * w, 1, w);
        for (int x = 0; x < w; ++x) line.blur(static_cast<std::size_t>(x), static_cast<std::size_t>(w), h);
    }
    Pixels out = blankPicture(widthOf(p), heightOf(p));
    // Full alpha scales to 255 * 0.8235294 = 210; the colour bytes stay 0.
    for (std::size_t i = 0; i < grid.size(); ++i) out.rgba[i * 4 + 3] = clampByte(::lroundf(grid[i] * 0.8235294f));
    return out;
}

// Pixels replace what is on the canvas, alpha included, without blending. A picture that is not
// valid still gives the blank canvas.
Pixels placeOnCanvas(const Pixels& p, std::uint32_t width, std::uint32_t height, int x, int y) {
    if (width > kCanvasLimit || height > kCanvasLimit) return {};
    Pixels out = blankPicture(width, height);
    if (!isValid(p)) return out;
    for (std::uint32_t i = 0; i < heightOf(p); ++i) {
        // Signed arithmetic lets pixels before the canvas's start come out negative and be
        // skipped.
        const long ty = long(y) + long(i);
        if (ty < 0 || ty >= long(height)) continue;
        for (std::uint32_t j = 0; j < widthOf(p); ++j) {
            const long tx = long(x) + long(j);
            if (tx < 0 || tx >= long(width)) continue;
            std::copy_n(&p.rgba[at(p, j, i)], 4,
                        &out.rgba[at(out, static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty))]);
        }
    }
    return out;
}

Pixels cropToMiddle(const Pixels& p) {
    if (isValid(p) && p.width == p.height && p.width >= 2 && widthOf(p) <= 1024) {
        const std::uint32_t s = widthOf(p);
        // A negative offset pushes the margin off the canvas. For side 256 it is -38, so source
        // pixels 38 to 217 remain; a side of 1 would leave a canvas of side 0.
        const int offset = -static_cast<int>(s * 38 / 256);
        return placeOnCanvas(p, s * 180 / 256, s * 180 / 256, offset, offset);
    }
    if (p.width > 1024) return {};
    return p;
}

Pixels squarePicture(const Pixels& base, const Pixels& badge, std::uint32_t side) {
    Pixels out;
    if (isValid(base) && widthOf(base) == side && heightOf(base) == side) {
        out = base;
    } else {
        if (side > kCanvasLimit) return {};
        out = blankPicture(side, side);
    }
    if (!isValid(badge)) return out;
    // The badge is stretched to a square of 0.61 of the side, whatever its proportions, and put at
    // the high end of both axes. For side 256 it is 156 wide and starts at 100.
    const long m = ::lroundf(static_cast<float>(side) * 0.61f);
    const Pixels small = resizeBox(badge, static_cast<std::uint32_t>(m), static_cast<std::uint32_t>(m));
    if (!isValid(small)) return out;
    const std::uint32_t corner = side - static_cast<std::uint32_t>(m);
    for (std::uint32_t i = 0; i < heightOf(small); ++i) {
        for (std::uint32_t j = 0; j < widthOf(small); ++j) {
            const std::uint8_t* b = &small.rgba[at(small, j, i)];
            std::uint8_t* o = &out.rgba[at(out, corner + j, corner + i)];
            const unsigned a = b[3], d = 255 - a;
            // Blends the badge over the base, with 127 added to round. Badge 200 at alpha 128 over
            // 100 gives 150. The base's own alpha doesn't weight its colour, so over a blank base
            // the badge's soft edges darken.
            for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((o[c] * d + b[c] * a + 127) / 255);
            o[3] = static_cast<std::uint8_t>(a + (o[3] * d + 127) / 255);
        }
    }
    return out;
}

Pixels headlineTexture(const Pixels& text, int lineHeight) {
    Pixels out;
    if (isValid(text)) {
        Pixels picture = text;
        int line = lineHeight;
        const long w = text.width, h = text.height;
        const long most = std::max<long>(w, std::max(line, 0));
        if (most > 256) {
            picture = resizeBox(text, static_cast<std::uint32_t>(std::max<long>(w * 256 / most, 1)),
                                static_cast<std::uint32_t>(std::max<long>(h * 256 / most, 1)));
            line = static_cast<int>(std::max<long>(long(line) * 256 / most, 1));
        }
        out = placeOnCanvas(picture, 256, 256, 0, (256 - line) / 2);
    } else {
        out = blankPicture(256, 256);
    }
    // Transparent pixels turn white as well, so the alpha alone carries the shape.
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) out.rgba[i] = out.rgba[i + 1] = out.rgba[i + 2] = 255;
    return out;
}

Pixels multiplyAlpha(const Pixels& p, const Pixels& mask) {
    Pixels out = p;
    if (!isValid(p) || !isValid(mask) || !sameSize(p, mask)) return out;
    // Only alpha changes, rounded to nearest.
    for (std::size_t i = 0; i < out.rgba.size(); i += 4)
        out.rgba[i + 3] = static_cast<std::uint8_t>((mask.rgba[i + 3] * unsigned{out.rgba[i + 3]} + 127) / 255);
    return out;
}

Pixels multiplyByMaskAlpha(const Pixels& p, const Pixels& mask) {
    Pixels out = p;
    if (!isValid(p) || !isValid(mask) || !sameSize(p, mask)) return out;
    // All four channels are scaled, and the division truncates: 200 under mask alpha 127 gives 99,
    // where multiplyAlpha gives 100.
    for (std::size_t i = 0; i < out.rgba.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c)
            out.rgba[i + c] = static_cast<std::uint8_t>(out.rgba[i + c] * unsigned{mask.rgba[i + 3]} / 255);
    return out;
}

Pixels recolour(const Pixels& p, std::array<std::uint8_t, 3> colour) {
    Pixels out = p;
    if (!isValid(p)) return out;
    // Three bytes are copied per pixel, so alpha stays.
    for (std::size_t i = 0; i < out.rgba.size(); i += 4) std::copy(colour.begin(), colour.end(), &out.rgba[i]);
    return out;
}

Pixels greyscale(Pixels p) {
    // The bound skips an incomplete last pixel, so this works without a validity check.
    for (std::size_t i = 0; i + 4 <= p.rgba.size(); i += 4) {
        const float v = std::min(p.rgba[i + 1] * 0.6f + p.rgba[i] * 0.3f + p.rgba[i + 2] * 0.1f + 0.5f, 255.0f);
        p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = static_cast<std::uint8_t>(v);
    }
    return p;
}

Pixels unpremultiply(Pixels p) {
    for (std::size_t i = 0; i + 4 <= p.rgba.size(); i += 4) {
        const unsigned a = p.rgba[i + 3];
        // No colour can be recovered at alpha 0, so the pixel stays as it is. Elsewhere 64 at
        // alpha 128 becomes 128, and a colour brighter than its alpha is held at 255.
        if (a == 0) continue;
        for (std::size_t c = 0; c < 3; ++c)
            p.rgba[i + c] = static_cast<std::uint8_t>(std::min((p.rgba[i + c] * 255u + a / 2) / a, 255u));
    }
    return p;
}

Pixels paintWithRow(const Pixels& shape, const Pixels& palette, int row) {
    Pixels out = shape;
    if (!isValid(shape) || !isValid(palette)) return out;
    const auto r = static_cast<std::uint32_t>(std::clamp(row, 0, palette.height - 1));
    for (std::uint32_t i = 0; i < heightOf(out); ++i) {
        for (std::uint32_t j = 0; j < widthOf(out); ++j) {
            // Column j takes palette column j; beyond the palette's width the last one repeats.
            // The shape keeps its alpha.
            const std::uint8_t* c = &palette.rgba[at(palette, std::min(j, widthOf(palette) - 1), r)];
            std::copy_n(c, 3, &out.rgba[at(out, j, i)]);
        }
    }
    return out;
}

Pixels paintWithColumn(const Pixels& shape, const Pixels& palette, int column) {
    Pixels out = shape;
    if (!isValid(shape) || !isValid(palette)) return out;
    const auto col = static_cast<std::uint32_t>(std::clamp(column, 0, palette.width - 1));
    // Shape rows below the palette's height keep their own pixels, but are still scaled by alpha
    // below.
    const std::uint32_t rows = std::min(heightOf(shape), heightOf(palette));
    for (std::uint32_t i = 0; i < rows; ++i)
        for (std::uint32_t j = 0; j < widthOf(out); ++j)
            std::copy_n(&palette.rgba[at(palette, col, i)], 4, &out.rgba[at(out, j, i)]);
    for (std::size_t i = 0; i < out.rgba.size(); i += 4)
        for (std::size_t c = 0; c < 4; ++c)
            out.rgba[i + c] = static_cast<std::uint8_t>(out.rgba[i + c] * unsigned{shape.rgba[i + 3]} / 255);
    return out;
}

std::array<std::uint8_t, 3> pixelColour(const Pixels& p, std::uint32_t x, std::uint32_t y) {
    if (!isValid(p) || x >= widthOf(p) || y >= heightOf(p)) return {0, 0, 0};
    const std::uint8_t* c = &p.rgba[at(p, x, y)];
    return {c[0], c[1], c[2]};
}

int stripIndex(int value, int low, int high, int count) {
    if (count <= 0 || high <= low) return 0;
    const int v = std::clamp(value, low, high);
    const float span = static_cast<float>(std::int64_t{high} - low);
    // With 0..100 and 5 strips, 50 gives 2.5 and so strip 2. The top value gives 5, which the
    // clamp brings back to 4.
    const float index = std::floor(static_cast<float>(std::int64_t{v} - low) * (static_cast<float>(count) / span));
    return static_cast<int>(std::clamp(index, 0.0f, static_cast<float>(count - 1)));
}

int steppedStripIndex(int value, int low, int high, int steps, int count) {
    if (high <= low || count <= 0) return 0;
    int v = std::clamp(value, low, high);
    // The step comes from high alone, not from the range. With 0..100, 4 steps and 5 strips, 60
    // drops to 50 and shows strip 2 instead of 3.
    const int step = std::max(high / std::max(steps, 1), 1);
    v -= v % step;
    const double span = static_cast<double>(std::int64_t{high} - low);
    // If low is above 0, stepping can take the value under low; the clamp then turns the negative
    // index into 0.
    const double index = std::floor(static_cast<double>(std::int64_t{v} - low) * (count / span));
    return static_cast<int>(std::clamp(index, 0.0, static_cast<double>(count - 1)));
}

int reversedStripIndex(int value, int count) {
    if (count <= 0) return 0;
    const int v = std::clamp(value, -100, 100);
    // With 5 strips, 0 gives 5 - 2 = 3, while -100 gives 5 and is clamped to 4.
    const float index =
        static_cast<float>(count) - std::floor(static_cast<float>(v + 100) * static_cast<float>(count) * 0.005f);
    return static_cast<int>(std::clamp(index, 0.0f, static_cast<float>(count - 1)));
}

} // namespace ts2::tga
