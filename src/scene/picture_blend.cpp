/*
 * Blends one RGBA picture onto another in place, using integer arithmetic on bytes. The overloads
 * for the two picture types compare width and height, then hand their byte arrays to one core in
 * blend, which checks byte counts itself because it takes bare spans. The colour blends and the
 * alpha erase share the same rounding and the same pixel walk. A mean of displaced points stands
 * apart from these at the end.
 */
#include "scene/picture_blend.hpp"

namespace ts2::scene {

namespace blend {

namespace {
bool sameSize(std::size_t base, std::size_t other) { return base >= 4 && base == other; }
bool allZero(std::span<const std::uint8_t> p, std::size_t o) {
    return p[o] == 0 && p[o + 1] == 0 && p[o + 2] == 0 && p[o + 3] == 0;
}
// w runs from 0 to 256: 256 copies the layer exactly and 0 keeps the base. Adding 128 before the
// shift rounds to nearest, also for negative differences: base 200, layer 100 and w 129 give
// (-12900 + 128) >> 8 = -50, so 150.
void mix(std::span<std::uint8_t> base, std::span<const std::uint8_t> layer, std::size_t o, int w) {
    for (std::size_t c = 0; c < 3; ++c) {
        const int value = base[o + c];
        base[o + c] = static_cast<std::uint8_t>(value + ((w * (layer[o + c] - value) + 128) >> 8));
    }
}
// Turns a mask byte into a weight for mix. The added top bit lifts 255 to 256 at full strength, so
// a full mask replaces the colour completely. Strength 200 with byte 255 gives 51000, so 199 + 1 =
// 200.
int maskWeight(std::uint8_t b, std::uint8_t strength) {
    if (strength == 255) return b + (b >> 7);
    const int s = strength * b;
    return (s >> 8) + (s >> 15);
}
} // namespace

void over(std::span<std::uint8_t> base, std::span<const std::uint8_t> layer) {
    if (!sameSize(base.size(), layer.size())) return;
    for (std::size_t o = 0; o + 4 <= base.size(); o += 4) {
        const int a = layer[o + 3];
        mix(base, layer, o, a + (a >> 7));
    }
}

void throughMask(std::span<std::uint8_t> base, std::span<const std::uint8_t> layer, std::span<const std::uint8_t> mask,
                 std::uint8_t strength) {
    if (!sameSize(base.size(), layer.size()) || mask.size() != base.size()) return;
    for (std::size_t o = 0; o + 4 <= base.size(); o += 4) {
        // An all-zero layer pixel counts as absent; without the skip the mask would pull the base
        // towards black there.
        if (allZero(layer, o)) continue;
        mix(base, layer, o, maskWeight(mask[o + 1], strength));
    }
}

void eraseAlpha(std::span<std::uint8_t> base, std::span<const std::uint8_t> layer, std::span<const std::uint8_t> mask,
                bool withMask, std::uint8_t strength) {
    if (!sameSize(base.size(), layer.size()) || (withMask && mask.size() != base.size())) return;
    for (std::size_t o = 0; o + 4 <= base.size(); o += 4) {
        int k = 0, f = 0;
        if (withMask) {
            if (allZero(layer, o)) continue;
            k = mask[o + 1];
            if (strength == 255) {
                f = k >> 7;
            } else {
                const int s = strength * k;
                k = s >> 8;
                f = s >= 32768 ? 1 : 0;
            }
        } else {
            k = layer[o + 3];
            f = k >> 7;
        }
        const int alpha = base[o + 3];
        // A coverage k + f of 256 takes alpha to 0, and 0 leaves it as it is. Alpha 200 with k 128
        // and f 1 gives (128 - 25800) >> 8 = -101, so 99.
        base[o + 3] = static_cast<std::uint8_t>(alpha + ((128 - (k + f) * alpha) >> 8));
    }
}

} // namespace blend

namespace {
// Equal byte counts are not enough, since 2 by 8 and 4 by 4 pictures hold as many pixels.
bool sameShape(const tga::Pixels& a, const tga::Pixels& b) { return a.width == b.width && a.height == b.height; }
bool sameShape(const Image& a, const Image& b) { return a.width == b.width && a.height == b.height; }
} // namespace

void blendOver(tga::Pixels& base, const tga::Pixels& layer) {
    if (sameShape(base, layer)) blend::over(base.rgba, layer.rgba);
}
void blendOver(Image& base, const Image& layer) {
    if (sameShape(base, layer)) blend::over(base.pixels, layer.pixels);
}
void blendThroughMask(tga::Pixels& base, const tga::Pixels& layer, const tga::Pixels& mask, std::uint8_t strength) {
    if (sameShape(base, layer) && sameShape(base, mask)) blend::throughMask(base.rgba, layer.rgba, mask.rgba, strength);
}
void blendThroughMask(Image& base, const Image& layer, const Image& mask, std::uint8_t strength) {
    if (sameShape(base, layer) && sameShape(base, mask))
        blend::throughMask(base.pixels, layer.pixels, mask.pixels, strength);
}
void eraseAlpha(tga::Pixels& base, const tga::Pixels& layer, const tga::Pixels* mask, std::uint8_t strength) {
    if (!sameShape(base, layer) || (mask && !sameShape(base, *mask))) return;
    blend::eraseAlpha(base.rgba, layer.rgba,
                      mask ? std::span<const std::uint8_t>(mask->rgba) : std::span<const std::uint8_t>(),
                      mask != nullptr, strength);
}
void eraseAlpha(Image& base, const Image& layer, const Image* mask, std::uint8_t strength) {
    if (!sameShape(base, layer) || (mask && !sameShape(base, *mask))) return;
    blend::eraseAlpha(base.pixels, layer.pixels,
                      mask ? std::span<const std::uint8_t>(mask->pixels) : std::span<const std::uint8_t>(),
                      mask != nullptr, strength);
}

// Sums in double and narrows at the end. A vertex referenced twice counts twice, and references
// must not be empty because the sum is divided by its size.
std::array<float, 3> meanDisplacedPoint(const std::array<float, 3>& p, std::span<const VertexReference> references,
                                        std::span<const std::array<float, 3>> a,
                                        std::span<const std::array<float, 3>> b) {
    std::array<double, 3> sum{0, 0, 0};
    for (const auto& ref : references) {
        const auto v = static_cast<std::size_t>(ref.vertex);
        for (std::size_t c = 0; c < 3; ++c) sum[c] += static_cast<double>(p[c]) + (a[v][c] - b[v][c]);
    }
    const double inv = 1.0 / static_cast<double>(references.size());
    return {static_cast<float>(sum[0] * inv), static_cast<float>(sum[1] * inv), static_cast<float>(sum[2] * inv)};
}

} // namespace ts2::scene
