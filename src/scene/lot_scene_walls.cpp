// Wall records of a lot: its walls, fences drawn as half walls and stage walls, with the fence
// rails placed as models and one scene wall entry per record.

#include "scene/lot_levels.hpp"
#include "scene/lot_scene.hpp"
#include "scene/lot_wall_geometry.hpp"
#include "scene/object_footprint.hpp"

#include "diagnostics/timing.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace ts2::scene::lotscene {

namespace {

// Turns a lot's wall graphs into wall records and then into meshes, with entry points that redraw
// only the walls or only some floors. Collecting joins graph walls to their layer entries by wall
// id, places fence rails on the way, appends the stage walls and gives every record a scene entry.
// Drawing then reserves a light picture cell for each wall side and builds the wall pieces and the
// hubs that cap their joins. A record's position in wallRecords plus wallRecordBase is its scene
// index, so the list must keep its order between collecting and drawing.
constexpr std::uint32_t kPoolWallType = 29;
constexpr std::uint32_t kStageWallType = 301;
constexpr float kHalfWallHeight = 1.025f;
constexpr float kCeilingGap = 0.15f;
constexpr float kWallSink = 0.01f;
constexpr float kStageHeight = 0.75f;
constexpr std::uint8_t kRailGroup = 2;

// Allows one unit of slack around the range 0 to 256; a NaN coordinate fails the comparisons and
// is rejected too.
bool nearLot(const lotrecords::WallGraph::Node& node) {
    return node.x >= -1.0f && node.x <= 257.0f && node.y >= -1.0f && node.y <= 257.0f;
}

} // namespace

// An id without a pattern gives an empty name. Otherwise the covering's material is looked up by
// name, and pool walls get a name derived from it.
std::string LotSceneBuilder::sideMaterial(std::uint16_t id, std::uint32_t wallType) {
    const auto it = lot.wallPatternMap.find(id);
    if (it == lot.wallPatternMap.end()) return {};
    const std::string name = assets.coveringMaterial(it->second.name, true);
    // A covering the install lacks is a missing picture, not a missing wall.
    if (builder.materialFromTxmt(name, false) < 0) builder.missingCoveringMaterial(name);
    return wallType == kPoolWallType ? builder.poolWallMaterialName(name) : name;
}

// Id 0 and ids without a stage pattern fall back to the stage default; if that is empty too, the
// side gets an empty name.
std::string LotSceneBuilder::stageSideMaterial(std::uint16_t id, const std::string& stageDefault) {
    std::string name = stageDefault;
    if (id != 0)
        if (const auto it = lot.stagePatternMap.find(id); it != lot.stagePatternMap.end())
            name = assets.coveringMaterial(it->second.name, true);
    if (name.empty()) return {};
    if (builder.materialFromTxmt(name, false) < 0) builder.missingCoveringMaterial(name);
    return name;
}

// Needs the lot's wall graph; without it nothing is collected, stage walls included. Walls with a
// missing or distant node, or without a layer entry, are passed over.
void LotSceneBuilder::collectWalls() {
    if (!lot.wallGraph) return;
    const auto& graph = *lot.wallGraph;
    // Holds pointers into the lot's own list. When a wall id occurs twice the last entry wins,
    // whereas for node ids below the first one wins.
    std::map<std::int32_t, const lotrecords::WallLayerEntry*> layer;
    for (const auto& entry : lot.wallLayer) layer[entry.wallId] = &entry;

    // Keys are doubled coordinates, so a midpoint between grid corners stays a whole number: (4.5,
    // 7) becomes (9, 14). A wall from (4, 7) to (5, 7) finds it by simply adding its ends.
    std::map<std::tuple<long, long, std::int32_t>, std::vector<std::uint32_t>> objectPoints;
    const auto addPoint = [&](const WallObjectPoint& p) {
        objectPoints[{std::lround(2.0f * p.x), std::lround(2.0f * p.y), p.level}].push_back(p.objectId);
    };
    // Points handed in by the caller replace those worked out from the lot's objects; the two
    // sources are not merged.
    if (wallObjectPoints != nullptr) {
        for (const auto& p : *wallObjectPoints) addPoint(p);
    } else {
        for (const auto& object : lot.objects) {
            if (!object.typeEntry) continue;
            const auto* definition = assets.objectDefinition(object.typeEntry->definitionId);
            if (definition == nullptr) continue;
            const auto& data = object.record.objectData;
            // A definition with fewer than ten words counts as type 0 instead of being read past
            // its end.
            const int type = definition->words.size() > 9 ? definition->words[9] : 0;
            // A positive data[19] stands in for the object's own id, so objects sharing that value
            // count as one when door ends are tallied below.
            const std::uint32_t id = data[19] > 0 ? std::uint32_t(data[19]) : object.id;
            const auto [x, y] = scenePointOf(object);
            for (const auto& p : lotscene::wallObjectPoints(lot, type, data[13], x, y,
                                                            std::int32_t(object.record.number1), data[1], id))
                addPoint(p);
        }
    }

    postJoints.clear();
    std::map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
    for (const auto& node : graph.nodes) nodes.try_emplace(node.id, &node);
    // Counts, for each object and level, how many covered fence segments end at a point. The
    // second hit means the point lies between two segments of that object.
    std::map<std::tuple<std::uint32_t, std::int32_t, float, float>, int> doorEnds;

    for (const auto& wall : graph.walls) {
        const auto a = nodes.find(wall.nodeA);
        const auto b = nodes.find(wall.nodeB);
        if (a == nodes.end() || b == nodes.end() || !nearLot(*a->second) || !nearLot(*b->second)) continue;
        const auto& n0 = *a->second;
        const auto& n1 = *b->second;
        const int level = lot.levelIndex(n0.level);
        const auto entryIt = layer.find(wall.id);
        if (entryIt == layer.end()) continue;
        const auto& entry = *entryIt->second;
        const auto type = std::uint32_t(entry.type);

        const FenceEntry* fence = assets.catalogEntry(type);
        if (fence != nullptr) {
            const float dx = n1.x - n0.x, dy = n1.y - n0.y;
            // A fence running along neither axis takes the diagonal rail model.
            const std::string& model = dx != 0.0f && dy != 0.0f ? fence->diagonalRail : fence->rail;
            bool inDoor = false;
            // Half walls skip the object lookup and so keep their rail even where an object
            // stands.
            if (!fence->isHalfWall) {
                const auto found = objectPoints.find({std::lround(n0.x + n1.x), std::lround(n0.y + n1.y), level});
                if (found != objectPoints.end() && !found->second.empty()) {
                    inDoor = true;
                    // An object over (4,7)-(5,7) and (5,7)-(6,7) brings only (5,7) to a count of
                    // 2, so that point becomes a joint while the outer ends keep their posts.
                    // Testing for exactly 2 adds each joint once.
                    for (const std::uint32_t id : found->second)
                        for (const auto* end : {&n0, &n1})
                            if (++doorEnds[{id, level, end->x, end->y}] == 2) postJoints.emplace(level, end->x, end->y);
                }
            }
            if (!model.empty() && !inDoor) {
                const int mesh = builder.modelMesh(model, {}, false, nullptr, "", nullptr, nullptr, false);
                if (mesh >= 0) {
                    const float h = heights.nearest(level, n0.x, n0.y);
                    Transform placement = Transform::fromPositionYaw(n0.x, n0.y, h, std::atan2(dy, dx));
                    const float length = std::sqrt(dx * dx + dy * dy);
                    // Rise per unit of length, so the rail follows the floor: heights 1.0 and 1.5
                    // over a length of 2 give 0.25. A zero length gives 0 instead of a division by
                    // zero.
                    placement.m[8] = length > 0.0f ? (heights.nearest(level, n1.x, n1.y) - h) / length : 0.0f;
                    if (Instance* inst =
                            builder.addInstance(mesh, "rail " + model, placement, instance_kind::object, level)) {
                        inst->shading = kRailGroup;
                        wallInstances.push_back(builder.scene.instances.size() - 1);
                    }
                }
                ++report.rails;
            }
            // Ordinary fences are finished once their rail is handled; half walls go on to become
            // wall records.
            if (!fence->isHalfWall) continue;
        }
        // Stays null for half walls and for types without a style; such records keep the defaults
        // for thickness, cutting away and transparency.
        const content::WallStyle* style = nullptr;
        if (fence == nullptr)
            if (const auto it = assets.buildScripts.wallStyles.find(type); it != assets.buildScripts.wallStyles.end())
                style = &it->second;

        const auto inside = [&](const lotrecords::WallGraph::Node& n) {
            return n.x > 0.0f && n.x < float(graph.tilesX) && n.y > 0.0f && n.y < float(graph.tilesY);
        };
        // One end strictly inside the lot is enough. A wall lying along the border, say from (0,3)
        // to (0,4), has neither end inside and gets no record.
        if (!inside(n0) && !inside(n1)) continue;

        LotWall record;
        record.x0 = n0.x, record.y0 = n0.y, record.x1 = n1.x, record.y1 = n1.y;
        record.bottom0 = heights.nearest(level, n0.x, n0.y);
        // A full wall reaches up to the floor of the next level, taken separately at each end, so
        // its top may slope.
        record.top0 = heights.nearest(level + 1, n0.x, n0.y);
        record.bottom1 = heights.nearest(level, n1.x, n1.y);
        record.top1 = heights.nearest(level + 1, n1.x, n1.y);
        // Half walls ignore the level above and stand a fixed height over the floor at each end: a
        // bottom of 2.0 gives a top of 3.025 before the sinking below.
        if (fence != nullptr) {
            record.top0 = record.bottom0 + kHalfWallHeight;
            record.top1 = record.bottom1 + kHalfWallHeight;
            record.bottomAnchored = true;
            record.halfWallFence = true;
        }
        record.fromWallGraph = true;
        record.node0 = std::int32_t(n0.id);
        record.node1 = std::int32_t(n1.id);
        record.level = level;
        record.frontShown = wall.valueA != 0;
        record.backShown = wall.valueB != 0;
        if (style != nullptr) {
            record.reachesRoof = style->spanFloorToRoof;
            // A style that is not rendered leaves no record at all, so such a wall gets no scene
            // entry and no mesh either.
            if (!style->rendered) continue;
            record.thick = style->wallThickness;
            record.mayCutAway = style->mayCutAway;
            record.seeThrough = !style->blocksLight && type != kPoolWallType;
            if (style->spanFloorToFloorBasedCeiling) {
                record.top0 -= kCeilingGap;
                record.top1 -= kCeilingGap;
            }
        }
        // Top and bottom move down together, which leaves the wall's height unchanged.
        record.bottom0 -= kWallSink, record.top0 -= kWallSink, record.bottom1 -= kWallSink, record.top1 -= kWallSink;
        record.rightMaterial = record.rightCovering = sideMaterial(entry.frontPattern, type);
        record.leftMaterial = record.leftCovering = sideMaterial(entry.backPattern, type);
        ++report.coveredWalls;
        wallRecords.push_back(std::move(record));
    }
    // Stage walls have to be appended before the count and the scene entries below, since both
    // cover the whole list.
    collectStageWalls();

    report.walls = wallRecords.size();
    // Taken before the first push, so record i becomes scene entry wallRecordBase + i. The
    // instances built in drawWallPieces refer to their walls by that sum.
    wallRecordBase = std::int32_t(builder.scene.wallRecords.size());
    for (std::size_t i = 0; i < wallRecords.size(); ++i) {
        const auto& w = wallRecords[i];
        WallRecord entry;
        entry.from = {w.x0, w.y0};
        entry.to = {w.x1, w.y1};
        setSceneWall(entry, {w.level, w.frontShown, w.backShown, w.mayCutAway, w.reachesRoof});
        builder.scene.wallRecords.push_back(entry);
        // The sum of the ends does not depend on direction: (4,7)-(5,7) and its reverse both give
        // (9,14). A later record with the same key replaces the earlier index.
        wallIndexByKey[{std::lround(w.x0 + w.x1), std::lround(w.y0 + w.y1), w.level}] = i;
    }
}

// Appends to wallRecords without clearing it. All stage walls share one style, and without that
// style none are made.
void LotSceneBuilder::collectStageWalls() {
    if (!lot.stageWallGraph) return;
    const auto styleIt = assets.buildScripts.wallStyles.find(kStageWallType);
    if (styleIt == assets.buildScripts.wallStyles.end()) return;
    const auto& style = styleIt->second;
    const std::string stageDefault = assets.coveringMaterial(style.defaultPattern, true);
    const auto& graph = *lot.stageWallGraph;
    std::map<std::uint32_t, const lotrecords::WallGraph::Node*> nodes;
    for (const auto& node : graph.nodes) nodes.try_emplace(node.id, &node);
    std::map<std::int32_t, const lotrecords::WallLayerEntry*> layer;
    for (const auto& entry : lot.stageWallLayer) layer[entry.wallId] = &entry;
    for (const auto& wall : graph.walls) {
        const auto a = nodes.find(wall.nodeA);
        const auto b = nodes.find(wall.nodeB);
        if (a == nodes.end() || b == nodes.end() || !nearLot(*a->second) || !nearLot(*b->second)) continue;
        const auto& n0 = *a->second;
        const auto& n1 = *b->second;
        const int level = lot.levelIndex(n0.level);
        // Stage ends are rounded to a grid corner before their height is read.
        const float h0 = heights.at(level, int(std::lround(n0.x)), int(std::lround(n0.y)));
        const float h1 = heights.at(level, int(std::lround(n1.x)), int(std::lround(n1.y)));
        LotWall record;
        record.x0 = n0.x, record.y0 = n0.y, record.x1 = n1.x, record.y1 = n1.y;
        record.bottom0 = h0 - kWallSink;
        // On a floor at 1.0 the wall runs from 0.99 to 1.74.
        record.top0 = h0 + kStageHeight - kWallSink;
        record.bottom1 = h1 - kWallSink;
        record.top1 = h1 + kStageHeight - kWallSink;
        // Masking to 30 bits and inverting always gives a negative id, node 5 becoming -6, which
        // keeps stage nodes apart from wall graph nodes with small ids.
        record.node0 = std::int32_t(~(n0.id & 0x3fffffffu));
        record.node1 = std::int32_t(~(n1.id & 0x3fffffffu));
        record.level = level;
        record.thick = style.wallThickness;
        record.halfThickness = 0.05f;
        record.bottomAnchored = true;
        record.mayCutAway = style.mayCutAway;
        record.seeThrough = !style.blocksLight;
        record.frontShown = record.backShown = true;
        record.fromWallGraph = record.halfWallFence = record.reachesRoof = false;
        const auto entry = layer.find(wall.id);
        // Unlike ordinary walls, a stage wall without a layer entry is kept; pattern 0 selects the
        // default covering.
        const std::uint16_t right = entry == layer.end() ? 0 : entry->second->frontPattern;
        const std::uint16_t left = entry == layer.end() ? 0 : entry->second->backPattern;
        record.rightMaterial = record.rightCovering = stageSideMaterial(right, stageDefault);
        record.leftMaterial = record.leftCovering = stageSideMaterial(left, stageDefault);
        wallRecords.push_back(std::move(record));
    }
}

// Works in three passes: reserve a light cell for each side, build the wall pieces with those
// rectangles, then cap the joins. Expects collectWalls to have filled the records and
// wallRecordBase.
void LotSceneBuilder::drawWallPieces() {
    if (wallRecords.empty()) return;
    const auto hubs = wallJoins(wallRecords);
    auto& block = lightMapBlock();
    const int ground = lot.groundLevelIndex();
    using SideKey = std::array<std::int32_t, 5>;
    // The key is directional: for (4,7)-(5,7) the right side runs from 4,7 to 5,7 and the left
    // side from 5,7 to 4,7. A wall recorded the other way round yields the same two keys with the
    // sides swapped.
    const auto keyOf = [&](const LotWall& w, bool right) -> SideKey {
        const float ax = right ? w.x0 : w.x1, ay = right ? w.y0 : w.y1;
        const float bx = right ? w.x1 : w.x0, by = right ? w.y1 : w.y0;
        return {w.level - ground, std::int32_t(std::lround(ax)), std::int32_t(std::lround(ay)),
                std::int32_t(std::lround(bx)), std::int32_t(std::lround(by))};
    };
    for (const auto& w : wallRecords) {
        for (const bool right : {true, false}) {
            const SideKey key = keyOf(w, right);
            // A side already known keeps its cell, so rectangles stay put across redraws. New
            // cells are 8 by 24 pixels, 64 to a row: number 65 lands at x 8, y 24.
            if (!block.wallFaces.contains(key)) {
                const auto k = std::int32_t(block.wallFaces.size());
                const std::int32_t x = (k % 64) * 8, y = (k / 64) * 24;
                block.wallFaces.emplace(key, std::array<std::int32_t, 4>{x, y, x + 8, y + 24});
                block.faceRecords.push_back({key, {}}); // the lot light walks the faces in this order
            }
            // A linear search keeps the list free of duplicates when a side comes up again.
            if (w.halfWallFence &&
                std::find(block.halfWallSides.begin(), block.halfWallSides.end(), key) == block.halfWallSides.end())
                block.halfWallSides.push_back(key);
        }
    }
    // A walls-only redraw keeps the existing wall picture, so rectangles are measured against its
    // height; sides past it stay unlit until the next full build.
    std::int32_t pictureHeight = std::max<std::int32_t>(1, std::int32_t((block.wallFaces.size() + 63) / 64)) * 24;
    // A full build makes a picture of 512 pixels by 24 per started row, so 65 sides need a height
    // of 48. It is filled with the value 128, and a copy is kept because the original is moved
    // into the texture.
    if (!wallsOnly) {
        Image picture;
        picture.width = 512;
        picture.height = std::uint32_t(pictureHeight);
        picture.pixels.assign(std::size_t(picture.width) * picture.height * 4, 128);
        const Image copy = picture;
        block.wallAtlas = builder.addTexture(std::move(picture));
        block.extraTexture = halfLightImage(copy);
    } else if (const Image* existing = builder.scene.textureAt(block.wallAtlas); existing != nullptr) {
        pictureHeight = std::int32_t(existing->height);
    }
    const float H = float(pictureHeight);
    // The rectangle is drawn in by one pixel on each side so that sampling stays off the
    // neighbouring cells: x from 8 to 16 becomes 9/512 to 15/512. A side without a cell, or with
    // one below the picture's end, gets no light.
    const auto rectOf = [&](const SideKey& key) -> SideLight {
        const auto it = block.wallFaces.find(key);
        if (it == block.wallFaces.end() || it->second[3] > pictureHeight) return std::nullopt;
        const auto& r = it->second;
        return std::array<float, 4>{float(r[0] + 1) / 512.0f, float(r[1] + 1) / H, float(r[0] + 8 - 1) / 512.0f,
                                    float(r[1] + 24 - 1) / H};
    };
    auto& scene = builder.scene;
    for (std::size_t i = 0; i < wallRecords.size(); ++i) {
        const LotWall& w = wallRecords[i];
        const std::array<SideLight, 2> light{rectOf(keyOf(w, true)), rectOf(keyOf(w, false))};
        // Walls that may be cut away get a second, low instance, told apart by its cutVersion
        // flag.
        for (const bool cutVersion : {false, true}) {
            if (cutVersion && !w.mayCutAway) continue;
            std::map<int, MeshPart> parts;
            drawWallPiece(builder, parts, w, wallTopMaterial, cutVersion ? 0.2f : 0.0f, light);
            const int mesh = builder.addMesh("wall", std::move(parts));
            Instance* inst = builder.addInstance(mesh, "wall", Transform{}, instance_kind::wallPiece, w.level);
            if (inst == nullptr) continue;
            wallInstances.push_back(scene.instances.size() - 1);
            inst->cutVersion = cutVersion;
            inst->wallRecords = {wallRecordBase + std::int32_t(i)};
            // See-through walls carry no light textures and are not marked as wall lit.
            if (w.seeThrough) {
                inst->seeThrough = true;
            } else {
                inst->lightTexture = block.wallAtlas;
                inst->lightTexture2 = block.extraTexture;
                inst->wallLit = true;
            }
        }
    }
    // Each hub becomes a flat cap over a wall join, in a full and a cut version; here the cut
    // version does not depend on mayCutAway.
    for (const auto& hub : hubs) {
        for (const bool cutVersion : {false, true}) {
            // The cut cap sits 0.2 above the hub's bottom but no higher than its top: bottom 1.0
            // and top 4.0 give 1.2.
            const float height = cutVersion ? std::min(hub.bottom + 0.2f, hub.top) : hub.top;
            MeshPart part;
            const float up[3] = {0, 0, 1};
            const float centre[3] = {hub.x, hub.y, height};
            const float centreUv[2] = {hub.x, hub.y};
            const std::size_t corners = 3 * hub.corners.size();
            part.indices.reserve(corners);
            part.positions.reserve(3 * corners);
            part.normals.reserve(3 * corners);
            part.uvs.reserve(2 * corners);
            for (std::size_t c = 0; c < hub.corners.size(); ++c) {
                const auto& a = hub.corners[c];
                // The modulo joins the last corner back to the first, closing the fan; four
                // corners give four triangles around the centre.
                const auto& b = hub.corners[(c + 1) % hub.corners.size()];
                const float pa[3] = {a[0], a[1], height}, pb[3] = {b[0], b[1], height};
                const float ua[2] = {a[0], a[1]}, ub[2] = {b[0], b[1]};
                addCorner(part, centre, up, centreUv);
                addCorner(part, pa, up, ua);
                addCorner(part, pb, up, ub);
            }
            std::map<int, MeshPart> parts;
            parts.emplace(wallTopMaterial, std::move(part));
            const int mesh = builder.addMesh("wall hub", std::move(parts));
            // The hub takes its level from its first record, so its record list must not be empty.
            Instance* inst = builder.addInstance(mesh, "wall hub", Transform{}, instance_kind::wallHub,
                                                 wallRecords[hub.records.front()].level);
            if (inst == nullptr) continue;
            wallInstances.push_back(scene.instances.size() - 1);
            inst->cutVersion = cutVersion;
            // A hub is tied to every wall that meets in it, while a wall piece has just one
            // record.
            for (const std::size_t r : hub.records) inst->wallRecords.push_back(wallRecordBase + std::int32_t(r));
        }
    }
}

// Rebuilds the wall records from the lot and carries over from the previous walls what collecting
// does not produce: the cut masks, the roofs, the roof shapes and the kept cut walls. Ends by
// installing the new set in the scene.
void drawWalls(SceneBuilder& builder, const content::Lot& lot, const LotWalls& previous, const LotLightMaps& lightMap,
               const std::vector<WallObjectPoint>* points) {
    LotSceneBuilder b(builder, lot, "", false);
    b.wallObjectPoints = points;
    // Makes drawWallPieces look up the existing wall picture instead of adding a new one.
    b.wallsOnly = true;
    b.edgeMaterials();
    builder.scene.lotLightMaps = lightMap;
    {
        timing::Scope scope("walls: collect");
        b.collectWalls();
        // The posts and arches belong to the walls part as in a whole build, in the same order,
        // so that a redraw puts them back where they were.
        b.drawPosts();
        b.drawArches();
    }
    {
        timing::Scope scope("walls: cuts");
        using Key = std::tuple<long, long, std::int32_t>;
        const auto keyOf = [](const LotWall& w) -> Key {
            return {std::lround(w.x0 + w.x1), std::lround(w.y0 + w.y1), w.level};
        };
        // Keyed by the sum of the ends, so a wall is matched even if its direction has been
        // reversed since.
        std::map<Key, const LotWall*> before;
        for (const auto& w : previous.records) before.try_emplace(keyOf(w), &w);
        // Kept cut walls are assigned after the records and so override a record with the same
        // key.
        for (const auto& kept : previous.keptCutWalls) before[keyOf(kept.wall)] = &kept.wall;
        for (auto& w : b.wallRecords) {
            const auto it = before.find(keyOf(w));
            if (it == before.end()) continue;
            const LotWall& old = *it->second;
            // The same first end means the same direction. Otherwise the wall has been turned
            // round, its old left side is now its right, and the masks change places.
            if (old.x0 == w.x0 && old.y0 == w.y0) {
                w.rightMask = old.rightMask;
                w.leftMask = old.leftMask;
            } else {
                w.rightMask = old.leftMask;
                w.leftMask = old.rightMask;
            }
            w.roofs = old.roofs;
        }
        // Has to run after the masks are restored and before drawing. Only the material names
        // change; rightCovering and leftCovering keep the uncut names.
        for (auto& w : b.wallRecords) {
            for (auto [material, mask] :
                 {std::pair{&w.rightMaterial, &w.rightMask}, std::pair{&w.leftMaterial, &w.leftMask}}) {
                if (material->empty() || mask->empty()) continue;
                const int cut = builder.cutoutMaterial(*material, *mask);
                // A negative result leaves the side with its uncut material.
                if (cut >= 0) *material = builder.scene.materials[std::size_t(cut)].name;
            }
        }
    }
    {
        timing::Scope scope("walls: draw");
        b.drawWallPieces();
    }
    auto walls = std::make_shared<LotWalls>();
    walls->records = b.wallRecords;
    walls->instances = b.wallInstances;
    walls->roofShapes = previous.roofShapes;
    walls->keptCutWalls = previous.keptCutWalls;
    // Replaced last, once everything needed from the previous walls has been copied.
    builder.scene.walls = std::move(walls);
}

// Collects the walls afresh before the floors and the storey grid are drawn, but builds no wall
// pieces and leaves the scene's wall set as it was.
void redrawFloors(SceneBuilder& builder, const content::Lot& lot, const LotLightMaps& lightMap,
                  const std::set<std::int32_t>& levels) {
    LotSceneBuilder b(builder, lot, "", false);
    b.wallsOnly = true;
    b.redrawLevels = levels;
    b.wallEdgeMaterial = builder.colorMaterial("wall edge", {0.36f, 0.25f, 0.18f}, false);
    builder.scene.lotLightMaps = lightMap;
    b.collectWalls();
    b.drawFloors();
    b.drawStoreyGrid();
}

} // namespace ts2::scene::lotscene
