/*
 * Turns a lot's worked-out light grids into the bytes of light-map images the scene already holds.
 * A Filler writes the margin map, then the floor maps, then the wall atlas, building working
 * texels in memory and copying them out as four bytes per pixel. A floor or margin image whose
 * size disagrees with the computed texels keeps its old contents. Incidence maps are made from the
 * picture before the outdoor light goes in, so that step sits between the room and outdoor passes.
 * Scene::addLightMapTexture has to lay out the margin image before fill can write it, and
 * placeWaterLightMap maps that image onto the lot skirts.
 */
#include "scene/lot_light_maps.hpp"

#include "scene/incidence_paint.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene::lotlightmaps {

namespace {

using lightmaptexels::kTexelsPerTile;
using lightmaptexels::LightsBlock;
using lightmaptexels::TexelGrid;

// The floor default is opaque mid grey. The margin map works on differences between grids, so its
// three texel grids share one default, which cancels out where both sides hold it.
constexpr std::uint32_t kFloorDefault = 0xFF808080u;
constexpr std::uint32_t kMarginDefault = 0xFF000000u;

// Gives null for a negative index, which marks an absent map, and for one past the end. The
// pointer aims into scene.textures, so it must not be kept across an addition to that list.
Image* imageAt(Scene& scene, std::int32_t index) {
    if (index < 0 || std::size_t(index) >= scene.textures.size()) return nullptr;
    return &scene.textures[std::size_t(index)];
}

// Working texels are laid out as 0xAARRGGBB, so shift 24 picks alpha, 16 red, 8 green and 0 blue.
std::uint8_t byteOf(std::uint32_t texel, int shift) { return std::uint8_t((texel >> shift) & 0xFF); }

// Red, green, blue, alpha bytes of working texels.
std::vector<std::uint8_t> rgbaBytes(const std::vector<std::uint32_t>& texels) {
    // The byte order changes here: 0xFF102030 comes out as 10 20 30 FF in hexadecimal.
    std::vector<std::uint8_t> out(texels.size() * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        out[4 * i] = byteOf(texels[i], 16);
        out[4 * i + 1] = byteOf(texels[i], 8);
        out[4 * i + 2] = byteOf(texels[i], 0);
        out[4 * i + 3] = byteOf(texels[i], 24);
    }
    return out;
}

// The new picture replaces the target's pixels only when it has exactly the target's size;
// otherwise the target stays as it was. Pixels are swapped in place and no texture is added, so
// pointers to other scene images stay valid.
void putIncidence(Scene& scene, std::int32_t index, const Image& source, float scale, float clamp) {
    Image* target = imageAt(scene, index);
    if (!target) return;
    Image made = incidenceMap(source, scale, clamp);
    if (made.width != target->width || made.height != target->height || !made.hasPixels()) return;
    target->pixels = std::move(made.pixels);
}

std::int32_t roundAway(float v) {
    // Infinities and NaN become 0, and the clamp comes before the cast because converting an
    // out-of-range float to an integer is undefined. Halves go away from zero: 2.5 gives 3 and
    // -2.5 gives -3.
    if (!std::isfinite(v)) return 0;
    return std::int32_t(std::clamp(std::round(double(v)), -2147483648.0, 2147483647.0));
}

// A block's texel (c, r), rows from the bottom, to image texel (x0 + c, y1 - 1 - r).
void writeBlock(Image& image, const std::array<std::int32_t, 4>& rect, int w, const std::vector<std::uint32_t>& block) {
    if (!image.hasPixels()) return;
    // The height follows from the block's size, so w must be at least 1; both callers check that
    // first.
    const int h = int(block.size()) / w;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            // The rectangle is left, top, right, bottom, with right and bottom exclusive. For a
            // rectangle {8, 0, 12, 8} the block's row 0 lands in image row 7 and its row 7 in
            // image row 0.
            const std::int64_t x = std::int64_t(rect[0]) + c, y = std::int64_t(rect[3]) - 1 - r;
            // Texels outside the image are dropped one by one, so a rectangle that hangs over the
            // edge is still partly written.
            if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
            const std::uint32_t t = block[std::size_t(r) * std::size_t(w) + std::size_t(c)];
            std::uint8_t* p = &image.pixels[(std::size_t(y) * image.width + std::size_t(x)) * 4];
            p[0] = byteOf(t, 16);
            p[1] = byteOf(t, 8);
            p[2] = byteOf(t, 0);
            p[3] = byteOf(t, 24);
        }
}

class Filler {
public:
    // An unusable sun is stored as null, so a non-null sun_ guarantees both the shadow grid and
    // the shadow inputs in the methods below.
    Filler(Scene& scene, const lotlighting::Result& result, const lotlighting::Settings& settings, const Sunlight* sun)
        : scene_(scene), result_(result), settings_(settings), sun_(sun && sun->usable() ? sun : nullptr),
          lights_(LightsBlock::of(settings)) {}

    // The image pointers stay good throughout because nothing in these steps adds a texture. Maps
    // with no valid index are skipped.
    void run() {
        auto& block = *scene_.lotLightMaps;
        if (Image* margin = imageAt(scene_, block.texture)) marginMap(*margin);
        for (std::size_t k = 0; k < result_.levels.size(); ++k) floorMap(block, k);
        if (Image* walls = imageAt(scene_, block.wallAtlas)) wallMap(block, *walls);
    }

private:
    // The returned function captures this, so it must not outlive the Filler. Room 0, negative
    // rooms and rooms without a result get an empty pixel; the others get their unlit colour with
    // blue first and alpha 0.
    lightmaptexels::RoomColour roomColour() const {
        return [this](std::int16_t room) -> walllight::Pixel {
            if (room <= 0) return {};
            const auto it = result_.rooms.find(room);
            if (it == result_.rooms.end()) return {};
            const std::uint32_t c = lightmaptexels::roomLightColour(settings_.unlitRoomColor, it->second.unlitAmount);
            return {byteOf(c, 0), byteOf(c, 8), byteOf(c, 16), 0};
        };
    }

    void floorMap(const LotLightMaps& block, std::size_t k) {
        const LightGrid& grid = result_.levels[k];
        const std::int64_t level = std::int64_t(result_.firstLevel) + std::int64_t(k);
        // The result and the scene may start at different levels. With result_.firstLevel 0 and
        // block.firstLevel -1, grid 0 belongs to texture 1.
        const std::int64_t i = level - block.firstLevel;
        if (i < 0 || i >= std::int64_t(block.levelTextures.size())) return;
        TexelGrid texels = lightmaptexels::tileTexels(grid, kFloorDefault);
        Image* target = imageAt(scene_, block.levelTextures[std::size_t(i)]);
        if (!target || texels.texels.empty() || target->width != std::uint32_t(texels.width) ||
            target->height != std::uint32_t(texels.height))
            return;
        lightmaptexels::addRoomTexels(texels, grid, roomColour());
        // extraTextures may be shorter than levelTextures; a level without an entry gets no
        // incidence map. The copy holds the room light but not yet the outdoor light.
        if (std::size_t(i) < block.extraTextures.size()) {
            Image copy;
            copy.width = target->width;
            copy.height = target->height;
            copy.pixels = rgbaBytes(texels.texels);
            putIncidence(scene_, block.extraTextures[std::size_t(i)], copy, settings_.incidenceMapScale,
                         settings_.incidenceMapHeightClamp);
            target = imageAt(scene_, block.levelTextures[std::size_t(i)]);
        }
        // Without a usable sun this stays an empty function, and addOutdoorTexels is called with
        // it all the same.
        lightmaptexels::OutdoorFunction outdoor;
        if (sun_)
            outdoor = [this, level](int tx, int ty, int sx, int sy) {
                return lightmaptexels::outdoorTexel(*sun_, int(level), tx, ty, sx, sy);
            };
        lightmaptexels::addOutdoorTexels(texels, grid, lights_, outdoor);
        target->pixels = rgbaBytes(texels.texels);
    }

    void marginMap(Image& m) {
        const LightGrid* ground = result_.levelGrid(0);
        if (!ground) return;
        const TexelGrid G = lightmaptexels::tileTexels(*ground, kMarginDefault);
        const TexelGrid A = lightmaptexels::tileTexels(result_.around, kMarginDefault);
        const TexelGrid B = lightmaptexels::tileTexels(result_.aroundWithoutSources, kMarginDefault);
        // All sizes are checked before any texel is touched. A and B must match the image exactly
        // and be no smaller than G, which keeps the offsets and lookups below in range.
        if (G.texels.empty() || A.width != B.width || A.height != B.height || std::uint32_t(A.width) != m.width ||
            std::uint32_t(A.height) != m.height || A.width < G.width || A.height < G.height || !m.hasPixels())
            return;
        // The ground grid is centred in the wider one. With A 320 texels wide and G 256, mx is 32.
        const int mx = (A.width - G.width) / 2, my = (A.height - G.height) / 2;
        const lotshadow::Grid* wide = sun_ ? sun_->wideGrid : nullptr;
        const std::size_t cells = std::size_t(A.width) * std::size_t(A.height);
        // A wide shadow grid must have one cell per margin texel; one of any other size is ignored
        // and alpha stays 255.
        if (wide && (wide->width != A.width || wide->height != A.height || wide->ground.size() != cells ||
                     wide->shade.size() != cells))
            wide = nullptr;
        const auto at = [](const TexelGrid& t, int x, int y) { return t.texels[std::size_t(y) * t.width + x]; };
        for (int y = 0; y < A.height; ++y)
            for (int x = 0; x < A.width; ++x) {
                // Outside the lot, cx and cy clamp to the nearest ground texel on its edge;
                // inside, they name the texel itself and clamping changes nothing.
                const int cx = std::clamp(x - mx, 0, G.width - 1), cy = std::clamp(y - my, 0, G.height - 1);
                const bool inside = cx == x - mx && cy == y - my;
                std::uint8_t* p = &m.pixels[(std::size_t(y) * m.width + std::size_t(x)) * 4];
                for (int k = 0; k < 3; ++k) {
                    const int shift = 8 * k; // blue, green, red
                    // The light that sources add at the ground texel: the lot's own grid minus the
                    // surroundings computed without sources, kept from going negative.
                    const int l =
                        std::max(int(byteOf(at(G, cx, cy), shift)) - int(byteOf(at(B, cx + mx, cy + my), shift)), 0);
                    int value = l;
                    if (!inside) {
                        // Past the edge, the light D that sources add here is scaled by how the
                        // lot's own value l compares with the wide grid's value E at the nearest
                        // edge texel, so the picture joins up at the border. With D 20, l 60 and E
                        // 40 the result is 30. Where E is 0 there is no ratio to take and D is
                        // used alone.
                        const int D = std::max(int(byteOf(at(A, x, y), shift)) - int(byteOf(at(B, x, y), shift)), 0);
                        const int E = std::max(int(byteOf(at(A, cx + mx, cy + my), shift)) -
                                                   int(byteOf(at(B, cx + mx, cy + my), shift)),
                                               0);
                        value = E > 0 ? D * l / E : D;
                    }
                    p[k] = std::uint8_t(std::clamp(value, 0, 255));
                }
                std::uint8_t alpha = 255;
                if (wide) {
                    const std::size_t i = std::size_t(y) * std::size_t(A.width) + std::size_t(x);
                    // Alpha carries how much sun reaches the ground here: a visibility of 0.5 is
                    // stored as 128.
                    const float v = visibility(wide->shade[i], wide->ground[i], sun_->shadeScale);
                    alpha = std::uint8_t(std::clamp(std::round(255.0 * double(v)), 0.0, 255.0));
                }
                p[3] = alpha;
            }
    }

    // Adds the outdoor light to one face texel by texel, dimmed by the shadow at each texel's
    // height. Needs sun_ to be set. The key is the level followed by the two end points.
    void wallSun(std::vector<std::uint32_t>& block, int w, int h, const std::array<std::int32_t, 5>& key,
                 const std::array<float, 3>& n) const {
        const float x0 = float(key[1]), y0 = float(key[2]), x1 = float(key[3]), y1 = float(key[4]);
        const int L = key[0];
        const auto& in = *sun_->shadowInputs;
        const float e0 = lotshadow::heightAt(in, x0, y0, L), e1 = lotshadow::heightAt(in, x1, y1, L);
        const float t0 = lotshadow::heightAt(in, x0, y0, L + 1), t1 = lotshadow::heightAt(in, x1, y1, L + 1);
        const float base = std::min(e0, e1);
        // The face is measured from its lower foot to its higher top and rounded up to a whole
        // unit, so a face on a slope is sampled over one upright rectangle.
        const float H = std::ceil(std::max(t0, t1) - base);
        const bool fast = w == 4 && h == 8;
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) {
                // In a 4 by 8 block the outer texels lie beyond the face: columns fall at -0.25,
                // 0.25, 0.75 and 1.25 of its length, and rows run from -1/12 to 13/12 of its
                // height. In other sizes the first and last texels lie on the ends.
                const float fc = fast ? -0.25f + 0.5f * float(c) : float(c) / float(w - 1);
                const float fr = fast ? -1.0f / 12 + float(r) / 6 : (h > 1 ? float(r) / float(h - 1) : 0.0f);
                // The sample point is moved an eighth of a tile along the normal, so the shade is
                // read in front of the wall instead of on its line.
                const float px = x0 + (x1 - x0) * fc + n[0] / 8, py = y0 + (y1 - y0) * fc + n[1] / 8;
                const float z = base + fr * H;
                const float v = visibility(sun_->grid->shadeAt(px, py), z, sun_->shadeScale);
                auto& t = block[std::size_t(r) * std::size_t(w) + std::size_t(c)];
                t = lightmaptexels::addColour(t, lightmaptexels::lightColour(lights_, n, v));
            }
    }

    void wallMap(const LotLightMaps& block, Image& W) {
        // This starts as a copy of the atlas, so texels no face covers keep the same bytes in both
        // pictures.
        Image shown = W; // W', the faces without the outdoor light, for the incidence map
        const auto& walls = result_.wallLight;
        // With no incidence lights this is zero, the product with a face's normal is never above
        // 0, and no face goes through wallSun.
        const std::array<float, 2> sunXY = settings_.incidenceLights.empty()
                                               ? std::array<float, 2>{0, 0}
                                               : std::array<float, 2>{settings_.incidenceLights[0].direction[0],
                                                                      settings_.incidenceLights[0].direction[1]};
        const auto colour = roomColour();
        for (const auto& wall : walls.walls)
            for (const auto& seg : wall.segments) {
                // The order of the ends is part of the key: (0,0) to (1,0) and (1,0) to (0,0) are
                // two faces, with opposite normals.
                const std::array<std::int32_t, 5> key{wall.level, roundAway(seg.x0), roundAway(seg.y0),
                                                      roundAway(seg.x1), roundAway(seg.y1)};
                const auto it = block.wallFaces.find(key);
                if (it == block.wallFaces.end()) continue;
                const auto& rect = it->second;
                const std::int64_t w = std::int64_t(rect[2]) - rect[0], h = std::int64_t(rect[3]) - rect[1];
                if (w < 1 || h < 1 || w > 64 || h > 256) continue;
                const std::array<float, 3> base = wall.room == 0 ? walls.outsideWallLight : std::array<float, 3>{};
                auto texels = lightmaptexels::wallBlock(seg.picture, int(w), int(h), base, 0.5f, walls.wallThreshold);
                if (texels.size() != std::size_t(w * h)) continue;
                if (wall.room >= 1) {
                    // Alpha is masked off so that only the room's colour is added.
                    const std::uint32_t add = lightmaptexels::packed(colour(wall.room)) & 0x00FFFFFFu;
                    for (auto& t : texels) t = lightmaptexels::addColour(t, add);
                    writeBlock(shown, rect, int(w), texels);
                } else {
                    writeBlock(shown, rect, int(w), texels);
                    const float dx = seg.x1 - seg.x0, dy = seg.y1 - seg.y0;
                    const float len = std::sqrt(dx * dx + dy * dy);
                    if (len > 0 && std::isfinite(len)) {
                        // The normal is the segment's direction turned a quarter: a face running
                        // along +x has the normal (0, -1). The length check above prevents a
                        // division by zero.
                        const std::array<float, 3> n{dy / len, -dx / len, 0};
                        if (sun_ && n[0] * sunXY[0] + n[1] * sunXY[1] > 0) {
                            wallSun(texels, int(w), int(h), key, n);
                        } else {
                            // Faces turned from the sun, and all outdoor faces when there is no
                            // sun, take the outdoor light at full visibility.
                            const std::uint32_t add = lightmaptexels::lightColour(lights_, n, 1.0f);
                            for (auto& t : texels) t = lightmaptexels::addColour(t, add);
                        }
                    }
                }
                writeBlock(W, rect, int(w), texels);
            }
        // Faces out in the open take one flat colour of the light from their side.
        for (const auto& record : block.faceRecords) {
            // This pass runs after the segments and so overwrites the atlas for a face that both
            // cover. It leaves shown alone, which keeps the flat colour out of the incidence map.
            const auto& key = record.key;
            const auto it = block.wallFaces.find(key);
            if (it == block.wallFaces.end()) continue;
            const LightGrid* grid = result_.levelGrid(key[0]);
            const float dx = float(key[3] - key[1]), dy = float(key[4] - key[2]);
            const float len = std::sqrt(dx * dx + dy * dy);
            if (!grid || !(len > 0)) continue;
            const std::array<float, 3> n{dy / len, -dx / len, 0};
            // The face's midpoint is moved a quarter tile to its front and looked up in half-tile
            // cells. For (3,2) to (4,2) the point is (3.5, 1.75), which is cell (7, 3).
            const float px = (float(key[1]) + float(key[3])) / 2 + 0.25f * n[0];
            const float py = (float(key[2]) + float(key[4])) / 2 + 0.25f * n[1];
            const auto* cell = grid->cellAt(std::int32_t(std::floor(2 * px)), std::int32_t(std::floor(2 * py)));
            if (!cell || !cell->slots[0].outside) continue;
            const std::uint32_t flat = lightmaptexels::lightColour(lights_, n, 1.0f) | 0xFF000000u;
            const auto& rect = it->second;
            const std::int64_t w = std::int64_t(rect[2]) - rect[0], h = std::int64_t(rect[3]) - rect[1];
            // Bounds the block that is allocated for one face.
            if (w < 1 || h < 1 || w > 4096 || h > 4096) continue;
            writeBlock(W, rect, int(w), std::vector<std::uint32_t>(std::size_t(w * h), flat));
        }
        // The walls use a fixed clamp of 0.8, where the floors take theirs from the settings.
        putIncidence(scene_, block.extraTexture, shown, settings_.incidenceMapScale, 0.8f);
    }

    Scene& scene_;
    const lotlighting::Result& result_;
    const lotlighting::Settings& settings_;
    // Null unless usable() held when the Filler was made.
    const Sunlight* sun_;
    LightsBlock lights_;
};

} // namespace

// With shade 5, z 3 and a scale of 0.25 the depth is 2 and the result 0.5; from a depth of 4 on it
// is 0. The negated test also sends a NaN depth to 1.
float visibility(float shade, float z, float shadeScale) {
    const float d = shade - z;
    if (!(d > 0)) return 1.0f;
    const float v = 1.0f - d * shadeScale;
    return v > 0 ? v : 0.0f;
}

// Does nothing for a scene without light maps. The arguments are held by reference only while this
// call runs.
void fill(Scene& scene, const lotlighting::Result& result, const lotlighting::Settings& settings, const Sunlight* sun) {
    if (!scene.lotLightMaps) return;
    Filler(scene, result, settings, sun).run();
}

} // namespace ts2::scene::lotlightmaps

namespace ts2::scene::lightmaptexels {

// Without a grid, or for a sub-texel outside it, the default OutdoorTexel is returned. On the
// ground level, tiles that outdoorTile accepts use the terrain height and normal; others use the
// tile's height on that level, or 0 when no height function is set.
OutdoorTexel outdoorTexel(const lotlightmaps::Sunlight& sun, int level, int tx, int ty, int sx, int sy) {
    OutdoorTexel out;
    if (!sun.grid) return out;
    const auto& g = *sun.grid;
    const std::int64_t cx = std::int64_t(kTexelsPerTile) * tx + sx, cy = std::int64_t(kTexelsPerTile) * ty + sy;
    if (cx < 0 || cy < 0 || cx >= g.width || cy >= g.height) return out;
    const std::size_t cell = std::size_t(cy) * std::size_t(g.width) + std::size_t(cx);
    if (cell >= g.shade.size()) return out;
    float z = 0;
    if (level == 0 && sun.outdoorTile && sun.outdoorTile(tx, ty)) {
        z = g.groundAt(std::int32_t(cx), std::int32_t(cy));
        if (sun.groundNormal)
            out.normal =
                sun.groundNormal(float(tx) + float(sx) / kTexelsPerTile, float(ty) + float(sy) / kTexelsPerTile);
    } else if (sun.shadowInputs && sun.shadowInputs->heights) {
        z = sun.shadowInputs->heights(tx, ty, level);
    }
    const float d = g.shade[cell] - z;
    out.sunVisibility = lotlightmaps::visibility(g.shade[cell], z, sun.shadeScale);
    if (d > 0) {
        // The level follows the square root of the remaining visibility. With a scale of 0.25 and
        // a depth of 3, 0.25 remains, its root is 0.5 and the level is 128. The cap at 255 stops a
        // result of 256 from wrapping to 0 in a byte.
        const double root = std::sqrt(std::max(0.0, 1.0 - double(sun.shadeScale) * double(d)));
        out.sunLevel = std::uint8_t(std::min(255.0, std::nearbyint(256.0 * root)));
    }
    return out;
}

} // namespace ts2::scene::lightmaptexels

namespace ts2::scene {

// Safe to repeat: once the block has a margin texture, further calls return at once.
void Scene::addLightMapTexture() {
    if (!lotLightMaps || lotLightMaps->texture >= 0) return;
    auto& block = *lotLightMaps;
    // The index of level 0 in the list: a block starting at level -1 has it at 1. A block that
    // starts above 0 has no ground level and gets no margin.
    const std::int64_t i = -std::int64_t(block.firstLevel);
    if (i < 0 || i >= std::int64_t(block.levelTextures.size())) return;
    const Image* ground = textureAt(block.levelTextures[std::size_t(i)]);
    if (!ground) return;
    const std::int32_t m = lotlighting::aroundMargin(std::int32_t(ground->width / 8), std::int32_t(ground->height / 8));
    if (m <= 0) return;
    Image margin;
    // Eight texels per tile, with m more tiles on each side: a 256 texel ground map is 32 tiles,
    // and a margin of 4 makes it 40 tiles or 320 texels.
    margin.width = (ground->width / 8 + 2 * std::uint32_t(m)) * 8;
    margin.height = (ground->height / 8 + 2 * std::uint32_t(m)) * 8;
    margin.pixels.assign(std::size_t(margin.width) * margin.height * 4, 0);
    // The ground image's size has to be read before this, since growing the list may move the
    // images that ground points into.
    textures.push_back(std::move(margin));
    block.texture = std::int32_t(textures.size() - 1);
    block.margin = m;
}

void Scene::placeWaterLightMap(const Transform& lotPlacement) {
    if (!lotLightMaps) return;
    const Image* margin = textureAt(lotLightMaps->texture);
    if (!margin || margin->width == 0 || margin->height == 0) return;
    // The inverse placement takes a world point back to lot tiles; adding the margin and scaling
    // by 8 over the width gives the texture coordinate. With a margin of 4 and a width of 320, lot
    // x 0 maps to 0.1 and x 32 to 0.9.
    const Transform q = lotPlacement.inverse();
    const float su = 8.0f / float(margin->width), sv = 8.0f / float(margin->height);
    const float m = float(lotLightMaps->margin);
    const std::array<float, 8> rows{su * q.at(0, 0), su * q.at(0, 1), su * q.at(0, 2), (q.at(0, 3) + m) * su,
                                    sv * q.at(1, 0), sv * q.at(1, 1), sv * q.at(1, 2), (q.at(1, 3) + m) * sv};
    for (auto& inst : instances) {
        if (inst.kind != instance_kind::lotSkirt || inst.name == "lot skirt sea") continue;
        inst.lightTexture = lotLightMaps->texture;
        inst.lightMapMapping = rows;
        inst.lightMapStrength = inst.ambientScale / 2;
    }
}

} // namespace ts2::scene
