/*
 * Paints the light of a LightGrid into packed texels, alpha in the top byte, then red, green and
 * blue. tileTexels comes first: it sizes the TexelGrid and blends the light of each tile's cells,
 * and of the neighbours open to them, into it. addRoomTexels, addOutdoorTexels and addToTexels
 * then add further colour on top, saturating at 255; the first two do nothing when the texels do
 * not fit the grid. lightColour and roomLightColour compute such colours to add, and wallBlock
 * separately resizes a small block of wall samples.
 */
#include "scene/light_map_texels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ts2::scene::lightmaptexels {

namespace {

using Color = std::array<float, 3>;

// Light-grid direction k as a step in cells.
constexpr std::array<std::array<int, 2>, 8> kSteps{
    {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}}};

std::uint8_t channelOf(std::uint32_t texel, int shift) { return std::uint8_t((texel >> shift) & 0xFF); }

// The 64 mask bits of a diagonal kind on a level: bit r × 8 + c set for half 0.
std::array<bool, 64> maskOf(int kind, bool ground) {
    // Worked out once per call of the adding functions, so that their texel loops only look up a
    // bit.
    std::array<bool, 64> mask{};
    for (int r = 0; r < kTexelsPerTile; ++r)
        for (int c = 0; c < kTexelsPerTile; ++c) mask[std::size_t(r * 8 + c)] = inHalfZero(kind, ground, c, r);
    return mask;
}

// The inner 2 by 2 entries are the tile's own cells, and the ring around them is what those cells
// see of their neighbours.
struct Samples {
    std::array<Color, 16> at{}; // column + 4 × row
};

// Reads light for one slot number at a time, following open and farSlot bits across cell borders.
// It keeps a reference, so the grid must outlive it.
class TileSampler {
public:
    explicit TileSampler(const LightGrid& grid) : g_(grid) {}

    const LightGrid::Slot* slotOf(int cx, int cy, int s) const {
        const auto* cell = g_.cellAt(cx, cy);
        return cell ? &cell->slots[std::size_t(s)] : nullptr;
    }

    // The light a used slot gives, the outside ambient taken off outdoors when the grid says so.
    Color lightOf(const LightGrid::Slot& slot) const {
        Color c = slot.light;
        if (g_.outdoorSampleLessAmbient && slot.outside)
            for (std::size_t i = 0; i < 3; ++i) c[i] -= g_.outsideAmbient[i];
        return c;
    }

    // A cell off the grid gives black. An unused slot falls back to the ambient light, which
    // cancels to zero outdoors when the outside ambient is to be taken off.
    Color middle(int cx, int cy, int s) const {
        const auto* slot = slotOf(cx, cy, s);
        if (!slot) return {0, 0, 0};
        if (slot->used) return lightOf(*slot);
        Color c = slot->outside ? g_.outsideAmbient : g_.insideAmbient;
        if (g_.outdoorSampleLessAmbient && slot->outside)
            for (std::size_t i = 0; i < 3; ++i) c[i] -= g_.outsideAmbient[i];
        return c;
    }

    // Null means that no light crosses here: the direction is closed, the cell is off the grid or
    // the slot met is not part of the floor. Callers then use a substitute.
    const LightGrid::Slot* neighbour(int cx, int cy, int s, int k) const {
        const auto* slot = slotOf(cx, cy, s);
        if (!slot || !((slot->open >> k) & 1)) return nullptr;
        const int nx = cx + kSteps[std::size_t(k)][0], ny = cy + kSteps[std::size_t(k)][1];
        const auto* cell = g_.cellAt(nx, ny);
        if (!cell) return nullptr;
        const auto& other = cell->slots[((slot->farSlot >> k) & 1) ? 1 : 0];
        return other.used ? &other : nullptr;
    }

    // Fills the inner entries first, because each ring entry starts from the value of the inner
    // cell it touches. A blocked neighbour thus repeats the cell's own light, and light does not
    // show through a wall.
    Samples samples(int x, int y, int s) const {
        Samples out;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) out.at[std::size_t(1 + i + 4 * (1 + j))] = middle(2 * x + i, 2 * y + j, s);
        // The direction to look in for the left and right ring columns, by row. Column 0, row 0
        // looks in direction 1 from the tile's cell (0, 0); column 3, row 2 looks in direction 6
        // from cell (1, 1).
        static constexpr std::array<int, 4> lowX{1, 2, 2, 3}, highX{7, 6, 6, 5};
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col) {
                if (col >= 1 && col <= 2 && row >= 1 && row <= 2) continue;
                const int k = col == 0 ? lowX[std::size_t(row)] : col == 3 ? highX[std::size_t(row)] : row == 0 ? 0 : 4;
                const int mi = std::clamp(col, 1, 2) - 1, mj = std::clamp(row, 1, 2) - 1;
                const int cx = 2 * x + mi, cy = 2 * y + mj;
                Color value = out.at[std::size_t(mi + 1 + 4 * (mj + 1))];
                if (const auto* n = neighbour(cx, cy, s, k)) {
                    value = lightOf(*n);
                } else if (k % 2 == 1) {
                    // A blocked diagonal takes the mean of the two straight neighbours on either
                    // side of it, or the one that is open. The modulo turns direction 8 into 0
                    // when k is 7.
                    const auto* a = neighbour(cx, cy, s, k - 1);
                    const auto* b = neighbour(cx, cy, s, (k + 1) % 8);
                    if (a && b) {
                        const Color la = lightOf(*a), lb = lightOf(*b);
                        for (std::size_t c = 0; c < 3; ++c) value[c] = (la[c] + lb[c]) * 0.5f;
                    } else if (a || b) {
                        value = lightOf(a ? *a : *b);
                    }
                }
                out.at[std::size_t(col + 4 * row)] = value;
            }
        return out;
    }

private:
    const LightGrid& g_;
};

// Bilinear blend of the 4 by 4 samples at (u, v), where 0 to 1 spans the tile.
Color interpolate(const Samples& s, float u, float v) {
    // Sample column 1 sits at u = 0.25, the middle of the first half tile, so u = 0 gives a = 0.5,
    // halfway between the ring and the first inner column. The clamp to 2 keeps col + 1 within the
    // four columns.
    const float a = 2 * u + 0.5f, b = 2 * v + 0.5f;
    const int col = std::clamp(int(std::floor(a)), 0, 2), row = std::clamp(int(std::floor(b)), 0, 2);
    const float fa = a - float(col), fb = b - float(row);
    Color out{};
    for (std::size_t c = 0; c < 3; ++c) {
        const float p00 = s.at[std::size_t(col + 4 * row)][c], p10 = s.at[std::size_t(col + 1 + 4 * row)][c];
        const float p01 = s.at[std::size_t(col + 4 * (row + 1))][c],
                    p11 = s.at[std::size_t(col + 1 + 4 * (row + 1))][c];
        out[c] = (1 - fb) * ((1 - fa) * p00 + fa * p10) + fb * ((1 - fa) * p01 + fa * p11);
    }
    return out;
}

// Guards the unchecked indexing of texelOf: the adding functions may only run on texels laid out
// for this very grid size.
bool texelsFit(const TexelGrid& texels, const LightGrid& grid) {
    return grid.valid() && texels.width == kTexelsPerTile * grid.width &&
           texels.height == kTexelsPerTile * grid.height &&
           texels.texels.size() == std::size_t(texels.width) * std::size_t(texels.height);
}

std::uint32_t& texelOf(TexelGrid& t, int x, int y, int c, int r) {
    return t.texels[std::size_t(kTexelsPerTile * y + r) * std::size_t(t.width) + std::size_t(kTexelsPerTile * x + c)];
}

// Whether slot s of any of the tile's four cells is used (and, with `outside`, marked outside).
bool anyCell(const LightGrid& g, int x, int y, int s, bool outside) {
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
            if (const auto* cell = g.cellAt(2 * x + i, 2 * y + j)) {
                const auto& slot = cell->slots[std::size_t(s)];
                if (slot.used && (!outside || slot.outside)) return true;
            }
    return false;
}

} // namespace

std::optional<std::uint32_t> TexelGrid::texelAt(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
    const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
    if (i >= texels.size()) return std::nullopt;
    return texels[i];
}

// Keeps a pointer to the settings' list of lights, so the settings must outlive the block.
LightsBlock LightsBlock::of(const lotlighting::Settings& settings) {
    return {&settings.incidenceLights, settings.skyColor, settings.terrainStrength};
}

// Chooses the side of a diagonal tile a texel belongs to. For kind 1 on the ground the line c + r
// = 7 goes to half 0, on other levels to the other half, because the two place their texels
// differently within the tile. For kind 2 the line c = r goes to the other half on all levels.
bool inHalfZero(int kind, bool ground, int c, int r) {
    if (kind == 1) return ground ? c + r <= 7 : c + r <= 6;
    if (kind == 2) return c > r;
    return true;
}

std::uint8_t texelByte(float v) {
    // NaN must be handled before the clamp, since converting it to a byte is undefined; its sign
    // bit picks black or full.
    if (std::isnan(v)) return std::signbit(v) ? 0 : 255;
    // Scaling by 256 sends 0.5 to exactly 128, while 1.0 would give 256 and is held at 255.
    const double x = std::clamp(double(v) * 256.0, 0.0, 255.0);
    // Rounds to the nearest integer, halves to even, in the default rounding mode: 1.5 × 2^52
    // leaves no fraction bits.
    constexpr double kShift = 6755399441055744.0;
    // The result relies on the addition and subtraction being carried out as written; compiler
    // options that let floating-point sums be rearranged would remove the rounding.
    const double rounded = (x + kShift) - kShift;
    return std::uint8_t(rounded);
}

std::uint32_t encodeTexel(const Color& light) {
    return 0xFF000000u | std::uint32_t(texelByte(light[0])) << 16 | std::uint32_t(texelByte(light[1])) << 8 |
           std::uint32_t(texelByte(light[2]));
}

// Halves the light, so 1.0 at scale 1 gives 128 and 2.0 gives full strength. The negated test also
// sends NaN to 0.
std::uint8_t halfStrength(double v, double scale) {
    const double x = v * 0.5 * scale;
    if (!(x > 0)) return 0;
    const auto q = std::int32_t(std::nearbyint(std::min(x, 1.0) * 256.0));
    // Only 256 is lowered by this, to 255, so that full strength fits the byte; smaller values
    // pass unchanged.
    return std::uint8_t(q - q / 256);
}

// Adds channel by channel so that no carry spills into the next one: 200 + 100 stays at 255. The
// texel keeps its alpha, and that of the colour is ignored.
std::uint32_t addColour(std::uint32_t texel, std::uint32_t colour) {
    std::uint32_t out = texel & 0xFF000000u;
    for (const int shift : {16, 8, 0}) {
        const std::uint32_t sum = std::uint32_t(channelOf(texel, shift)) + channelOf(colour, shift);
        out |= std::min<std::uint32_t>(sum, 255) << shift;
    }
    return out;
}

std::uint32_t packed(walllight::Pixel p) {
    return std::uint32_t(p.a) << 24 | std::uint32_t(p.r) << 16 | std::uint32_t(p.g) << 8 | p.b;
}

// Tiles without a floor keep defaultTexel, and a grid that is not valid gives an empty result.
TexelGrid tileTexels(const LightGrid& grid, std::uint32_t defaultTexel) {
    TexelGrid out;
    if (!grid.valid()) return out;
    out.width = kTexelsPerTile * grid.width;
    out.height = kTexelsPerTile * grid.height;
    out.texels.assign(std::size_t(out.width) * std::size_t(out.height), defaultTexel);
    const bool ground = grid.level == 0;
    const TileSampler sampler(grid);
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            const auto& tile = grid.tiles[std::size_t(y) * std::size_t(grid.width) + std::size_t(x)];
            if (!tile.hasFloor) continue;
            const bool diagonal = tile.diagonal == 1 || tile.diagonal == 2;
            for (int s = 0; s < 2; ++s) {
                if (!anyCell(grid, x, y, s, false)) continue;
                if (!diagonal && s == 1) continue;
                const Samples samples = sampler.samples(x, y, s);
                // A diagonal tile cannot take this short cut, as filling the whole tile would
                // overwrite the half drawn for the other slot.
                if (!diagonal && std::all_of(samples.at.begin(), samples.at.end(),
                                             [&](const Color& c) { return c == samples.at[0]; })) {
                    // Every sample alike: the whole tile takes that light.
                    const std::uint32_t flat = encodeTexel(samples.at[0]);
                    for (int r = 0; r < kTexelsPerTile; ++r)
                        std::fill_n(&texelOf(out, x, y, 0, r), kTexelsPerTile, flat);
                    continue;
                }
                for (int r = 0; r < kTexelsPerTile; ++r)
                    for (int c = 0; c < kTexelsPerTile; ++c) {
                        float u = 0, v = 0;
                        if (ground) {
                            // On the ground the texels are sampled at their middles, from 1/16 to
                            // 15/16, but on diagonal tiles u starts at the texel's low edge.
                            u = diagonal ? float(c) / 8 : (float(c) + 0.5f) / 8;
                            v = (float(r) + 0.5f) / 8;
                        } else {
                            // On other levels the first and last texels lie exactly on the tile's
                            // edges, so u runs from 0 to 1 in steps of 1/7.
                            u = float(c) / 7;
                            v = float(r) / 7;
                        }
                        if (diagonal) {
                            // These tests split the tile just as inHalfZero does, and the two must
                            // be changed together. On the ground with diagonal 1, c + r = 7 gives
                            // u + v = 0.9375, which is half 0; on other levels it gives 1, which
                            // is the other half.
                            const bool half0 = tile.diagonal == 1 ? 0.99f > u + v : -0.01f > v - u;
                            if (half0 != (s == 0)) continue;
                        }
                        texelOf(out, x, y, c, r) = encodeTexel(interpolate(samples, u, v));
                    }
            }
        }
    return out;
}

// Adds the colour of the room on each side of a tile; it returns at once if there is no colour
// function to ask.
void addRoomTexels(TexelGrid& texels, const LightGrid& grid, const RoomColour& roomColour) {
    if (!roomColour || !texelsFit(texels, grid)) return;
    const bool ground = grid.level == 0;
    const std::array<std::array<bool, 64>, 2> masks{maskOf(1, ground), maskOf(2, ground)};
    const auto roomOf = [&](int x, int y, int s) -> std::int16_t {
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                if (const auto* cell = grid.cellAt(2 * x + i, 2 * y + j)) {
                    const auto& slot = cell->slots[std::size_t(s)];
                    // The first used cell with a room speaks for the whole side; if none has one,
                    // the result is 0 and nothing is added.
                    if (slot.used && slot.room != 0) return slot.room;
                }
        return 0;
    };
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            const auto& tile = grid.tiles[std::size_t(y) * std::size_t(grid.width) + std::size_t(x)];
            if (!tile.hasFloor) continue;
            const bool diagonal = tile.diagonal == 1 || tile.diagonal == 2;
            const std::int16_t r0 = roomOf(x, y, 0), r1 = roomOf(x, y, 1);
            // The colour function is asked once per side and tile rather than per texel, and only
            // for positive room numbers.
            const std::uint32_t m = r0 > 0 ? packed(roomColour(r0)) & 0x00FFFFFFu : 0;
            const std::uint32_t t = diagonal && r1 > 0 ? packed(roomColour(r1)) & 0x00FFFFFFu : 0;
            for (int r = 0; r < kTexelsPerTile; ++r)
                for (int c = 0; c < kTexelsPerTile; ++c) {
                    const bool other = diagonal && !masks[std::size_t(tile.diagonal - 1)][std::size_t(r * 8 + c)];
                    auto& texel = texelOf(texels, x, y, c, r);
                    texel = addColour(texel, other ? t : m);
                }
        }
}

// Adds sky and sun to the tile halves that lie in no room. Without an outdoor function each such
// texel gets the same colour, that of a surface facing straight up in full sun.
void addOutdoorTexels(TexelGrid& texels, const LightGrid& grid, const LightsBlock& lights,
                      const OutdoorFunction& outdoor) {
    if (!texelsFit(texels, grid)) return;
    const bool ground = grid.level == 0;
    const std::array<std::array<bool, 64>, 2> masks{maskOf(1, ground), maskOf(2, ground)};
    const std::uint32_t plain = lightColour(lights, {0, 0, 1}, 1.0f);
    bool cached = false;
    std::array<float, 3> lastNormal{};
    float lastVisibility = 0;
    std::uint32_t lastColour = 0;
    for (int y = 0; y < grid.height; ++y)
        for (int x = 0; x < grid.width; ++x) {
            const auto& tile = grid.tiles[std::size_t(y) * std::size_t(grid.width) + std::size_t(x)];
            if (!tile.hasFloor) continue;
            const bool diagonal = tile.diagonal == 1 || tile.diagonal == 2;
            const bool out0 = anyCell(grid, x, y, 0, true), out1 = anyCell(grid, x, y, 1, true);
            // Slot 1 counts only on diagonal tiles.
            if (!out0 && !(diagonal && out1)) continue;
            for (int r = 0; r < kTexelsPerTile; ++r)
                for (int c = 0; c < kTexelsPerTile; ++c) {
                    const bool half0 = !diagonal || masks[std::size_t(tile.diagonal - 1)][std::size_t(r * 8 + c)];
                    if (!(half0 ? out0 : out1)) continue;
                    auto& texel = texelOf(texels, x, y, c, r);
                    if (!outdoor) {
                        texel = addColour(texel, plain);
                        continue;
                    }
                    const OutdoorTexel sun = outdoor(x, y, c, r);
                    // Neighbouring texels often share a normal and visibility, so the last colour
                    // is kept and reused. Comparing the bytes makes the match exact, and a NaN
                    // still matches itself, which == would not allow.
                    if (!cached || std::memcmp(&sun.normal, &lastNormal, sizeof lastNormal) != 0 ||
                        std::memcmp(&sun.sunVisibility, &lastVisibility, sizeof lastVisibility) != 0) {
                        lastColour = lightColour(lights, sun.normal, sun.sunVisibility);
                        lastNormal = sun.normal;
                        lastVisibility = sun.sunVisibility;
                        cached = true;
                    }
                    // The alpha byte is replaced by the sun level here, unlike in the branch
                    // without an outdoor function, which keeps the texel's alpha.
                    texel = (addColour(texel, lastColour) & 0x00FFFFFFu) | std::uint32_t(sun.sunLevel) << 24;
                }
        }
}

void addToTexels(TexelGrid& texels, std::uint32_t colour) {
    for (auto& t : texels.texels) t = addColour(t, colour);
}

// Each light counts by its intensity and by how squarely it meets the surface, those from behind
// not at all. The sky fills what the lights leave of a total weight of 1. The alpha of the result
// is 0.
std::uint32_t lightColour(const LightsBlock& lights, const std::array<float, 3>& n, float sunFactor) {
    double total = 0;
    std::array<double, 3> sum{0, 0, 0};
    if (lights.lights)
        for (std::size_t i = 0; i < lights.lights->size(); ++i) {
            const auto& light = (*lights.lights)[i];
            const float facing = n[0] * light.direction[0] + n[1] * light.direction[1] + n[2] * light.direction[2];
            double w = double(light.intensity) * std::max(0.0, double(facing));
            // Only the first light in the list is dimmed by the sun factor. The sky makes up for
            // the loss: a lone light of weight 0.6 leaves the sky 0.4, and with a factor of 0 the
            // sky gets the full 1.
            if (i == 0) w *= double(sunFactor);
            total += w;
            for (std::size_t c = 0; c < 3; ++c) sum[c] += double(light.color[c]) * w;
        }
    std::uint32_t out = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        // When the weights add up to more than 1 the sky's share turns negative and takes light
        // away; halfStrength turns a sum below zero into 0.
        const double L = double(lights.skyColor[c]) * (1.0 - total) + sum[c];
        out |= std::uint32_t(halfStrength(L, double(lights.terrainStrength))) << (16 - 8 * int(c));
    }
    return out;
}

// Follows the same steps as halfStrength but in single precision, so the two can round differently
// and are not interchangeable. Colour 1 at amount 1 gives 128.
std::uint32_t roomLightColour(const std::array<float, 3>& colour, float amount) {
    std::uint32_t out = 0;
    for (std::size_t c = 0; c < 3; ++c) {
        const float x = colour[c] * 0.5f * amount;
        std::uint8_t byte = 0;
        if (x > 0) {
            const auto q = std::int32_t(std::nearbyint(std::min(x, 1.0f) * 256.0f));
            byte = std::uint8_t(q - q / 256);
        }
        out |= std::uint32_t(byte) << (16 - 8 * int(c));
    }
    return out;
}

// Subtracts the base light from 4 columns of 8 samples, scales the rest and fits it to w by h
// texels. The samples are stored column by column and read from the last row up, so row 0 of the
// block comes from sample row 7.
std::vector<std::uint32_t> wallBlock(const std::array<walllight::Pixel, 32>& samples, int w, int h,
                                     const std::array<float, 3>& base, float scale, float fallOff) {
    // A width of at least 2 keeps the division by w - 1 below from being one by zero.
    if (w < 2 || w > 64 || h < 1 || h > 256) return {};
    std::vector<std::uint32_t> block(std::size_t(w) * std::size_t(h), 0);
    const auto at = [&](int c, int r) -> std::uint32_t& {
        return block[std::size_t(r) * std::size_t(w) + std::size_t(c)];
    };
    if (w == 4 && h == 8) {
        const std::uint32_t b = encodeTexel(base);
        const double scaled = std::nearbyint(double(scale) * 4096.0);
        // The scale as a whole number of 1/4096 parts. NaN becomes 0 and the clamp bounds the
        // value, so both the conversion and the products below stay within 64 bits.
        const auto s = std::int64_t(std::clamp(std::isnan(scaled) ? 0.0 : scaled, -1000000.0, 1000000.0));
        for (int i = 0; i < 8; ++i)
            for (int c = 0; c < 4; ++c) {
                const std::uint32_t sample = packed(samples[std::size_t(c * 8 + 7 - i)]);
                std::uint32_t texel = 0xFF000000u;
                for (const int shift : {16, 8, 0}) {
                    const std::int64_t d = std::int64_t(channelOf(sample, shift)) - channelOf(b, shift);
                    // Multiplying by 16 and shifting by 16 divides by 4096, rounding down. With
                    // scale 1.5, s is 6144, and a sample of 100 over a base of 20 gives 80 * 6144
                    // / 4096 = 120. Negative results are clamped to 0 in the next line.
                    const std::int64_t v = (d * s * 16) >> 16;
                    texel |= std::uint32_t(std::clamp<std::int64_t>(v, 0, 255)) << shift;
                }
                at(c, i) = texel;
            }
        return block;
    }
    const auto resample = [&](int rows, float step) {
        const float columnStep = float(2.0 / double(w - 1));
        for (int i = 0; i < rows; ++i)
            for (int c = 0; c < w; ++c) {
                // Columns run from 0.5 to 2.5 and rows from 6.5 downwards, half a sample in from
                // the outermost ones, so each texel blends up to four neighbouring samples.
                const float x = 0.5f + float(c) * columnStep, y = 6.5f - float(i) * step;
                const int x0 = std::clamp(int(std::floor(x)), 0, 3), x1 = std::clamp(int(std::ceil(x)), 0, 3);
                const int y0 = std::clamp(int(std::floor(y)), 0, 7), y1 = std::clamp(int(std::ceil(y)), 0, 7);
                const float fx = x - std::floor(x), fy = y - std::floor(y);
                Color light{};
                const auto channel = [&](int sc, int sr, std::size_t k) {
                    const walllight::Pixel& p = samples[std::size_t(sc * 8 + sr)];
                    const std::uint8_t byte = k == 0 ? p.r : k == 1 ? p.g : p.b;
                    return float(byte) * float(1.0 / 255.0);
                };
                for (std::size_t k = 0; k < 3; ++k) {
                    const float mix = (1 - fy) * ((1 - fx) * channel(x0, y0, k) + fx * channel(x1, y0, k)) +
                                      fy * ((1 - fx) * channel(x0, y1, k) + fx * channel(x1, y1, k));
                    // The base is taken off after blending and before scaling; encodeTexel turns
                    // anything below zero into black.
                    light[k] = (mix - base[k]) * scale;
                }
                at(c, i) = encodeTexel(light);
            }
    };
    if (h == 3 * w) {
        // Spreads the 6 sample rows from 6.5 to 0.5 over the full height, so the last texel row
        // lands on 0.5.
        resample(h, 6.0f / float(h - 1));
    } else if (h % w == 0) {
        // At other multiples of the width the samples cover the first 3 * w rows at most, and the
        // rest fades out. With w = 16 and h = 64, rows 0 to 47 are resampled and rows 48 to 63
        // fade; with h = 16 only the start of the samples is used.
        const int rows = std::min(3 * w, h);
        resample(rows, 6.0f / float(3 * w - 1));
        // The share of light kept from row to row, in 1/4096 parts: a fall-off of 0 gives 4096,
        // which keeps it all, and a fall-off of 1 gives 2926.
        const double factor = std::nearbyint(double(float(0.0625 / (double(fallOff) * 0.4 + 1.0))) * 65536.0);
        const auto f = std::int64_t(std::clamp(std::isnan(factor) ? 0.0 : factor, -1000000.0, 1000000.0));
        for (int i = rows; i < h; ++i)
            for (int c = 0; c < w; ++c) {
                // Each row is worked out from the finished row before it, so rows must be filled
                // in rising order. At a fall-off of 1, a channel of 200 becomes 142 in the next
                // row.
                const std::uint32_t below = at(c, i - 1);
                std::uint32_t texel = 0xFF000000u;
                for (const int shift : {16, 8, 0}) {
                    const std::int64_t v = (std::int64_t(channelOf(below, shift)) * f) >> 12;
                    texel |= std::uint32_t(std::clamp<std::int64_t>(v, 0, 255)) << shift;
                }
                at(c, i) = texel;
            }
    }
    // A height that is no multiple of the width, other than the 4 by 8 case above, leaves the
    // block all zero, alpha included.
    return block;
}

} // namespace ts2::scene::lightmaptexels
