// Built with -frounding-math: the encoders below run under round-toward-zero
// and the compiler must not fold or reorder their arithmetic as if it were
// round-to-nearest.
#include "formats/scenegraph_dxt.hpp"

#include "formats/scenegraph_texture.hpp"

#include <algorithm>
#include <cfenv>
#include <cstring>

namespace ts2::scenegraph {

namespace {

// Colours are scaled by these before fitting, so an error in red or blue counts for less than the
// same error in green, whose weight is 1.
constexpr float kRedWeight = 0.29703665f;  // 0.2125 / 0.7154
constexpr float kBlueWeight = 0.10078278f; // 0.0721 / 0.7154
constexpr float kRedUnweight = 3.366588f;
constexpr float kBlueUnweight = 9.92233f;
constexpr float kByteScale = 0.003921569f; // 1 / 255

// Shares of the two ends at each step: C is the share of the first end and D that of the second.
// Step 1 of four mixes 2/3 of the first with 1/3 of the second.
constexpr float kC3[3] = {1.0f, 1.0f / 2.0f, 0.0f};
constexpr float kD3[3] = {0.0f, 1.0f / 2.0f, 1.0f};
constexpr float kC4[4] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f};
constexpr float kD4[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
constexpr float kC6[6] = {1.0f, 0.8f, 0.6f, 0.4f, 0.2f, 0.0f};
constexpr float kD6[6] = {0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
constexpr float kC8[8] = {1.0f, 6.0f / 7.0f, 5.0f / 7.0f, 4.0f / 7.0f, 3.0f / 7.0f, 2.0f / 7.0f, 1.0f / 7.0f, 0.0f};
// The last weight is 8/7, as the game's compressor has it.
constexpr float kD8[8] = {0.0f,        1.0f / 7.0f, 2.0f / 7.0f, 3.0f / 7.0f,
                          4.0f / 7.0f, 5.0f / 7.0f, 6.0f / 7.0f, 8.0f / 7.0f};

// Turns a step along the line into the index stored in the block. Steps run from one end to the
// other, but the format numbers both ends first and the blends after them: of four colour steps,
// step 1 is index 2 and step 3, the far end, is index 1.
constexpr int kColorOrder4[4] = {0, 2, 3, 1};
constexpr int kColorOrder3[3] = {0, 2, 1};
constexpr int kAlphaOrder8[8] = {0, 2, 3, 4, 5, 6, 7, 1};
constexpr int kAlphaOrder6[6] = {0, 2, 3, 4, 5, 1};

// Sets round-toward-zero for its lifetime and gives the caller's mode back.
class TowardZero {
public:
    // The helpers below don't set the mode themselves. The public encoding functions create one of
    // these first, so a new entry point has to do the same to get the same bytes.
    TowardZero() : saved_(std::fegetround()) { std::fesetround(FE_TOWARDZERO); }
    ~TowardZero() { std::fesetround(saved_); }
    // A copy would restore the saved mode at the end of its own life, perhaps while the first
    // object is still in use.
    TowardZero(const TowardZero&) = delete;
    TowardZero& operator=(const TowardZero&) = delete;

private:
    int saved_;
};

// Gives 0 for a format that isn't plain pixels, which callers use as the test for one.
std::uint32_t bytesPerPixel(std::uint32_t format) {
    switch (format) {
    case 1: return 4;
    case 2:
    case 9: return 3;
    case 3: return 1;
    default: return 0;
    }
}

bool isDxt(std::uint32_t format) { return format == 4 || format == 5 || format == 8; }

// The product is taken in 64 bits, so it can't wrap before it is compared.
bool sizeAllowed(std::uint32_t w, std::uint32_t h) {
    return w != 0 && h != 0 && w <= kMaxTextureSide && h <= kMaxTextureSide &&
           std::uint64_t(w) * h <= kMaxTexturePixels;
}

// Sides are rounded up to whole blocks: 5 x 9 pixels take 2 x 3 = 6 blocks.
std::uint64_t dxtBlockCount(std::uint32_t w, std::uint32_t h) {
    return ((std::uint64_t(w) + 3) / 4) * ((std::uint64_t(h) + 3) / 4);
}

inline std::uint8_t u8At(std::span<const std::byte> s, std::size_t i) { return static_cast<std::uint8_t>(s[i]); }

// A float channel to a byte: v x 255 + 0.5 cut to an integer, clamped.
std::byte toByte(float v) {
    const float scaled = v * 255.0f + 0.5f;
    // Written as a negated test so that NaN fails it too and becomes 0. Both limits come before
    // the cast, which is only defined for values an int can hold.
    if (!(scaled > 0.0f)) return std::byte{0};
    if (scaled >= 255.0f) return std::byte{255};
    return std::byte(static_cast<std::uint8_t>(static_cast<int>(scaled)));
}

// v cut toward zero to an integer; NaN and values past any sensible range are
// pinned so the conversion stays defined.
int cut(float v) {
    if (!(v > -1.0e9f)) return v != v ? 0 : -1000000000;
    if (v > 1.0e9f) return 1000000000;
    return static_cast<int>(v);
}

float dot3(const ColorPoint& a, const ColorPoint& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Finds the two ends of a line whose evenly spaced steps stand for the 16 weighted colours. It
// takes the corners of their bounding box, chooses the diagonal that suits them, then refines both
// ends in up to eight rounds. Pass 3 or 4 as `steps`: the tables and the array of step colours are
// made for those.
std::pair<ColorPoint, ColorPoint> fitColor(std::span<const ColorPoint, 16> points, int steps) {
    // X starts at the largest weighted colour and Y at zero, so points within the range pull them
    // to the smallest and largest value of each channel.
    ColorPoint X{kRedWeight, 1.0f, kBlueWeight};
    ColorPoint Y{0.0f, 0.0f, 0.0f};
    for (const ColorPoint& p : points)
        for (int c = 0; c < 3; ++c) {
            if (p[c] < X[c]) X[c] = p[c];
            if (p[c] > Y[c]) Y[c] = p[c];
        }

    const ColorPoint AB{Y[0] - X[0], Y[1] - X[1], Y[2] - X[2]};
    const float fAB = dot3(AB, AB);
    // A box with almost no extent has no direction, and dividing by its squared length would
    // overflow.
    if (fAB < smallestNormalFloat()) return {X, Y};

    // Of the four diagonals of the box, take the one the points lie along.
    const ColorPoint dir{AB[0] / fAB, AB[1] / fAB, AB[2] / fAB};
    // Measuring from the middle of the box makes each sum below the spread of the points along one
    // diagonal.
    const ColorPoint mid{(X[0] + Y[0]) * 0.5f, (X[1] + Y[1]) * 0.5f, (X[2] + Y[2]) * 0.5f};
    float sums[4] = {0, 0, 0, 0};
    for (const ColorPoint& p : points) {
        const float r = (p[0] - mid[0]) * dir[0];
        const float g = (p[1] - mid[1]) * dir[1];
        const float b = (p[2] - mid[2]) * dir[2];
        float f;
        f = r + g + b;
        sums[0] += f * f;
        f = r + g - b;
        sums[1] += f * f;
        f = r - g + b;
        sums[2] += f * f;
        f = r - g - b;
        sums[3] += f * f;
    }
    int best = 0;
    for (int i = 1; i < 4; ++i)
        if (sums[i] > sums[best]) best = i;
    // The bits of the index match the signs in the sums: 2 stands for green reversed and 1 for
    // blue reversed. With best = 3 both channels swap ends, while red keeps its direction.
    if (best & 2) std::swap(X[1], Y[1]);
    if (best & 1) std::swap(X[2], Y[2]);

    // The square of 1/64: ends closer than that are used as they are, without refinement.
    if (fAB < 1.0f / 4096.0f) return {X, Y};

    const float* C = steps == 3 ? kC3 : kC4;
    const float* D = steps == 3 ? kD3 : kD4;
    const float last = static_cast<float>(steps - 1);
    for (int round = 0; round < 8; ++round) {
        ColorPoint values[4];
        for (int s = 0; s < steps; ++s)
            for (int c = 0; c < 3; ++c) values[s][c] = X[c] * C[s] + Y[c] * D[s];

        ColorPoint d{Y[0] - X[0], Y[1] - X[1], Y[2] - X[2]};
        const float len = dot3(d, d);
        if (len < 1.0f / 4096.0f) break;
        // With this scale, the product of a point's offset from X with d is its position in steps:
        // 0 at X and steps - 1 at Y.
        const float scale = last / len;
        for (float& v : d) v *= scale;

        float d2X = 0, d2Y = 0;
        ColorPoint dX{0, 0, 0}, dY{0, 0, 0};
        for (const ColorPoint& p : points) {
            const float dotp = (p[0] - X[0]) * d[0] + (p[1] - X[1]) * d[1] + (p[2] - X[2]) * d[2];
            int s;
            if (dotp >= last) s = steps - 1;
            else {
                // Picks the nearest step: 1.3 becomes 1.8 and is cut to 1, while 1.6 becomes 2.1
                // and is cut to 2.
                const float rounded = dotp + 0.5f;
                s = rounded > 0.0f ? static_cast<int>(rounded) : 0;
            }
            const ColorPoint diff{values[s][0] - p[0], values[s][1] - p[1], values[s][2] - p[2]};
            // The factor 1/8 cancels out when dX is divided by d2X, but it does scale the sums
            // that the stopping test looks at.
            const float fC = C[s] * (1.0f / 8.0f);
            const float fD = D[s] * (1.0f / 8.0f);
            d2X += fC * C[s];
            d2Y += fD * D[s];
            for (int c = 0; c < 3; ++c) {
                dX[c] += fC * diff[c];
                dY[c] += fD * diff[c];
            }
        }
        // Each end moves by its weighted error over the sum of its squared weights. That sum is
        // zero when no point drew on the end, which then stays put.
        if (d2X > 0.0f)
            for (int c = 0; c < 3; ++c) X[c] -= dX[c] / d2X;
        if (d2Y > 0.0f)
            for (int c = 0; c < 3; ++c) Y[c] -= dY[c] / d2Y;
        // 0.25 / 64 is 1/256, and squares are compared so that signs don't matter. The ends have
        // already moved when the test is made, so the last correction is kept.
        constexpr float eps = (0.25f / 64.0f) * (0.25f / 64.0f);
        bool done = true;
        for (int c = 0; c < 3; ++c)
            if (dX[c] * dX[c] >= eps || dY[c] * dY[c] >= eps) done = false;
        if (done) break;
    }
    return {X, Y};
}

// Chooses two alpha ends for 6 or 8 steps. With 8 steps the range spans all the values. With 6,
// exact 0 and 1 have codes of their own in the block, so only values strictly between them set the
// range; if there are none, the result stays X = 1, Y = 0 and the loop is skipped.
std::pair<float, float> fitAlpha(std::span<const float, 16> values, int steps) {
    float X = 1.0f, Y = 0.0f;
    if (steps == 8) {
        for (float v : values) {
            if (v < X) X = v;
            if (v > Y) Y = v;
        }
    } else {
        for (float v : values) {
            if (v > 0.0f && v < 1.0f) {
                if (v < X) X = v;
                if (v > Y) Y = v;
            }
        }
        // A lone inner value such as 0.5 gives two equal ends; moving Y to 1 keeps them apart, so
        // the division by Y - X below is defined.
        if (X == Y) Y = 1.0f;
    }

    const float* C = steps == 6 ? kC6 : kC8;
    const float* D = steps == 6 ? kD6 : kD8;
    const float last = static_cast<float>(steps - 1);
    for (int round = 0; round < 8 && Y - X >= 1.0f / 256.0f; ++round) {
        float stepValues[8];
        for (int s = 0; s < steps; ++s) stepValues[s] = X * C[s] + Y * D[s];
        const float scale = last / (Y - X);
        float dX = 0, dY = 0, d2X = 0, d2Y = 0;
        for (float t : values) {
            const float d = (t - X) * scale;
            int s;
            if (!(d > 0.0f)) {
                // Values nearer to 0 than to X will be stored with the code for exact 0, so they
                // mustn't influence the ends. The test against 1 further down does the same at the
                // other side.
                if (steps == 6 && t <= X * 0.5f) continue;
                s = 0;
            } else if (d >= last) {
                if (steps == 6 && t >= (Y + 1.0f) * 0.5f) continue;
                s = steps - 1;
            } else {
                s = static_cast<int>(d + 0.5f);
            }
            const float diff = t - stepValues[s];
            dX += C[s] * diff;
            d2X += C[s] * C[s];
            dY += D[s] * diff;
            d2Y += D[s] * D[s];
        }
        if (d2X > 0.0f) X -= dX / d2X;
        if (d2Y > 0.0f) Y -= dY / d2Y;
        // The loop condition and the scale rely on X being the smaller end, which the corrections
        // may have upset.
        if (X > Y) std::swap(X, Y);
        if (dX * dX < 1.0f / 64.0f && dY * dY < 1.0f / 64.0f) break;
    }
    return {std::clamp(X, 0.0f, 1.0f), std::clamp(Y, 0.0f, 1.0f)};
}

// Clamps first so that no channel spills into its neighbour's bits, then rounds to 5, 6 and 5
// bits: 0.5 gives 16 for red and 32 for green.
std::uint16_t pack565(float r, float g, float b) {
    r = std::clamp(r, 0.0f, 1.0f);
    g = std::clamp(g, 0.0f, 1.0f);
    b = std::clamp(b, 0.0f, 1.0f);
    const unsigned ri = static_cast<unsigned>(r * 31.0f + 0.5f);
    const unsigned gi = static_cast<unsigned>(g * 63.0f + 0.5f);
    const unsigned bi = static_cast<unsigned>(b * 31.0f + 0.5f);
    return static_cast<std::uint16_t>(ri << 11 | gi << 5 | bi);
}

// Snaps a value to the nearest of the evenly spaced levels: 0.5 with 31 becomes 16 / 31, about
// 0.516.
float roundTo(float v, float levels) { return static_cast<float>(cut(v * levels + 0.5f)) / levels; }

// Builds two 16-bit end colours, low byte first, and sixteen 2-bit indices with pixel 0 in the
// lowest bits. With colorKey the order of the ends carries the mode: a greater first end means
// four colours, otherwise there are three and index 3 is transparent. The ends are fitted to
// colours snapped to 565 levels, but the indices are chosen from the pixels as given.
std::array<std::byte, 8> colorBlock(const FloatBlock& px, bool colorKey) {
    std::array<std::byte, 8> out{};
    int steps = 4;
    if (colorKey) {
        int transparent = 0;
        for (const FloatPixel& p : px)
            if (p[3] < 0.5f) ++transparent;
        if (transparent == 16) {
            // The first end, 0, isn't above the second, 0xFFFF, so the block decodes in the mode
            // with a transparent entry, and all the indices are 3, which selects it.
            out = {std::byte{0x00}, std::byte{0x00}, std::byte{0xFF}, std::byte{0xFF},
                   std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}, std::byte{0xFF}};
            return out;
        }
        if (transparent > 0) steps = 3;
    }

    std::array<ColorPoint, 16> points;
    for (int i = 0; i < 16; ++i) {
        points[i][0] = roundTo(px[i][0], 31.0f) * kRedWeight;
        points[i][1] = roundTo(px[i][1], 63.0f);
        points[i][2] = roundTo(px[i][2], 31.0f) * kBlueWeight;
    }
    const auto [X, Y] = fitColor(points, steps);
    const std::uint16_t wA = pack565(X[0] * kRedUnweight, X[1], X[2] * kBlueUnweight);
    const std::uint16_t wB = pack565(Y[0] * kRedUnweight, Y[1], Y[2] * kBlueUnweight);

    std::uint16_t c0, c1;
    std::uint32_t indices = 0;
    // Index 0 for each pixel is enough here, because it gives the first end in both modes.
    if (steps == 4 && wA == wB) {
        c0 = c1 = wA;
    } else {
        if (steps == 4) {
            c0 = std::max(wA, wB);
            c1 = std::min(wA, wB);
        } else {
            // Three colours need the first end to be no greater than the second; equal ends are
            // fine.
            c0 = wA <= wB ? wA : wB;
            c1 = wA <= wB ? wB : wA;
        }
        // Works back from the packed ends, so pixels are compared with the colours that rounding
        // really left, not with the fitted ones.
        auto decoded = [](std::uint16_t c) {
            return ColorPoint{static_cast<float>((c >> 11) & 31) / 31.0f * kRedWeight,
                              static_cast<float>((c >> 5) & 63) / 63.0f,
                              static_cast<float>(c & 31) / 31.0f * kBlueWeight};
        };
        const ColorPoint S0 = decoded(c0), S1 = decoded(c1);
        ColorPoint dir{0, 0, 0};
        // With equal ends dir stays zero, which avoids dividing by zero and gives each opaque
        // pixel index 0.
        if (c0 != c1) {
            dir = {S1[0] - S0[0], S1[1] - S0[1], S1[2] - S0[2]};
            const float scale = static_cast<float>(steps - 1) / dot3(dir, dir);
            for (float& v : dir) v *= scale;
        }
        const int* order = steps == 4 ? kColorOrder4 : kColorOrder3;
        const float last = static_cast<float>(steps - 1);
        for (int i = 0; i < 16; ++i) {
            std::uint32_t index;
            if (steps == 3 && px[i][3] < 0.5f) {
                index = 3;
            } else {
                const float d = (px[i][0] * kRedWeight - S0[0]) * dir[0] + (px[i][1] - S0[1]) * dir[1] +
                                (px[i][2] * kBlueWeight - S0[2]) * dir[2];
                // With four steps, d = 0.8 rounds to step 1 and is stored as index 2. Taking out d
                // at or above `last` first keeps the rounded step inside the table.
                if (!(d > 0.0f)) index = 0;
                else if (d >= last) index = 1;
                else index = static_cast<std::uint32_t>(order[static_cast<int>(d + 0.5f)]);
            }
            indices |= index << (2 * i);
        }
    }
    out[0] = std::byte(c0 & 0xFF);
    out[1] = std::byte(c0 >> 8);
    out[2] = std::byte(c1 & 0xFF);
    out[3] = std::byte(c1 >> 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = std::byte((indices >> (8 * i)) & 0xFF);
    return out;
}

// Builds two end bytes and sixteen 3-bit indices. When a rounded alpha reaches 0 or 1 the block
// uses six steps and keeps indices 6 and 7 for exact 0 and 1; otherwise it uses eight. The ends
// are fitted to alpha rounded to whole bytes, while the indices are picked from the unrounded
// values.
std::array<std::byte, 8> alphaBlock(const FloatBlock& px) {
    std::array<std::byte, 8> out{};
    float rounded[16];
    float lo = px[0][3], hi = px[0][3];
    for (int i = 0; i < 16; ++i) {
        rounded[i] = static_cast<float>(cut(px[i][3] * 255.0f + 0.5f)) * kByteScale;
        lo = std::min(lo, rounded[i]);
        hi = std::max(hi, rounded[i]);
    }
    // All opaque: both ends are 255 and the zero indices select the first.
    if (lo == 1.0f) {
        out[0] = out[1] = std::byte{0xFF};
        return out;
    }
    const int steps = (lo == 0.0f || hi == 1.0f) ? 6 : 8;
    const auto [fa, fb] = fitAlpha(std::span<const float, 16>(rounded, 16), steps);
    const int bA = static_cast<int>(fa * 255.0f + 0.5f);
    const int bB = static_cast<int>(fb * 255.0f + 0.5f);

    int a0, a1;
    // The larger byte goes first because that order tells the decoder to use eight steps. Equal
    // bytes would mean six steps, but with all indices zero only the first end is read, so
    // returning early is enough.
    if (steps == 8) {
        if (bA == bB) {
            out[0] = std::byte(static_cast<std::uint8_t>(bA));
            out[1] = std::byte(static_cast<std::uint8_t>(bB));
            return out;
        }
        a0 = bB;
        a1 = bA;
    } else {
        a0 = bA;
        a1 = bB;
    }
    const float s0 = static_cast<float>(a0) / 255.0f;
    const float s1 = static_cast<float>(a1) / 255.0f;
    const float last = static_cast<float>(steps - 1);
    // When the alphas are only 0 and 1, the ends are 255 and 0 and the scale is -5: alpha 0 gives
    // d = (0 - 1) x -5 = 5 and index 1, while alpha 1 gives index 0, so both are stored exactly.
    const float scale = s0 == s1 ? 0.0f : last / (s1 - s0);
    const int* order = steps == 6 ? kAlphaOrder6 : kAlphaOrder8;
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        const float t = px[i][3];
        const float d = (t - s0) * scale;
        int index;
        // In six steps, an alpha at most half of the first end is nearer to 0 than to that end and
        // takes index 6. Index 7 serves 1 in the same way.
        if (!(d > 0.0f)) index = (steps == 6 && t <= s0 * 0.5f) ? 6 : 0;
        else if (d >= last) index = (steps == 6 && t >= (s1 + 1.0f) * 0.5f) ? 7 : 1;
        else index = order[static_cast<int>(d + 0.5f)];
        bits |= std::uint64_t(index) << (3 * i);
    }
    out[0] = std::byte(static_cast<std::uint8_t>(a0));
    out[1] = std::byte(static_cast<std::uint8_t>(a1));
    for (int i = 0; i < 6; ++i) out[2 + i] = std::byte((bits >> (8 * i)) & 0xFF);
    return out;
}

// Appends one block: 8 bytes in format 4, whose transparency sits in the colour part, and 16 in
// the others, with alpha ahead of colour. Format 5 stores four plain bits of alpha per pixel; the
// remaining one goes through alphaBlock. The caller must have checked the format and set the
// rounding mode.
void dxtBlock(const FloatBlock& px, std::uint32_t format, std::vector<std::byte>& out) {
    if (format == 4) {
        const auto c = colorBlock(px, true);
        out.insert(out.end(), c.begin(), c.end());
        return;
    }
    if (format == 5) {
        std::byte alpha[8];
        for (int i = 0; i < 8; ++i) {
            auto nibble = [&](int p) {
                const float v = px[p][3] * 15.0f + 0.5f;
                // Out-of-range alpha must not spill into the neighbouring pixel.
                return v > 0.0f ? std::min(15, cut(v)) : 0;
            };
            // The even pixel takes the low half of the byte, which is how decodeDxtBlock reads it.
            alpha[i] = std::byte(static_cast<std::uint8_t>(nibble(2 * i) | nibble(2 * i + 1) << 4));
        }
        out.insert(out.end(), alpha, alpha + 8);
    } else {
        const auto a = alphaBlock(px);
        out.insert(out.end(), a.begin(), a.end());
    }
    const auto c = colorBlock(px, false);
    out.insert(out.end(), c.begin(), c.end());
}

// Stores channels as blue, green, red, the reverse of the float order; the one-byte format keeps
// only alpha. It does no checks, so the format, the size and the number of floats must be verified
// before the call.
std::vector<std::byte> toRaw(std::span<const float> px, std::uint32_t w, std::uint32_t h, std::uint32_t format) {
    const std::uint32_t n = bytesPerPixel(format);
    const std::uint64_t pixels = std::uint64_t(w) * h;
    std::vector<std::byte> out(pixels * n);
    for (std::uint64_t i = 0; i < pixels; ++i) {
        const float* p = px.data() + 4 * i;
        std::byte* o = out.data() + n * i;
        if (n == 1) {
            o[0] = toByte(p[3]);
        } else {
            o[0] = toByte(p[2]);
            o[1] = toByte(p[1]);
            o[2] = toByte(p[0]);
            if (n == 4) o[3] = toByte(p[3]);
        }
    }
    return out;
}

} // namespace

bool canConvertFormat(std::uint32_t format) { return bytesPerPixel(format) != 0 || isDxt(format); }

// Gives four floats per pixel in the order red, green, blue, alpha, or nothing when the format,
// size or byte count doesn't fit. One-byte pixels become alpha over black, and pixels without
// alpha become opaque.
std::vector<float> rawToFloats(std::span<const std::byte> bytes, std::uint32_t w, std::uint32_t h,
                               std::uint32_t format) {
    const std::uint32_t n = bytesPerPixel(format);
    if (n == 0 || !sizeAllowed(w, h)) return {};
    const std::uint64_t pixels = std::uint64_t(w) * h;
    if (bytes.size() < pixels * n) return {};
    std::vector<float> out(pixels * 4);
    for (std::uint64_t i = 0; i < pixels; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + n * i;
        float* o = out.data() + 4 * i;
        if (n == 1) {
            o[0] = o[1] = o[2] = 0.0f;
            o[3] = static_cast<float>(p[0]) * kByteScale;
        } else {
            o[0] = static_cast<float>(p[2]) * kByteScale;
            o[1] = static_cast<float>(p[1]) * kByteScale;
            o[2] = static_cast<float>(p[0]) * kByteScale;
            o[3] = n == 4 ? static_cast<float>(p[3]) * kByteScale : 1.0f;
        }
    }
    return out;
}

std::vector<std::byte> floatsToRaw(std::span<const float> pixels, std::uint32_t w, std::uint32_t h,
                                   std::uint32_t format) {
    if (bytesPerPixel(format) == 0 || !sizeAllowed(w, h) || pixels.size() / 4 < std::uint64_t(w) * h) return {};
    TowardZero mode;
    return toRaw(pixels, w, h, format);
}

void decodeDxtColorBlock(std::span<const std::byte, 8> part, bool dxt1, FloatBlock& out) {
    const unsigned c0 = u8At(part, 0) | (u8At(part, 1) << 8);
    const unsigned c1 = u8At(part, 2) | (u8At(part, 3) << 8);
    auto expand = [](unsigned c) {
        return FloatPixel{static_cast<float>((c >> 11) & 31) * 0.032258064f,
                          static_cast<float>((c >> 5) & 63) * 0.015873017f, static_cast<float>(c & 31) * 0.032258064f,
                          1.0f};
    };
    FloatPixel colors[4];
    colors[0] = expand(c0);
    colors[1] = expand(c1);
    // Only format 4 lets the order of the ends choose the mode. The other formats store alpha
    // apart, so their colour part has four colours whatever the order.
    if (!dxt1 || c1 < c0) {
        for (int ch = 0; ch < 4; ++ch) {
            const float delta = colors[1][ch] - colors[0][ch];
            colors[2][ch] = colors[0][ch] + delta * (1.0f / 3.0f);
            colors[3][ch] = colors[0][ch] + delta * (2.0f / 3.0f);
        }
    } else {
        for (int ch = 0; ch < 4; ++ch) colors[2][ch] = colors[0][ch] + (colors[1][ch] - colors[0][ch]) * 0.5f;
        colors[3] = {0.0f, 0.0f, 0.0f, 0.0f};
    }
    const std::uint32_t indices = std::uint32_t(u8At(part, 4)) | (std::uint32_t(u8At(part, 5)) << 8) |
                                  (std::uint32_t(u8At(part, 6)) << 16) | (std::uint32_t(u8At(part, 7)) << 24);
    // Two bits per pixel from the lowest up: pixel 5 uses bits 10 and 11.
    for (int i = 0; i < 16; ++i) out[i] = colors[(indices >> (2 * i)) & 3];
}

// Needs a block of at least 8 bytes in format 4 and 16 in the others. The colour part is decoded
// first because it also writes an alpha of 1 to each pixel, which the alpha part must then
// replace.
void decodeDxtBlock(std::span<const std::byte> block, std::uint32_t format, FloatBlock& out) {
    if (format == 4) {
        decodeDxtColorBlock(block.first<8>(), true, out);
        return;
    }
    decodeDxtColorBlock(block.subspan(8).first<8>(), false, out);
    if (format == 5) {
        for (int i = 0; i < 16; ++i) {
            const std::uint8_t b = u8At(block, i / 2);
            out[i][3] = static_cast<float>((i & 1) ? (b >> 4) : (b & 15)) * 0.06666667f;
        }
        return;
    }
    const std::uint8_t b0 = u8At(block, 0), b1 = u8At(block, 1);
    const float a0 = static_cast<float>(b0) / 255.0f, a1 = static_cast<float>(b1) / 255.0f;
    float values[8] = {a0, a1};
    // A greater first byte means six blends between the ends; otherwise there are four, and the
    // last two entries are exact 0 and 1. For bytes 255 and 0, index 2 gives 6/7.
    if (b1 < b0) {
        for (int k = 1; k <= 6; ++k)
            values[k + 1] = (static_cast<float>(7 - k) * a0 + static_cast<float>(k) * a1) * (1.0f / 7.0f);
    } else {
        for (int k = 1; k <= 4; ++k)
            values[k + 1] = (static_cast<float>(5 - k) * a0 + static_cast<float>(k) * a1) * 0.2f;
        values[6] = 0.0f;
        values[7] = 1.0f;
    }
    // Indices can cross byte borders, as pixel 2 does with bits 6 to 8, so the six bytes are
    // joined before they are split.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i) bits |= std::uint64_t(u8At(block, 2 + i)) << (8 * i);
    for (int i = 0; i < 16; ++i) out[i][3] = values[(bits >> (3 * i)) & 7];
}

// Also takes the plain formats, handing them to rawToFloats. Blocks run left to right, then down,
// and a wrong size or too few bytes gives an empty vector.
std::vector<float> decodeDxt(std::span<const std::byte> bytes, std::uint32_t w, std::uint32_t h, std::uint32_t format) {
    if (bytesPerPixel(format) != 0) return rawToFloats(bytes, w, h, format);
    if (!isDxt(format) || !sizeAllowed(w, h)) return {};
    const std::size_t blockSize = format == 4 ? 8 : 16;
    const std::uint32_t columns = (w + 3) / 4, rows = (h + 3) / 4;
    if (bytes.size() < dxtBlockCount(w, h) * blockSize) return {};
    std::vector<float> out(std::uint64_t(w) * h * 4);
    FloatBlock px;
    for (std::uint32_t by = 0; by < rows; ++by)
        for (std::uint32_t bx = 0; bx < columns; ++bx) {
            decodeDxtBlock(bytes.subspan((std::uint64_t(by) * columns + bx) * blockSize, blockSize), format, px);
            // Drops what an edge block holds beyond the picture: at a width of 5, the second
            // column of blocks gives one pixel per row.
            for (std::uint32_t r = 0; r < 4 && by * 4 + r < h; ++r)
                for (std::uint32_t c = 0; c < 4 && bx * 4 + c < w; ++c)
                    std::memcpy(out.data() + (std::uint64_t(by * 4 + r) * w + bx * 4 + c) * 4, px[4 * r + c].data(),
                                sizeof(FloatPixel));
        }
    return out;
}

// Encodes the picture block by block in the order decodeDxt expects. Plain formats go through
// toRaw, and an empty vector means that the format, the size or the number of floats didn't fit.
std::vector<std::byte> encodeDxt(std::span<const float> pixels, std::uint32_t w, std::uint32_t h,
                                 std::uint32_t format) {
    if (!canConvertFormat(format) || !sizeAllowed(w, h) || pixels.size() / 4 < std::uint64_t(w) * h) return {};
    TowardZero mode;
    if (!isDxt(format)) return toRaw(pixels, w, h, format);

    const std::uint32_t columns = (w + 3) / 4, rows = (h + 3) / 4;
    std::vector<std::byte> out;
    out.reserve(dxtBlockCount(w, h) * (format == 4 ? 8 : 16));
    // A block row or column past the picture repeats one inside it.
    static constexpr std::uint32_t kFold[4] = {0, 0, 0, 1};
    FloatBlock px;
    for (std::uint32_t by = 0; by < rows; ++by)
        for (std::uint32_t bx = 0; bx < columns; ++bx) {
            for (std::uint32_t r = 0; r < 4; ++r) {
                // Folds the row back until it lies inside the picture. With two rows left, 2
                // becomes 0 and 3 becomes 1; with one left, 3 goes to 1 and then to 0. Columns
                // follow the same rule.
                std::uint32_t y = r;
                while (by * 4 + y >= h) y = kFold[y];
                for (std::uint32_t c = 0; c < 4; ++c) {
                    std::uint32_t x = c;
                    while (bx * 4 + x >= w) x = kFold[x];
                    std::memcpy(px[4 * r + c].data(), pixels.data() + (std::uint64_t(by * 4 + y) * w + bx * 4 + x) * 4,
                                sizeof(FloatPixel));
                }
            }
            dxtBlock(px, format, out);
        }
    return out;
}

// Appends nothing when the format isn't one of the block formats.
void encodeDxtBlock(const FloatBlock& pixels, std::uint32_t format, std::vector<std::byte>& out) {
    if (!isDxt(format)) return;
    TowardZero mode;
    dxtBlock(pixels, format, out);
}

std::array<std::byte, 8> encodeColorBlock(const FloatBlock& pixels, bool colorKey) {
    TowardZero mode;
    return colorBlock(pixels, colorKey);
}

std::array<std::byte, 8> encodeAlphaBlock(const FloatBlock& pixels) {
    TowardZero mode;
    return alphaBlock(pixels);
}

// The points must already carry the red and blue weights, and the ends come back weighted as well.
std::pair<ColorPoint, ColorPoint> fitColorEndpoints(std::span<const ColorPoint, 16> points, int steps) {
    TowardZero mode;
    return fitColor(points, steps);
}

// Takes 6 or 8 steps, the two layouts that alphaBlock uses.
std::pair<float, float> fitAlphaEndpoints(std::span<const float, 16> values, int steps) {
    TowardZero mode;
    return fitAlpha(values, steps);
}

std::uint16_t encode565(float r, float g, float b) {
    TowardZero mode;
    return pack565(r, g, b);
}

} // namespace ts2::scenegraph
