/*
 * Recolours the faces of three known sky cubes through small colour grids, and turns height bytes
 * into RGBA normal maps; the two jobs share no state. For a sky, tintSkyCube finds the grid by
 * cube name and sends each face through tintPixels, which blends between grid points. The grids
 * are computed together on the first lookup of a known name and only read afterwards. For bumps,
 * bumpNormals has bumpTables build two lookup tables for the given scale, so the loop over the
 * pixels needs no square root.
 */
#include "scene/sky_tints.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

namespace {

using Rgb = std::array<double, 3>;

// Our own smooth tables: a quadratic along the grey axis through the listed black, grey and white
// colours, plus a blue term fixed by the listed pure blue. Exact at every listed entry.
struct TintSpec {
    Rgb black, grey, white, blue;
};

// Fits each channel on its own, then samples the fit at every grid point. Red in the first table
// has black 105, grey 123 and white 246, which gives q2 = 237.6 and q1 = -96.6: the curve starts
// at 105 and ends at 105 - 96.6 + 237.6 = 246.
SkyTintTable makeTable(const TintSpec& spec) {
    SkyTintTable table{};
    // Grey axis position t = (r + g + b) / 33; grey (6, 6, 6) lies at t = 18 / 33.
    constexpr double tg = 18.0 / 33.0;
    constexpr double tb = 11.0 / 33.0; // pure blue's grey-axis position
    std::array<Rgb, 3> quad{};         // f(t) = q0 + q1 t + q2 t^2 per channel
    for (int c = 0; c < 3; ++c) {
        const double f0 = spec.black[c], fg = spec.grey[c], f1 = spec.white[c];
        // Through (0, f0), (tg, fg), (1, f1).
        const double q2 = ((fg - f0) / tg - (f1 - f0)) / (tg - 1.0);
        const double q1 = (f1 - f0) - q2;
        quad[0][c] = f0;
        quad[1][c] = q1;
        quad[2][c] = q2;
    }
    const auto along = [&](int c, double t) { return quad[0][c] + quad[1][c] * t + quad[2][c] * t * t; };
    Rgb blueTerm{};
    // Pure blue (0, 0, 11) has a blueness of (11 - 11 / 3) / 11 = 2 / 3, hence the divisor. For
    // the first table's red the curve gives 99.2 at tb and the listed blue is 52, so the term is
    // -70.8.
    for (int c = 0; c < 3; ++c) blueTerm[c] = (spec.blue[c] - along(c, tb)) / (2.0 / 3.0);
    for (int b = 0; b < 12; ++b)
        for (int g = 0; g < 12; ++g)
            for (int r = 0; r < 12; ++r) {
                const double t = (r + g + b) / 33.0;
                // Zero for every grey, so the blue term leaves the fitted grey axis alone;
                // negative where blue is below the average, as -1 / 3 for pure red.
                const double blueness = (b - (r + g + b) / 3.0) / 11.0;
                const std::size_t at = static_cast<std::size_t>(((b * 12 + g) * 12 + r) * 3);
                for (int c = 0; c < 3; ++c) {
                    const double v = along(c, t) + blueTerm[c] * blueness;
                    table[at + static_cast<std::size_t>(c)] =
                        static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
                }
            }
    return table;
}

const std::array<SkyTintTable, 3>& tables() {
    // Lives until the program ends, so pointers from skyTintTable stay valid. The order must match
    // the indexes used there.
    static const std::array<SkyTintTable, 3> all{
        makeTable({{105, 120, 120}, {123, 137, 138}, {246, 250, 250}, {52, 119, 194}}),
        makeTable({{69, 134, 212}, {170, 193, 207}, {183, 204, 217}, {70, 136, 214}}),
        makeTable({{4, 5, 30}, {22, 26, 47}, {22, 26, 47}, {8, 11, 37}}),
    };
    return all;
}

} // namespace

const SkyTintTable* skyTintTable(std::string_view cubeName) {
    if (cubeName == "neighborhood-sky2-envcube") return &tables()[0];
    if (cubeName == "skymap-generic-day-highres-envcube") return &tables()[1];
    if (cubeName == "skymap-generic-night-envcube") return &tables()[2];
    return nullptr;
}

void tintPixels(const SkyTintTable& table, std::span<std::uint8_t> rgba) {
    for (std::size_t p = 0; p + 4 <= rgba.size(); p += 4) {
        std::array<int, 3> index{};
        std::array<float, 3> fraction{};
        for (int c = 0; c < 3; ++c) {
            // 255 / 11 = 23.1818 maps a byte to a grid position from 0 to 11. Capping the index at
            // 10 keeps the upper neighbour inside the grid: byte 255 gets index 10 and a fraction
            // of about 1, so point 11 takes the weight.
            const float f = static_cast<float>(rgba[p + static_cast<std::size_t>(c)]) / 23.181818f;
            index[c] = std::min(10, static_cast<int>(f));
            fraction[c] = f - static_cast<float>(index[c]);
        }
        std::array<float, 3> mix{0, 0, 0};
        for (int corner = 0; corner < 8; ++corner) {
            // Bits 0, 1 and 2 of corner pick the lower or upper neighbour in red, green and blue;
            // the eight weights sum to 1.
            const int dr = corner & 1, dg = (corner >> 1) & 1, db = (corner >> 2) & 1;
            const float w = (dr ? fraction[0] : 1 - fraction[0]) * (dg ? fraction[1] : 1 - fraction[1]) *
                            (db ? fraction[2] : 1 - fraction[2]);
            const std::size_t at =
                static_cast<std::size_t>((((index[2] + db) * 12 + index[1] + dg) * 12 + index[0] + dr) * 3);
            for (int c = 0; c < 3; ++c) mix[c] += w * table[at + static_cast<std::size_t>(c)];
        }
        for (int c = 0; c < 3; ++c)
            rgba[p + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::clamp(mix[c] + 0.5f, 0.0f, 255.0f));
    }
}

bool tintSkyCube(std::string_view cubeName, std::vector<Image>& faces) {
    const SkyTintTable* table = skyTintTable(cubeName);
    if (!table) return false;
    for (auto& face : faces) tintPixels(*table, face.pixels);
    return true;
}

BumpTables bumpTables(float k) {
    BumpTables t;
    const double a = 1020.0 / k;
    // Equals 8192 * k, the largest scale entry. It is halved until it fits 16 bits, and
    // bumpNormals shifts the slopes left by the same count to make up for it: k = 4 gives 32768,
    // so the shift is 1 and the entry 16384.
    double c = (k / 1020.0) * 8355840.0;
    int s = 0;
    while (c > 32767 && s < 30) {
        ++s;
        c /= 2;
    }
    t.shift = s;
    const double bigC = 8355840.0 / std::ldexp(1.0, s);
    const double bigD = a * 32640.0;
    t.scaleTable.resize(16384);
    t.depthTable.resize(16384);
    double q = 1.0 / a;
    const auto store = [](double v) {
        return static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
    };
    for (int i = 0; i < 16384; ++i) {
        const double x = 64.0 * i + a * a;
        // One Newton step towards 1 / sqrt(x), starting from the previous entry's q, so the
        // entries must be filled in ascending order. Entry 0 starts at its exact value 1 / a.
        q = q * (1.5 - 0.5 * q * q * x);
        t.scaleTable[static_cast<std::size_t>(i)] = store(bigC * q);
        t.depthTable[static_cast<std::size_t>(i)] = store(bigD * q);
    }
    return t;
}

std::vector<std::uint8_t> bumpNormals(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height,
                                      float bumpScale) {
    const std::uint64_t count = static_cast<std::uint64_t>(width) * height;
    if (count == 0 || heights.size() != count || !std::isfinite(bumpScale) || !(bumpScale > 0)) return {};
    const BumpTables t = bumpTables(bumpScale);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(count) * 4);
    const auto at = [&](std::int64_t x, std::int64_t y) {
        // Adding the width before the second remainder wraps -1 to the last column, since % keeps
        // the sign in C++.
        x = (x % width + width) % width;
        y = (y % height + height) % height;
        return static_cast<int>(heights[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)]);
    };
    const auto channel = [](std::int64_t product) -> std::uint8_t {
        // From 2^23 on, the shifted value plus 128 would reach 256 and wrap to 0 in a byte.
        if (product >= 8388608) return 255;
        if (product < -8388608) return 0;
        return static_cast<std::uint8_t>((product >> 16) + 128);
    };
    for (std::int64_t y = 0; y < height; ++y)
        for (std::int64_t x = 0; x < width; ++x) {
            const int ul = at(x - 1, y - 1), ur = at(x + 1, y - 1), dl = at(x - 1, y + 1), dr = at(x + 1, y + 1);
            // Works out as the left corners minus the right ones, and dy as the upper minus the
            // lower. Left 100 and right 110 at scale 1 give dx = -20, dy = 0 and the pixel (125,
            // 128, 255, 255); level ground gives (128, 128, 255, 255).
            const int dx = (ul - dr) - (ur - dl);
            const int dy = (ul - dr) + (ur - dl);
            const auto i = static_cast<std::size_t>(std::min((dx * dx + dy * dy) >> 6, 16383));
            const auto sx = static_cast<std::int16_t>(static_cast<std::uint16_t>(dx << t.shift));
            const auto sy = static_cast<std::int16_t>(static_cast<std::uint16_t>(dy << t.shift));
            const std::size_t o = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
            out[o] = channel(static_cast<std::int64_t>(t.scaleTable[i]) * sx);
            out[o + 1] = channel(static_cast<std::int64_t>(t.scaleTable[i]) * sy);
            out[o + 2] = static_cast<std::uint8_t>(std::clamp((t.depthTable[i] >> 8) + 128, 0, 255));
            out[o + 3] = 255;
        }
    return out;
}

} // namespace ts2::scene
