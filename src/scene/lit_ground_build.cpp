// The lit ground of a lot from its baked light maps, its walls and the lot light's callbacks.

#include "scene/lit_ground.hpp"
#include "scene/scene.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

namespace {

using Cell = std::array<float, 4>;

// buildLitGround starts every height at -10000 and overwrites it only where a floor triangle has a
// colour.
bool hasFloor(const Cell& c) { return c[3] > -10000.0f; }

// One level's cells, blurred along rows or columns with the given weights, within one room.
void blurPass(std::vector<Cell>& level, const std::vector<Cell>& floors, const std::vector<int>& rooms, int width,
              int height, bool alongRows, int radius, const float* weights) {
    // Reads come from this copy; otherwise cells already blurred in this pass would feed into the
    // ones after them.
    const std::vector<Cell> source = level;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const std::size_t at =
                static_cast<std::size_t>(r) * static_cast<std::size_t>(width) + static_cast<std::size_t>(c);
            if (!hasFloor(floors[at])) continue;
            std::array<double, 3> sum{0, 0, 0};
            double total = 0;
            for (int k = -radius; k <= radius; ++k) {
                const int cc = alongRows ? c + k : c, rr = alongRows ? r : r + k;
                if (cc < 0 || rr < 0 || cc >= width || rr >= height) continue;
                const std::size_t o =
                    static_cast<std::size_t>(rr) * static_cast<std::size_t>(width) + static_cast<std::size_t>(cc);
                // A skipped neighbour adds nothing to total either, so walls and edges do not
                // darken a cell. With weights 1, 4, 6, 4, 1 and both cells on one side missing,
                // the sum is divided by 11 instead of 16 and even light stays even.
                if (!hasFloor(floors[o]) || rooms[o] != rooms[at]) continue;
                const double w = weights ? weights[k + radius] : 1.0;
                // Only the three colours are blurred; the fourth value holds a height, room or
                // flag and must stay exact.
                for (int ch = 0; ch < 3; ++ch)
                    sum[static_cast<std::size_t>(ch)] += w * source[o][static_cast<std::size_t>(ch)];
                total += w;
            }
            if (total > 0)
                for (int ch = 0; ch < 3; ++ch)
                    level[at][static_cast<std::size_t>(ch)] =
                        static_cast<float>(sum[static_cast<std::size_t>(ch)] / total);
        }
}

// Hands apply a copy of one level's slice and writes the result back. apply must not change the
// vector's size, since everything in it is copied back over all.
template <class Apply>
void onLevel(std::vector<Cell>& all, std::size_t first, std::size_t count, Apply apply) {
    std::vector<Cell> level(all.begin() + static_cast<std::ptrdiff_t>(first),
                            all.begin() + static_cast<std::ptrdiff_t>(first + count));
    apply(level);
    std::copy(level.begin(), level.end(), all.begin() + static_cast<std::ptrdiff_t>(first));
}

} // namespace

// Works in three stages. The usable light maps fix the grid's size; each level's cells are then
// filled from texels and callbacks and blurred; last, each wall face gets its average light, from
// which the average of the shown faces nearby is taken away. Missing inputs end the work early
// with what is done so far: without light maps, floor colours or corner heights only strength is
// set, and without wall data the ground arrays are still returned.
LitGround buildLitGround(const Scene& scene, const LitGroundInputs& in) {
    LitGround out;
    out.strength = in.strength;
    if (!scene.lotLightMaps || !in.floorColor || !in.cornerHeight) return out;
    const LotLightMaps& maps = *scene.lotLightMaps;
    std::vector<const Image*> images;
    for (std::size_t i = 0; i < maps.levelTextures.size(); ++i) {
        // Levels below 0 are passed over, so with firstLevel = -1 the second texture becomes level
        // 0 of the result. An unusable or differently sized image instead ends the list, because a
        // gap would shift every level after it.
        if (maps.firstLevel + static_cast<std::int64_t>(i) < 0) continue;
        const Image* image = scene.textureAt(maps.levelTextures[i]);
        if (!image || image->width == 0 || image->height == 0 || image->width > 1024 || image->height > 1024 ||
            !image->hasPixels())
            break;
        if (!images.empty() && (image->width != images[0]->width || image->height != images[0]->height)) break;
        images.push_back(image);
    }
    if (images.empty()) return out;
    // Four texels make a cell, and a tile is eight texels wide: a map 80 texels across gives 20
    // cells, or 10 tiles.
    out.width = static_cast<std::int32_t>(images[0]->width / 4);
    out.height = static_cast<std::int32_t>(images[0]->height / 4);
    out.levels = static_cast<std::int32_t>(images.size());
    const std::size_t perLevel = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
    const std::size_t cells = perLevel * images.size();
    out.direct.assign(cells, Cell{0, 0, 0, -10000});
    out.indirect.assign(cells, Cell{0, 0, 0, 0});
    out.ground.assign(cells, Cell{0, 0, 0, 0});
    std::vector<int> rooms(cells, 0);
    const std::uint32_t mapWidth = images[0]->width;
    for (int level = 0; level < out.levels; ++level) {
        const Image& map = *images[static_cast<std::size_t>(level)];
        for (int r = 0; r < out.height; ++r)
            for (int c = 0; c < out.width; ++c) {
                const int x = c / 2, y = r / 2;
                // Each cell is a quarter of a tile and is shared by two of its four floor
                // triangles, one on the x side (0 or 2) and one on the y side (3 or 1). Cell c =
                // 5, r = 2 lies in tile (2, 1) and uses triangles 2 and 3.
                const int xSide = (c % 2) * 2, ySide = r % 2 == 0 ? 3 : 1;
                const auto a = in.floorColor(level, x, y, xSide);
                const auto b = in.floorColor(level, x, y, ySide);
                // Skipping leaves the height at -10000, which is how blurs and lookups know there
                // is no floor.
                if (!a && !b) continue;
                std::array<float, 3> f{};
                for (std::size_t ch = 0; ch < 3; ++ch)
                    f[ch] = a && b ? ((*a)[ch] + (*b)[ch]) * 0.5f : (a ? *a : *b)[ch];
                std::array<double, 3> light{0, 0, 0};
                double sun = 0;
                for (int ty = 0; ty < 4; ++ty)
                    for (int tx = 0; tx < 4; ++tx) {
                        const std::size_t p =
                            (static_cast<std::size_t>(4 * r + ty) * mapWidth + static_cast<std::size_t>(4 * c + tx)) *
                            4;
                        // Texels store light at half strength, so a byte of 255 stands for 2.0.
                        // Alpha carries the sun's share and is squared before averaging: 0.5
                        // counts as 0.25.
                        for (std::size_t ch = 0; ch < 3; ++ch) light[ch] += map.pixels[p + ch] * 2.0 / 255.0;
                        const double alpha = map.pixels[p + 3] / 255.0;
                        sun += alpha * alpha;
                    }
                std::array<float, 3> l{};
                for (std::size_t ch = 0; ch < 3; ++ch) l[ch] = static_cast<float>(light[ch] / 16.0);
                const auto s = static_cast<float>(sun / 16.0);
                const bool isOutside = in.outside && (in.outside(level, x, y, xSide) || in.outside(level, x, y, ySide));
                // Outdoor cells share room 0, so the blur runs freely between them. Indoors the
                // x-side triangle alone decides the room.
                const int room = isOutside ? 0 : (in.room ? in.room(level, x, y, xSide) : 0);
                const std::size_t cell = static_cast<std::size_t>(level) * perLevel +
                                         static_cast<std::size_t>(r) * static_cast<std::size_t>(out.width) +
                                         static_cast<std::size_t>(c);
                rooms[cell] = room;
                // The sun's part is capped at the light actually in the map, so the rest, l - d,
                // cannot go negative. With l = 0.8, s = 0.5 and a sun colour of 1.2, d is 0.6 and
                // 0.2 remains. Indoors all the light counts as the rest.
                std::array<float, 3> d{0, 0, 0};
                if (isOutside)
                    for (std::size_t ch = 0; ch < 3; ++ch) d[ch] = std::min(l[ch], s * in.sunColor[ch]);
                // The cell's centre lies at 0.25 or 0.75 of the tile each way, and the height
                // there is blended from the tile's four corners.
                const float fx = ((c % 2) + 0.5f) * 0.5f, fy = ((r % 2) + 0.5f) * 0.5f;
                const auto h = [&](int cx, int cy) { return in.cornerHeight(level, cx, cy); };
                const float height = (1 - fy) * (h(x, y) * (1 - fx) + h(x + 1, y) * fx) +
                                     fy * (h(x, y + 1) * (1 - fx) + h(x + 1, y + 1) * fx);
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    // Indoors the floor colour is faded towards white: a tint of 0 gives 1, a tint
                    // of 1 the full colour, and f = 0.6 with a tint of 0.5 gives 0.8.
                    const float k = isOutside ? f[ch] : (f[ch] - 1) * in.indoorTint + 1;
                    out.direct[cell][ch] = d[ch] * f[ch];
                    out.indirect[cell][ch] = (l[ch] - d[ch]) * f[ch];
                    out.ground[cell][ch] = ((l[ch] - d[ch]) * 0.5f + d[ch]) * k;
                }
                out.direct[cell][3] = height;
                out.indirect[cell][3] = static_cast<float>(room);
                out.ground[cell][3] = isOutside ? 0.0f : 1.0f;
            }
        // Blurs within the level, never across rooms.
        const std::size_t first = static_cast<std::size_t>(level) * perLevel;
        // One snapshot serves all three blurs, since blurPass looks only at the height in it and
        // never changes heights.
        const std::vector<Cell> floors(out.direct.begin() + static_cast<std::ptrdiff_t>(first),
                                       out.direct.begin() + static_cast<std::ptrdiff_t>(first + perLevel));
        const std::vector<int> levelRooms(rooms.begin() + static_cast<std::ptrdiff_t>(first),
                                          rooms.begin() + static_cast<std::ptrdiff_t>(first + perLevel));
        static constexpr float tent[5] = {1, 4, 6, 4, 1};
        const auto blur = [&](std::vector<Cell>& lv) {
            // A pass along rows followed by one along columns spreads light over a 5 × 5 block of
            // cells.
            blurPass(lv, floors, levelRooms, out.width, out.height, true, 2, tent);
            blurPass(lv, floors, levelRooms, out.width, out.height, false, 2, tent);
        };
        onLevel(out.indirect, first, perLevel, blur);
        onLevel(out.direct, first, perLevel, blur);
        onLevel(out.ground, first, perLevel, [&](std::vector<Cell>& lv) {
            // The ground colour is smoothed far more: two row and two column passes in turn, each
            // a plain average over up to 13 cells.
            for (int pass = 0; pass < 4; ++pass)
                blurPass(lv, floors, levelRooms, out.width, out.height, pass % 2 == 0, 6, nullptr);
        });
    }
    // Wall light.
    const Image* atlas = scene.textureAt(maps.wallAtlas);
    if (!scene.walls || !in.coveringColor || !atlas || !atlas->hasPixels()) return out;
    // Walls stand on tile edges, and there is one more edge line than tiles: 10 tiles have 11
    // lines.
    const int w2 = out.width / 2 + 1, h2 = out.height / 2 + 1;
    const std::size_t positions = static_cast<std::size_t>(w2) * static_cast<std::size_t>(h2);
    // Six entries per position and level: two wall directions, each with a header and two faces.
    out.walls.assign(6 * positions * static_cast<std::size_t>(out.levels), Cell{0, 0, 0, 0});
    struct Face {
        std::size_t entry;
        float x, y;
        int level;
    };
    std::vector<Face> lit;
    for (const LotWall& wall : scene.walls->records) {
        if (wall.seeThrough) continue;
        const auto x0 = static_cast<int>(std::lround(wall.x0)), y0 = static_cast<int>(std::lround(wall.y0));
        const auto x1 = static_cast<int>(std::lround(wall.x1)), y1 = static_cast<int>(std::lround(wall.y1));
        const int g = wall.level - in.baseLevel;
        const bool alongX = y0 == y1 && std::abs(x1 - x0) == 1;
        const bool alongY = x0 == x1 && std::abs(y1 - y0) == 1;
        // Only walls one tile long and parallel to an axis have a place in the array; diagonal and
        // longer ones are left out.
        if ((!alongX && !alongY) || g < 0 || g >= out.levels) continue;
        const int lx = std::min(x0, x1), ly = std::min(y0, y1);
        if (lx < 0 || ly < 0 || lx >= w2 || ly >= h2) continue;
        // Ordered by level, then direction (along x first), then row and column. The collecting
        // loop further down computes the same index and must change with it.
        const std::size_t position = static_cast<std::size_t>(g) * 2 * positions + (alongX ? 0 : positions) +
                                     static_cast<std::size_t>(ly) * static_cast<std::size_t>(w2) +
                                     static_cast<std::size_t>(lx);
        const std::size_t base = position * 3;
        // The header entry holds the wall's lowest bottom and highest top; the 1 marks the
        // position as taken.
        out.walls[base] = {std::min(wall.bottom0, wall.bottom1), std::max(wall.top0, wall.top1), 1.0f, 0.0f};
        for (int face = 0; face < 2; ++face) {
            // The two faces of a wall are told apart by the order of its ends, so the second face
            // looks itself up with the ends swapped.
            const std::array<std::int32_t, 5> key = face == 0 ? std::array<std::int32_t, 5>{g, x0, y0, x1, y1}
                                                              : std::array<std::int32_t, 5>{g, x1, y1, x0, y0};
            const std::string& name = face == 0 ? wall.rightCovering : wall.leftCovering;
            const auto rect = maps.wallFaces.find(key);
            if (rect == maps.wallFaces.end()) continue;
            const auto colour = in.coveringColor(name);
            const auto [rx0, ry0, rx1, ry1] = rect->second;
            // The rectangle's far edges are exclusive. It must be non-empty, or count would be
            // zero, and lie within the atlas, or the loop would read past its pixels.
            if (!colour || !(0 <= rx0 && rx0 < rx1 && rx1 <= static_cast<std::int32_t>(atlas->width) && 0 <= ry0 &&
                             ry0 < ry1 && ry1 <= static_cast<std::int32_t>(atlas->height)))
                continue;
            std::array<double, 3> sum{0, 0, 0};
            for (int ty = ry0; ty < ry1; ++ty)
                for (int tx = rx0; tx < rx1; ++tx) {
                    const std::size_t p =
                        (static_cast<std::size_t>(ty) * atlas->width + static_cast<std::size_t>(tx)) * 4;
                    for (std::size_t ch = 0; ch < 3; ++ch) sum[ch] += atlas->pixels[p + ch] * 2.0 / 255.0;
                }
            const double count = static_cast<double>(rx1 - rx0) * (ry1 - ry0);
            const bool faceLit = face == 0 ? wall.frontShown : wall.backShown;
            // The slot follows the direction the face runs in, not the order of the record's ends.
            // For a wall from (3, 2) to (4, 2), face 0 gives 3 - 4 = -1 and entry 2, while face 1
            // gives 1 and entry 1.
            const int difference = alongX ? key[1] - key[3] : key[4] - key[2];
            const std::size_t entry = base + (difference < 1 ? 2 : 1);
            for (std::size_t ch = 0; ch < 3; ++ch)
                out.walls[entry][ch] = static_cast<float>(sum[ch] / count) * (*colour)[ch];
            // A hidden face keeps its colour, but the 0 here leaves it out of the averaging below.
            out.walls[entry][3] = faceLit ? 1.0f : 0.0f;
        }
    }
    // Collecting from the array after all records are stored lists a face once even when two
    // records share a position. Each face is placed at the middle of its wall.
    for (int g = 0; g < out.levels; ++g)
        for (int o = 0; o < 2; ++o)
            for (int y = 0; y < h2; ++y)
                for (int x = 0; x < w2; ++x) {
                    const std::size_t base =
                        (static_cast<std::size_t>(g) * 2 * positions + static_cast<std::size_t>(o) * positions +
                         static_cast<std::size_t>(y) * static_cast<std::size_t>(w2) + static_cast<std::size_t>(x)) *
                        3;
                    if (!(out.walls[base][2] >= 0.5f)) continue;
                    for (std::size_t e = 1; e <= 2; ++e)
                        if (out.walls[base + e][3] > 0.5f)
                            lit.push_back({base + e, o == 0 ? x + 0.5f : static_cast<float>(x),
                                           o == 0 ? static_cast<float>(y) : y + 0.5f, g});
                }
    // Results wait here until every mean is known; writing them straight back would let later
    // faces average values already reduced.
    std::vector<std::array<float, 3>> values(lit.size());
    for (std::size_t i = 0; i < lit.size(); ++i) {
        std::array<double, 3> mean{0, 0, 0};
        int count = 0;
        for (const Face& other : lit) {
            if (other.level != lit[i].level) continue;
            const float dx = other.x - lit[i].x, dy = other.y - lit[i].y;
            // Faces up to 3 tiles away on the same level count (3² = 9). A face always finds
            // itself, so count is at least 1.
            if (dx * dx + dy * dy > 9) continue;
            for (std::size_t ch = 0; ch < 3; ++ch) mean[ch] += out.walls[other.entry][ch];
            ++count;
        }
        // What is stored is the difference from the surroundings and may be negative: 0.9 among a
        // mean of 0.6 gives 0.3, and a face with no others near it gives 0.
        for (std::size_t ch = 0; ch < 3; ++ch)
            values[i][ch] = out.walls[lit[i].entry][ch] - static_cast<float>(mean[ch] / count);
    }
    for (std::size_t i = 0; i < lit.size(); ++i)
        for (std::size_t ch = 0; ch < 3; ++ch) out.walls[lit[i].entry][ch] = values[i][ch];
    return out;
}

} // namespace ts2::scene
