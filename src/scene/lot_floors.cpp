// Floors, stage floors, ceilings and the bands along open floor edges of every storey, and the
// storeys' light-map images.

#include "scene/corner_cuts.hpp"
#include "scene/lot_scene.hpp"

#include "diagnostics/log.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

namespace ts2::scene {

namespace {

// Keys into lot.levelGrids. drawFloors asks for them with 16, 4 and 2 bytes per cell: a 32-bit
// value, a byte and a half-byte for each of a tile's four quarters.
constexpr std::uint32_t kStageGridKey = 20, kQuarterGridKey = 21, kTurnGridKey = 32;
// kStageLift comes on top of kFloorLift, so a stage lies 0.754 above the level's height.
// kCeilingDrop is both how far ceilings hang below the level and how tall the edge bands are, so
// the two meet at the bands' lower edge.
constexpr float kFloorLift = 0.004f, kStageLift = 0.75f, kCeilingDrop = 0.15f;
constexpr std::uint8_t kEdgeGroup = 4;
// Lots span at most 256 tiles a side; larger floor grids are damaged and left undrawn.
constexpr std::uint32_t kMaxTiles = 256;

// Corner c of tile (x, y) and the neighbour across side t.
constexpr int kCornerX[4] = {0, 1, 1, 0}, kCornerY[4] = {0, 0, 1, 1};
// Side t runs from corner t to corner (t + 1) % 4 and forms triangle t with the tile's centre. The
// grids keep that triangle in quarter 3 - t: side 0, towards y - 1, is quarter 3, and side 3,
// towards x - 1, is quarter 0.
constexpr int kSideX[4] = {0, 1, 0, -1}, kSideY[4] = {-1, 0, 1, 0};

// A grid with another cell size counts as missing, because the callers read fixed places within a
// cell. The pointer leads into the lot's own map and holds only while that entry stays.
const lotrecords::LevelGrid* gridOf(const content::Lot& lot, std::uint32_t key, std::size_t cell) {
    const auto it = lot.levelGrids.find(key);
    return it != lot.levelGrids.end() && it->second.bytesPerCell == cell ? &it->second : nullptr;
}

struct Vertex {
    float x, y, z;
};

void addVertex(MeshPart& part, const Vertex& p, const std::array<float, 3>& normal, std::array<float, 2> uv,
               std::array<float, 2> uv2) {
    // The index is the number of vertices so far, so it must be taken before the position goes in.
    // Each call makes a vertex of its own; triangles share none.
    part.indices.push_back(std::uint32_t(part.positions.size() / 3));
    part.positions.insert(part.positions.end(), {p.x, p.y, p.z});
    part.normals.insert(part.normals.end(), normal.begin(), normal.end());
    part.uvs.insert(part.uvs.end(), uv.begin(), uv.end());
    part.uvs2.insert(part.uvs2.end(), uv2.begin(), uv2.end());
}

// The arrays addVertex fills, with room for some vertices, and later cut to what they hold.
void reserveVertices(MeshPart& part, std::size_t vertices) {
    part.indices.reserve(vertices);
    part.positions.reserve(3 * vertices);
    part.normals.reserve(3 * vertices);
    part.uvs.reserve(2 * vertices);
    part.uvs2.reserve(2 * vertices);
}

void fitVertices(MeshPart& part) {
    part.indices.shrink_to_fit();
    part.positions.shrink_to_fit();
    part.normals.shrink_to_fit();
    part.uvs.shrink_to_fit();
    part.uvs2.shrink_to_fit();
}

// Gives the number of quarter turns for the covering's texture. Quarters 0 and 1 share the first
// byte, 2 and 3 the second, the even one in the low half. For quarter 3 and a second byte of 0x40
// the value is 4, so two turns. No grid, a cell that is not two bytes long or an unlisted value
// means no turn.
int textureTurns(const lotrecords::LevelGrid* turns, int level, int x, int y, int quarter) {
    if (turns == nullptr) return 0;
    const auto cell = turns->cell(level, x, y);
    if (cell.size() != 2) return 0;
    const auto byte = std::uint8_t(cell[std::size_t(quarter / 2)]);
    const int value = quarter % 2 == 0 ? (byte & 0x0F) : (byte >> 4);
    switch (value) {
    case 2: return 3;
    case 4: return 2;
    case 8: return 1;
    default: return 0;
    }
}

// A neighbour beyond the grid reads as 0, the same as no covering, so a floor that reaches the
// grid's border gets an edge band there.
std::uint16_t coveringOf(const lotrecords::LevelGrid& coverings, int level, int x, int y, int quarter) {
    return coverings.contains(level, x, y) ? coverings.u16At(level, x, y, std::size_t(quarter)) : std::uint16_t(0);
}

} // namespace

bool noFloorAt(const lotrecords::LevelGrid& quarters, int level, float x, float y) {
    // The comparisons are negated so that NaN fails them too and never reaches the conversion to
    // int.
    if (quarters.bytesPerCell != 4 || !(x >= 0.0f) || !(y >= 0.0f) || !(x < float(quarters.sizeX)) ||
        !(y < float(quarters.sizeY)))
        return false;
    const int tx = int(std::floor(x));
    const int ty = int(std::floor(y));
    const auto cell = quarters.cell(level, tx, ty);
    if (cell.size() != 4) return false;
    const float fx = x - float(tx);
    const float fy = y - float(ty);
    // Distances to the four sides in quarter order; the nearest side names the quarter. For x =
    // 3.2, y = 5.5 they are 0.2, 0.5, 0.8 and 0.5, so quarter 0. On a tie the lower quarter stays,
    // since only a smaller distance replaces it.
    const float distance[4] = {fx, 1.0f - fy, 1.0f - fx, fy};
    int nearest = 0;
    for (int q = 1; q < 4; ++q)
        if (distance[q] < distance[nearest]) nearest = q;
    return cell[std::size_t(nearest)] == std::byte{0};
}

// A zero byte marks the quarter as empty. A grid or cell of another size gives false, so without
// usable data the quarter counts as floor.
bool floorQuarterEmpty(const lotrecords::LevelGrid& quarters, int level, int x, int y, unsigned quarter) {
    if (quarters.bytesPerCell != 4 || quarter > 3) return false;
    const auto cell = quarters.cell(level, x, y);
    return cell.size() == 4 && cell[quarter] == std::byte{0};
}

namespace lotscene {

// The block is made on the first call and kept, so later calls see what earlier steps stored in
// it.
LotLightMaps& LotSceneBuilder::lightMapBlock() {
    auto& block = builder.scene.lotLightMaps;
    if (!block) {
        block.emplace();
        block->firstLevel = 0;
        block->wallAtlas = -1;
        block->extraTexture = -1;
        block->texture = -1;
    }
    return *block;
}

int LotSceneBuilder::halfLightImage(const Image& image) {
    Image half;
    // Only the given image's size matters; its pixels are not read. An 80 by 40 image gives 40 by
    // 20, and a side of 3 or less gives 1, so no side becomes zero.
    half.width = image.width > 3 ? image.width / 2 : 1;
    half.height = image.height > 3 ? image.height / 2 : 1;
    half.pixels.resize(std::size_t(half.width) * half.height * 4);
    for (std::size_t i = 0; i < half.pixels.size(); i += 4) {
        half.pixels[i] = 128;
        half.pixels[i + 1] = 128;
        half.pixels[i + 2] = 255;
        half.pixels[i + 3] = 255;
    }
    return builder.addTexture(std::move(half));
}

void LotSceneBuilder::floorLightMaps() {
    auto& block = lightMapBlock();
    // A filled list means the images were made before, so a repeated call adds no second set.
    if (!block.levelTextures.empty()) return;
    const auto it = lot.levelGrids.find(kFloorGridKey);
    if (it == lot.levelGrids.end()) return;
    const std::uint64_t w = it->second.sizeX, h = it->second.sizeY, levels = it->second.levelCount;
    // The product is formed only once each factor is within its own limit. It is the tighter bound
    // for wide grids: 256 by 256 tiles leave room for 4 levels, not 64.
    if (w > 256 || h > 256 || levels > 64 || w * h * levels > 262144) {
        log::warnOnce("lot: a floor grid larger than lighting accepts is left unlit", __FILE__, __LINE__);
        return;
    }
    // The lists start at grid level 0, so with the ground at index 2 their first entry stands for
    // level -2.
    block.firstLevel = -lot.groundLevelIndex();
    for (std::uint64_t level = 0; level < levels; ++level) {
        Image image;
        // Eight pixels to a tile side. lightUv in drawFloors depends on this, as its 0.125 is one
        // such pixel.
        image.width = std::uint32_t(8 * w);
        image.height = std::uint32_t(8 * h);
        image.pixels.assign(std::size_t(image.width) * image.height * 4, 128);
        // The pixels move into the builder on the next line, so the half-size image needs a copy
        // to take its size from. Both lists grow by one per level, which lets the level index
        // serve for either.
        const Image copy = image;
        block.levelTextures.push_back(builder.addTexture(std::move(image)));
        block.extraTextures.push_back(halfLightImage(copy));
    }
}

// Goes over the storeys twice: first for floors and stage floors, then from level 1 up for
// ceilings and edge bands. In both, a tile is four triangles that meet at its centre. The heights,
// wallRecords and wallEdgeMaterial are used as they stand, so they must be filled before the call.
void LotSceneBuilder::drawFloors() {
    const auto* coverings = gridOf(lot, kFloorGridKey, 8);
    if (coverings == nullptr) return;
    if (coverings->sizeX > kMaxTiles + 1 || coverings->sizeY > kMaxTiles + 1) {
        log::warnOnce("lot: a floor grid larger than any lot is left out", __FILE__, __LINE__);
        return;
    }
    // Must come before the passes: lightOf finds a level's images only once they are in the block,
    // and otherwise gives -1.
    floorLightMaps();
    const auto* stages = gridOf(lot, kStageGridKey, 16);
    const auto* quarters = gridOf(lot, kQuarterGridKey, 4);
    const auto* turns = gridOf(lot, kTurnGridKey, 2);
    const auto clips = cutsByTile(lot.curvedPoolWalls);
    const int ground = lot.groundLevelIndex();
    const float W = float(coverings->sizeX), H = float(coverings->sizeY);
    const int levels = int(coverings->levelCount);
    auto& scene = builder.scene;

    // With below set, gives the images of the storey underneath, which is the one a ceiling faces.
    // Level 0 then has index -1 and, like a level without images, gets -1 for both.
    const auto lightOf = [&](int level, bool below) {
        const auto& block = scene.lotLightMaps;
        const int index = level - (below ? 1 : 0);
        std::pair<int, int> out{-1, -1};
        if (block && index >= 0 && std::size_t(index) < block->levelTextures.size()) {
            out.first = block->levelTextures[std::size_t(index)];
            if (std::size_t(index) < block->extraTextures.size()) out.second = block->extraTextures[std::size_t(index)];
        }
        return out;
    };
    // Exact coordinates run straight across the lot. The others are drawn in by half a pixel at
    // each side of the tile, so that filtering does not pick up the next tile's light: in tile 3,
    // px = 3 becomes 3.0625 and px = 4 becomes 3.9375 before the division by W.
    const auto lightUv = [&](bool exact, int x, int y, float px, float py) -> std::array<float, 2> {
        if (exact) return {px / W, py / H};
        return {(float(x) + ((px - float(x)) * 7.0f + 0.5f) * 0.125f) / W,
                (float(y) + ((py - float(y)) * 7.0f + 0.5f) * 0.125f) / H};
    };
    const auto coveringName = [&](std::uint16_t number) -> const std::string* {
        const auto it = lot.floorPatternMap.find(number);
        return it == lot.floorPatternMap.end() ? nullptr : &it->second.name;
    };
    std::map<std::string, int> materialOfCovering;
    const auto materialFor = [&](const std::string& covering) {
        // The entry goes in before the material is asked for, so each covering is resolved once,
        // whatever comes back.
        const auto [it, added] = materialOfCovering.try_emplace(covering, -1);
        if (added) it->second = builder.materialFromTxmt(assets.coveringMaterial(covering, false), false);
        return it->second;
    };
    const auto sizeOf = [&](int material) -> std::array<float, 2> {
        // An index without a material gives a size of 1 by 1, so that the texture coordinates can
        // still be divided by it.
        if (material < 0 || std::size_t(material) >= scene.materials.size()) return {1, 1};
        return scene.materials[std::size_t(material)].floorScale;
    };
    // Parts that hold no triangles make no mesh. The map is moved from, so the caller must be done
    // with it, and fill runs only when an instance was made.
    const auto addPart = [&](const char* name, std::map<int, MeshPart>& parts, int level, auto&& fill) {
        bool any = false;
        for (const auto& [m, part] : parts) any = any || !part.indices.empty();
        if (!any) return;
        const int mesh = builder.addMesh(name, std::move(parts));
        if (Instance* inst = builder.addInstance(mesh, name, Transform{}, instance_kind::floor, level)) fill(*inst);
    };

    std::set<int> floorMaterials;
    // Runs of quarters share a covering: the last covering number's material is kept at hand.
    std::uint16_t lastNumber = 0;
    // Points into lot.floorPatternMap. It starts null beside lastNumber 0, which is harmless
    // because number 0 is sorted out before the two numbers are compared.
    const std::string* lastCovering = nullptr;
    int lastMaterial = -1;
    for (int level = 0; level < levels; ++level) {
        if (!levelWanted(level)) continue;
        std::map<int, MeshPart> floors, stagesParts;
        // A part starts with room for a triangle of every quarter of the level that has a covering
        // (a clipped one takes more) and is cut to its size at the end, so that a level of one
        // covering fills its arrays without moving them.
        std::size_t covered = 0;
        for (int x = 0; x < int(coverings->sizeX); ++x)
            for (int y = 0; y < int(coverings->sizeY); ++y)
                for (std::size_t q = 0; q < 4; ++q) covered += coverings->u16At(level, x, y, q) != 0 ? 1 : 0;
        for (int x = 0; x < int(coverings->sizeX); ++x) {
            for (int y = 0; y < int(coverings->sizeY); ++y) {
                Vertex c[4];
                for (int k = 0; k < 4; ++k)
                    c[k] = {float(x + kCornerX[k]), float(y + kCornerY[k]),
                            heights.nearest(level, float(x + kCornerX[k]), float(y + kCornerY[k])) + kFloorLift};
                // The corners already carry kFloorLift, so their mean does too and it must not be
                // added again.
                const Vertex centre{float(x) + 0.5f, float(y) + 0.5f, (c[0].z + c[1].z + c[2].z + c[3].z) / 4.0f};
                // Only the ground level is cut by the curved pool walls; elsewhere the end
                // iterator stands for an uncut tile.
                const auto clip = level == ground ? clips.find({x, y}) : clips.end();
                for (int t = 0; t < 4; ++t) {
                    const int q = 3 - t;
                    const std::uint16_t number = coverings->u16At(level, x, y, std::size_t(q));
                    const std::string* covering = number == 0            ? nullptr
                                                  : number == lastNumber ? lastCovering
                                                                         : coveringName(number);
                    if (covering == nullptr) continue;
                    // Empty quarters drop out before the material is looked up, so a covering that
                    // shows nowhere makes no material and is not counted in the report.
                    if (quarters != nullptr && floorQuarterEmpty(*quarters, level, x, y, unsigned(q))) continue;
                    if (number != lastNumber) {
                        lastNumber = number;
                        lastCovering = covering;
                        lastMaterial = materialFor(*covering);
                        floorMaterials.insert(lastMaterial);
                    }
                    const int material = lastMaterial;
                    const auto size = sizeOf(material);
                    // The stage grid has its own size, so the tile is checked against it before it
                    // is read. The value 4 marks a stage quarter.
                    const bool stage = stages != nullptr && stages->contains(level, x, y) &&
                                       stages->u32At(level, x, y, std::size_t(q)) == 4;
                    MeshPart& part = (stage ? stagesParts : floors)[material];
                    if (part.indices.empty()) reserveVertices(part, 3 * covered);
                    const float offset = stage ? kStageLift : 0.0f;
                    const int n = textureTurns(turns, level, x, y, q);
                    const auto emit = [&](const Vertex& p) {
                        // The offset from the tile's centre is turned n times, each turn taking
                        // (g, h) to (-h, g). With n = 1 a corner at g = -0.5, h = 0.5 reads the
                        // texture at (-0.5, -0.5) from the centre. u follows y and v follows x,
                        // and both come from the position on the lot, so a pattern runs on from
                        // tile to tile.
                        float g = p.y - centre.y, h = p.x - centre.x;
                        for (int k = 0; k < n; ++k) {
                            const float ng = -h;
                            h = g;
                            g = ng;
                        }
                        const std::array<float, 2> uv =
                            n == 0 ? std::array<float, 2>{p.y / size[0], p.x / size[1]}
                                   : std::array<float, 2>{(centre.y + g) / size[0], (centre.x + h) / size[1]};
                        addVertex(part, {p.x, p.y, p.z + offset}, {0, 0, 1}, uv,
                                  lightUv(level == ground, x, y, p.x, p.y));
                    };
                    const Vertex& a = c[t];
                    const Vertex& b = c[(t + 1) % 4];
                    if (clip == clips.end()) {
                        emit(a);
                        emit(b);
                        emit(centre);
                        continue;
                    }
                    // Heights inside the clipped triangle mix its three corners' heights.
                    const auto heightAt = [&](float px, float py) {
                        // d is twice the triangle's signed area, and wa and wb are the weights of
                        // a and b. At a they are 1 and 0; halfway along the outer side both are
                        // 0.5, which gives the mean of a.z and b.z. A triangle with almost no area
                        // would divide by nearly zero, so it takes the centre's height.
                        const float d = (b.y - centre.y) * (a.x - centre.x) + (centre.x - b.x) * (a.y - centre.y);
                        if (std::fabs(d) < 1e-12f) return centre.z;
                        const float wa = ((b.y - centre.y) * (px - centre.x) + (centre.x - b.x) * (py - centre.y)) / d;
                        const float wb = ((centre.y - a.y) * (px - centre.x) + (a.x - centre.x) * (py - centre.y)) / d;
                        return wa * a.z + wb * b.z + (1.0f - wa - wb) * centre.z;
                    };
                    const CutPolygon triangle{{a.x, a.y}, {b.x, b.y}, {centre.x, centre.y}};
                    for (const auto& piece : cutCorners(triangle, clip->second)) {
                        // Each piece becomes a fan around its first point: five points give three
                        // triangles, and fewer than three give none.
                        for (std::size_t k = 2; k < piece.size(); ++k) {
                            for (const auto& p : {piece[0], piece[k - 1], piece[k]})
                                emit({p[0], p[1], heightAt(p[0], p[1])});
                        }
                    }
                }
            }
        }
        // Has to happen before addPart, which moves the parts away.
        for (auto* parts : {&floors, &stagesParts})
            for (auto& [material, part] : *parts) fitVertices(part);
        const auto light = lightOf(level, false);
        addPart("floors", floors, level, [&](Instance& inst) {
            inst.stageFloor = 0;
            inst.lightTexture = light.first;
            inst.lightTexture2 = light.second;
        });
        addPart("stage floors", stagesParts, level, [&](Instance& inst) {
            inst.stageFloor = 1;
            inst.lightTexture = light.first;
            inst.lightTexture2 = light.second;
        });
    }
    // Counts the different materials used on floors, not quarters or triangles.
    report.floorPieces = floorMaterials.size();

    // Ceilings under upper floors and the bands along their open edges.
    const int ceilingMaterial = builder.materialFromTxmt(assets.coveringMaterial("ceilingfuzzywhite", false), false);
    const auto ceilingSize = sizeOf(ceilingMaterial);
    int edgeMaterial = builder.textureMaterial("floor-edge", 0.5f, false);
    // The sign is tested first, so -1 never indexes the materials. A missing edge texture falls
    // back to the material of the wall edges.
    if (edgeMaterial < 0 || scene.materials[std::size_t(edgeMaterial)].texture < 0) edgeMaterial = wallEdgeMaterial;
    // Adding a wall's two ends gives twice its midpoint, a whole number when the ends lie on tile
    // corners, so the key compares exactly and ignores the wall's direction. A wall from (2, 3) to
    // (3, 3) gives (5, 6), the same as side 0 of tile (2, 3) in the loop below.
    std::set<std::tuple<int, long, long>> wallKeys;
    for (const auto& wall : wallRecords)
        if (wall.thick) wallKeys.emplace(wall.level, std::lround(wall.x0 + wall.x1), std::lround(wall.y0 + wall.y1));

    // Starts at 1 because a ceiling belongs to the storey beneath, and level 0 has none.
    for (int level = 1; level < levels; ++level) {
        if (!levelWanted(level)) continue;
        // Becomes the lowest outer corner of the covered triangles, without the ceiling drop. If
        // nothing is covered it keeps this start value, but then all three maps are empty and
        // addPart makes no instance to carry it.
        float ceilingHeight = std::numeric_limits<float>::max();
        std::map<int, MeshPart> ceilings, edges, bands;
        // These references stay good while the maps are filled, since map elements do not move.
        // Edges and bands share a material but need maps of their own, because they become
        // instances with different part numbers.
        MeshPart& ceilingPart = ceilings[ceilingMaterial];
        MeshPart& edgePart = edges[edgeMaterial];
        MeshPart& bandPart = bands[edgeMaterial];
        // Hangs an upright band from the line p0 to p1, kCeilingDrop tall, with the texture's v at
        // 0 on top and 1 at the bottom.
        const auto quad = [](MeshPart& part, const Vertex& p0, const Vertex& p1, std::array<float, 3> normal) {
            const float pos[4][3] = {{p0.x, p0.y, p0.z - kCeilingDrop},
                                     {p1.x, p1.y, p1.z - kCeilingDrop},
                                     {p1.x, p1.y, p1.z},
                                     {p0.x, p0.y, p0.z}};
            const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
            addQuad(part, pos, normal.data(), uvs);
        };
        for (int x = 0; x < int(coverings->sizeX); ++x) {
            for (int y = 0; y < int(coverings->sizeY); ++y) {
                if (level == ground && clips.contains({x, y})) continue;
                Vertex c[4];
                // These heights leave out kFloorLift, unlike those of the floor pass.
                for (int k = 0; k < 4; ++k)
                    c[k] = {float(x + kCornerX[k]), float(y + kCornerY[k]),
                            heights.nearest(level, float(x + kCornerX[k]), float(y + kCornerY[k]))};
                const Vertex centre{float(x) + 0.5f, float(y) + 0.5f, (c[0].z + c[1].z + c[2].z + c[3].z) / 4.0f};
                // Accepts t - 1 and t + 1 as well: the added 4 keeps the remainder from going
                // negative, so covered(-1) asks for triangle 3, which is quarter 0.
                const auto covered = [&](int t) {
                    return coverings->u16At(level, x, y, std::size_t(3 - ((t + 4) % 4))) != 0;
                };
                for (int t = 0; t < 4; ++t) {
                    if (!covered(t)) continue;
                    const int n1 = (t + 1) % 4;
                    ceilingHeight = std::min({ceilingHeight, c[t].z, c[n1].z});
                    // Only the ceiling triangle depends on the quarter grid; the bands further
                    // down go by the coverings alone.
                    if (quarters == nullptr || !floorQuarterEmpty(*quarters, level, x, y, unsigned(3 - t))) {
                        // A ceiling at ground + 1 shows the ground level's light image, which the
                        // ground floor reads with exact coordinates, so both must use the same
                        // mapping.
                        const bool exact = level == ground + 1;
                        // The corners go round the other way than in the floor pass, so that the
                        // triangle faces down like its normal.
                        for (const Vertex& p : {c[n1], c[t], centre}) {
                            addVertex(ceilingPart, {p.x, p.y, p.z - kCeilingDrop}, {0, 0, -1},
                                      {p.y / ceilingSize[0], p.x / ceilingSize[1]}, lightUv(exact, x, y, p.x, p.y));
                        }
                    }
                    // The neighbour across side t has the opposite triangle (t + 2) on that side.
                    const int nx = x + kSideX[t], ny = y + kSideY[t];
                    if (coveringOf(*coverings, level, nx, ny, 3 - (t + 2) % 4) == 0) {
                        const bool onWall = wallKeys.contains(
                            {level - 1, std::lround(c[t].x + c[n1].x), std::lround(c[t].y + c[n1].y)});
                        quad(onWall ? bandPart : edgePart, c[t], c[n1], {float(kSideX[t]), float(kSideY[t]), 0});
                    }
                    // Both diagonals of a tile have its centre as midpoint, so this single key
                    // finds a wall along either one. For tile (2, 3) it is (5, 7).
                    const bool diagonalWall = wallKeys.contains({level - 1, long(2 * x + 1), long(2 * y + 1)});
                    MeshPart& inner = diagonalWall ? bandPart : edgePart;
                    // About one over the square root of two, which brings the sum of two sides'
                    // directions to unit length. With t = 0 and triangle 1 bare, sides 1 and 2 add
                    // up to (1, 1), so the normal (r, r) points from the covered triangle into the
                    // gap.
                    const float r = 0.70710677f;
                    if (!covered(t + 1)) {
                        const int s1 = (t + 1) % 4, s2 = (t + 2) % 4;
                        quad(inner, c[n1], centre,
                             {r * float(kSideX[s1] + kSideX[s2]), r * float(kSideY[s1] + kSideY[s2]), 0});
                    }
                    if (!covered(t - 1)) {
                        const int s1 = (t + 3) % 4, s2 = (t + 2) % 4;
                        // Centre first here and last in the band above: a triangle's bands follow
                        // its outline in one direction, c[t] to c[n1] to centre and back, so that
                        // their corner order agrees.
                        quad(inner, centre, c[t],
                             {r * float(kSideX[s1] + kSideX[s2]), r * float(kSideY[s1] + kSideY[s2]), 0});
                    }
                }
            }
        }
        const auto light = lightOf(level, true);
        addPart("ceilings", ceilings, level, [&](Instance& inst) {
            inst.floorPart = 1;
            inst.floorPartHeight = ceilingHeight;
            inst.lightTexture = light.first;
            inst.lightTexture2 = light.second;
        });
        // Edges over open space carry part number 1 like the ceilings, while bands above a thick
        // wall carry 2, which keeps the two apart in the scene.
        for (auto [name, parts, partNumber] :
             {std::tuple{"floor edges", &edges, 1}, std::tuple{"wall edge bands", &bands, 2}}) {
            const int part = partNumber; // a plain copy, which every compiler lets the lambda capture
            addPart(name, *parts, level, [&](Instance& inst) {
                inst.floorPart = part;
                inst.floorPartHeight = ceilingHeight;
                inst.shading = kEdgeGroup;
                inst.shaderFlag = 1;
            });
        }
    }
}

} // namespace lotscene

} // namespace ts2::scene
