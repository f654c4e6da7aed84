// A 64 x 64 lot of two storeys built in code: walls meeting in every way (corners, tees, a
// cross, free ends, a diagonal run), a door in a wall, a pool with a rounded corner on the level
// below the ground, a pond, a Sim and three roof kinds. Its whole build is held to a golden
// report and notes; its storey views and a ground edit are checked against the scene.

#include "scene/lot_levels.hpp"
#include "scene/lot_scene.hpp"

#include "lot_model.hpp"
#include "scene_fixture.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

constexpr std::int32_t kTiles = 64;
constexpr std::uint32_t kSimGuid = 0xAAAA0001;
constexpr std::int32_t kWallType = 0x12C, kPoolWallType = 29;
// Grid level indices: the pool's level below the ground, the ground, the second storey, the roofs' floor.
constexpr int kPoolLevel = 0, kGround = 1, kUpper = 2, kLevels = 4;

bool inRoom(int x, int y) { return x >= 10 && x < 18 && y >= 10 && y < 18; }
bool inPool(int x, int y) { return x >= 40 && x < 44 && y >= 40 && y < 44; }
bool inHollow(int x, int y) { return x > 50 && x < 56 && y > 50 && y < 56; }

struct FixtureLotInstall : scenetest::FixtureInstall {
    FixtureLotInstall() {
        dbpf::PackageImage models;
        scenetest::putModel(models, "chair", {scenetest::box("seat", "chair-seat")});
        scenetest::putModel(models, "door", {scenetest::box("panel", "door-panel", 0.9f)});
        scenetest::putTexture(models, "grass", 16, {0, 200, 0, 255});
        scenetest::putTexture(models, "sand", 16, {200, 200, 0, 255});
        scenetest::putTexture(models, "floor-grid", 4, {255, 255, 255, 255});
        scenetest::putTexture(models, "floor-grid-active", 4, {255, 255, 0, 255});
        // The pond's water: its reflection and its two normal maps.
        scenetest::putCube(models, "reflectionoutdoorwater-envcube");
        scenetest::putTexture(models, "water-1-bump", 4, {128, 128, 255, 255});
        scenetest::putTexture(models, "water-2-bump", 4, {128, 128, 255, 255});
        // The Sim's body: one part of the everyday category.
        scenetest::putModel(models, "simbody", {scenetest::box("body", "simbody-skin")});
        write(models);
        dbpf::PackageImage skins;
        simbody::putPart(skins, simbody::partKey(0x100),
                         {{"age", "8"}, {"gender", "3"}, {"parts", "8"}, {"category", "1"}}, "simbody");
        scenetest::writeImage(res() / "Catalog" / "Skins" / "Skins.package", skins);
    }
};

// The wall graph: unit pieces sharing their nodes, as the game lays walls.
struct Walls {
    lotrecords::WallGraph graph;
    std::vector<lotrecords::WallLayerEntry> layer;
    std::map<std::tuple<float, float, int>, std::uint32_t> nodes;

    std::uint32_t node(float x, float y, int floor) {
        const auto [it, added] = nodes.try_emplace({x, y, floor}, std::uint32_t(nodes.size() + 1));
        if (added) graph.nodes.push_back({it->second, x, y, floor});
        return it->second;
    }
    // A run from (x0, y0) to (x1, y1) in unit steps (straight or diagonal) on a floor.
    void run(int x0, int y0, int x1, int y1, int floor, std::int32_t type = kWallType) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
        for (int k = 0; k < steps; ++k) {
            const std::int32_t id = std::int32_t(graph.walls.size() + 1);
            graph.walls.push_back({id, node(float(x0 + k * dx), float(y0 + k * dy), floor), 0,
                                   node(float(x0 + (k + 1) * dx), float(y0 + (k + 1) * dy), floor), 1});
            layer.push_back({id, type, 1, 2});
        }
    }
};

content::LotObject placed(std::uint32_t id, float x, float y, int level) {
    content::LotObject o;
    o.id = id;
    o.record.reals1 = {x, y, 0, 0};
    o.record.number1 = level;
    o.record.number2 = -1;
    return o;
}

content::Lot fixtureLot() {
    content::Lot lot;
    lot.worldBounds = content::WorldBounds{0, 0, -1, kTiles - 1, kTiles - 1, 2};
    const auto side = std::uint32_t(kTiles + 1);
    // Storeys 3 units apart over a ground that slopes a little east of x = 30 and sinks into the
    // pond's hollow.
    lot.levelGrids[1] = lotmodel::heightGrid(side, side, kLevels, [](int l, int x, int y) {
        const float ground = (x > 30 ? 0.02f * float((x * 3 + y) % 5) : 0.0f) - (inHollow(x, y) ? 0.8f : 0.0f);
        return l == kGround ? ground : 3.0f * float(l - kGround);
    });
    auto& cover = lot.levelGrids[kFloorGridKey] = lotmodel::levelGrid(side, side, kLevels, 8);
    auto& quarters = lot.levelGrids[21] = lotmodel::levelGrid(side, side, kLevels, 4);
    for (int x = 0; x < kTiles; ++x)
        for (int y = 0; y < kTiles; ++y)
            for (std::size_t q = 0; q < 4; ++q) {
                if (inPool(x, y)) lotmodel::setU16(cover, kPoolLevel, x, y, q, 2);
                // The room's floors on both storeys and, as the game covers a closed room, above it.
                for (const int l : {kGround, kUpper, kUpper + 1})
                    if (inRoom(x, y)) lotmodel::setU16(cover, l, x, y, q, 1);
                // Every quarter carries but the ground's over the pool.
                for (int l = 0; l < kLevels; ++l)
                    quarters.mutableCell(l, x, y)[q] =
                        std::byte{l == kGround && inPool(x, y) ? std::uint8_t{0} : std::uint8_t{1}};
            }
    lot.floorPatternMap[1] = {"oak", 1};
    lot.floorPatternMap[2] = {"pooltile", 1};
    lot.wallPatternMap[1] = {"plaster", 1};
    lot.wallPatternMap[2] = {"brick", 1};
    lot.texturePaints = lotrecords::LotTexturePaints{{}, "grass", {"sand"}};
    auto& paint = lot.tileGrids[23740];
    paint.width = paint.height = 4 * side - 3;
    paint.bytesPerCell = 1;
    paint.cells.resize(std::size_t(paint.width) * paint.height);
    for (std::uint32_t y = 0; y < paint.height; ++y)
        for (std::uint32_t x = 0; x < paint.width; ++x) paint.cells[y * paint.width + x] = std::byte(y < 12 ? 255 : 0);
    // The pond: water at -0.4 over the hollow's corners.
    lot.tileGrids[15222] = lotmodel::floatArray(
        side, side, [](int x, int y) { return x >= 50 && x <= 56 && y >= 50 && y <= 56 ? -0.4f : 0.0f; });
    // The pool's rounded corner at (40, 40): the cut one tile in, its disc within the pool.
    lot.curvedPoolWalls = {{41, 41, 4}};

    Walls w;
    w.graph.lowestLevel = -1;
    w.graph.tilesX = w.graph.tilesY = kTiles;
    w.graph.levelCount = kLevels;
    w.graph.values = {0, 1};
    // The room on both storeys: four corners; on the ground a wall across each way meets the sides
    // in four tees and itself in a cross.
    for (const int floor : {0, 1}) {
        w.run(10, 10, 18, 10, floor);
        w.run(18, 10, 18, 18, floor);
        w.run(18, 18, 10, 18, floor);
        w.run(10, 18, 10, 10, floor);
    }
    w.run(14, 10, 14, 18, 0);
    w.run(10, 14, 18, 14, 0);
    // A free-standing wall with two free ends, and a diagonal run meeting a straight one.
    w.run(30, 10, 33, 10, 0);
    w.run(20, 20, 23, 23, 0);
    w.run(23, 23, 26, 23, 0);
    // The pool's sides on the level below the ground.
    w.run(40, 40, 44, 40, -1, kPoolWallType);
    w.run(44, 40, 44, 44, -1, kPoolWallType);
    w.run(44, 44, 40, 44, -1, kPoolWallType);
    w.run(40, 44, 40, 40, -1, kPoolWallType);
    w.graph.lastWords = {std::int32_t(w.graph.nodes.size() + 1), std::int32_t(w.graph.walls.size() + 1)};
    lot.wallGraph = w.graph;
    lot.wallLayer = w.layer;

    // Three roof kinds: a gable over the room, a hip and a shed over open ground.
    lot.roofs = {lotrecords::Roof{1, 10, 10, 2, 18, 18, 0, 3, 0, 0.5f, 0},
                 lotrecords::Roof{2, 24, 30, 1, 30, 36, 0, 5, 0, 0.5f, 0},
                 lotrecords::Roof{3, 34, 30, 1, 38, 33, 0, 1, 0, 0.5f, 0}};

    // A chair in the room, the door in the room's west wall and a Sim on the upper storey. Objects
    // keep their lot-plane place, the scene's (y, x): the door stands at the scene's (10.5, 11.5).
    lot.objects.push_back(placed(1, 12.5f, 12.5f, 1));
    lot.objects.push_back(placed(2, 11.5f, 10.5f, 1));
    auto sim = placed(3, 15.5f, 15.5f, 2);
    objt::ObjectTypeTable::Entry person;
    person.definitionId = kSimGuid;
    person.kind = 2;
    person.name = "Sim";
    sim.typeEntry = person;
    lot.objects.push_back(sim);
    return lot;
}

struct Fixture {
    FixtureLotInstall install;
    std::filesystem::path package = install.folder.path() / "N001" / "Lots" / "N001_Lot9.package";
    Assets assets{install.install()};

    Fixture() {
        // The door cuts both sides of its wall through its two wall masks.
        assets.materialNames = {"door_0_0_0_s_wallmask_txmt", "door_0_1n_0_n_wallmask_txmt"};
        // Pond water grows opaque over its first unit of depth.
        assets.waterAlphaCurve = {{0.0f, 0.0f}, {1.0f, 200.0f}};
        // Plain walls may be cut away; pool walls let light through.
        assets.buildScripts.wallStyles[kWallType] = content::WallStyle{};
        content::WallStyle pool;
        pool.blocksLight = false;
        assets.buildScripts.wallStyles[kPoolWallType] = pool;
        const auto character = install.folder.path() / "N001" / "Characters" / "N001_User00001.package";
        scenetest::writeCharacter(character, kSimGuid);
        simbody::writeCharacter(character,
                                {{"age", "8"},
                                 {"gender", "2"},
                                 {"activecat", "1"},
                                 {"listcnt", "1"},
                                 {"lk0", "65544"},
                                 {"ls0", "1"},
                                 {"le0_0", "0"}},
                                {simbody::partKey(0x100)}, dbpf::PackageImage(test::readFile(character)));
        dbpf::PackageImage image;
        for (const auto& [id, model] : {std::pair{1u, "chair"}, std::pair{2u, "door"}}) {
            cobject::Record record;
            record.object.name = model;
            image.put({cobject::kObjectClassId, 0xFFFFFFFF, id, 0}, cobject::writeRecord(record));
        }
        scenetest::writeImage(package, image);
    }
};

std::string reportText(const LotSceneReport& r, const Scene& scene) {
    return fmt::format(
        "{} objects, {} actors, {} slotted, {} failed, {} missing, {} walls, {} covered, {} mask pieces, "
        "{} cutouts, {} rails, {} posts, {} arches, {} floor pieces, {} roofs, {} paints; "
        "{} instances, {} meshes, {} wall records",
        r.objects, r.actors, r.slottedObjects, r.failedObjects, r.missingModels, r.walls, r.coveredWalls,
        r.wallMaskPieces, r.cutouts, r.rails, r.posts, r.arches, r.floorPieces, r.roofs, r.terrainPaints,
        scene.instances.size(), scene.meshes.size(), scene.wallRecords.size());
}

// The shown instances by kind, as "kind:count" for every kind with any; the cut versions of wall
// pieces count apart as "kind':count".
std::string shownByKind(const Scene& scene, const std::vector<std::uint8_t>& shown) {
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] != 0)
            ++counts[fmt::format("{}{}", scene.instances[i].kind, scene.instances[i].cutVersion ? "'" : "")];
    std::string text;
    for (const auto& [kind, count] : counts) text += fmt::format("{}{}:{}", text.empty() ? "" : " ", kind, count);
    return text;
}

} // namespace

TEST(LotFixture, GoldenReportAndNotes) {
    Fixture f;
    SceneBuilder builder{f.assets};
    const content::Lot lot = fixtureLot();
    const auto report = buildLotScene(builder, lot, f.package.string(), true);
    EXPECT_EQ(
        reportText(report, builder.scene),
        "2 objects, 1 actors, 0 slotted, 1 failed, 0 missing, 105 walls, 105 covered, 2 mask pieces, 0 cutouts, "
        "0 rails, 0 posts, 0 arches, 1 floor pieces, 3 roofs, 1 paints; 241 instances, 241 meshes, 105 wall records");
    std::string notes;
    for (const auto& note : report.notes) notes += note + "\n";
    // The Sim has no scene record of its own; the Sims pass places it from its character file.
    EXPECT_EQ(notes, "1 ? (chair) at 12.5 12.5 level 1 dir 0: placed\n"
                     "2 ? (door) at 11.5 10.5 level 1 dir 0: placed\n"
                     "3 Sim () at 15.5 15.5 level 2 dir 0: no scene record\n"
                     "3 Sim (N001_User00001.package) at 15.5 15.5 level 2 dir 0: look note: no skeleton\n"
                     "3 Sim (N001_User00001.package) at 15.5 15.5 level 2 dir 0: placed\n");
    std::map<std::string, int> names;
    for (const auto& instance : builder.scene.instances) ++names[instance.name];
    std::string pieces;
    for (const auto& [name, count] : names)
        if (name.find("pool") != std::string::npos || name.find("pond") != std::string::npos ||
            name.find("roof") != std::string::npos || name.find("ceiling") != std::string::npos)
            pieces += fmt::format("{}: {}\n", name, count);
    // One ceiling per storey above the ground, the pond's water, the pool's water and grid, one mesh
    // per roof.
    EXPECT_EQ(pieces, "ceilings: 3\npond water: 1\npool grid: 1\npool water: 1\nroof: 3\n");
}

TEST(LotFixture, StoreyViewsFollowTheTable) {
    Fixture f;
    SceneBuilder builder{f.assets};
    const content::Lot lot = fixtureLot();
    buildLotScene(builder, lot, f.package.string(), false);
    const Scene& scene = builder.scene;
    EXPECT_EQ(scene.lowestLevel(), kGround);
    EXPECT_EQ(scene.highestShownLevel(), kUpper + 1);
    struct Case {
        LevelView view;
        std::string shown;
    };
    // Toward the north-west, as the lot viewer first looks.
    const float vx = -0.7071f, vy = 0.7071f;
    // Roofs show only walls up from the storey above theirs; a storey's walls cut away toward the
    // camera (two sides of a room) or all down; the Sim upstairs hides below its storey, the door
    // with its walls down; the grid and the ceilings one storey up only with their switches.
    const std::vector<Case> cases{
        {{kWallsUp, kUpper + 1, vx, vy, true, false, false, 0}, "0:1 1:3 2:10 3:3 4:105 5:5"},
        {{kWallsUp, kUpper + 1, vx, vy, false, false, false, 0}, "0:1 1:3 2:10 4:105 5:5"},
        {{kWallsUp, kUpper, vx, vy, true, false, false, 0}, "0:1 1:3 2:8 3:2 4:105 5:5"},
        {{kWallsCutaway, kUpper, vx, vy, true, false, false, 0}, "0:1 1:3 2:8 4:89 4':16 5:5"},
        {{kWallsDown, kUpper, vx, vy, true, false, false, 0}, "0:1 1:3 2:8 4:73 4':32 5:5"},
        {{kWallsUp, kGround, vx, vy, true, false, false, 0}, "0:1 1:2 2:6 4:73 5:5"},
        {{kWallsCutaway, kGround, vx, vy, true, false, false, 0}, "0:1 1:2 2:6 4:32 4':41 5:2 5':3"},
        {{kWallsDown, kGround, vx, vy, true, false, true, 0}, "0:1 1:1 2:6 4:16 4':57 5':5 7:2"},
        {{kWallsDown, kGround, vx, vy, true, true, true, -100}, "0:1 1:1 2:8 4:16 4':57 5':5 7:2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shownByKind(scene, shownInstances(scene, c.view)), c.shown)
            << c.view.wallMode << " " << c.view.level << " " << c.view.roofs << " " << c.view.ceilings;

    // The table, instance by instance, for walls down on the ground storey with the grid on.
    const LevelView down{kWallsDown, kGround, vx, vy, true, false, true, 0};
    const auto shown = shownInstances(scene, down);
    // Walls down cuts every wall of the viewed storey that may be cut away.
    const auto cut = [&](std::int32_t r) {
        if (r < 0 || std::size_t(r) >= scene.wallRecords.size()) return false;
        const SceneWall wall = sceneWallOf(scene.wallRecords[std::size_t(r)]);
        return wall.mayCutAway && wall.level == kGround;
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Instance& inst = scene.instances[i];
        if (inst.floorPart != 0) {
            EXPECT_EQ(shown[i] != 0, inst.floorPart == 1 && inst.level <= kGround) << i << " " << inst.name;
            continue;
        }
        const bool low = inst.kind == instance_kind::plain || inst.level <= kGround;
        switch (inst.kind) {
        case 3: EXPECT_EQ(shown[i], 0) << i << " " << inst.name; break;
        case 4:
        case 5: {
            const bool allCut =
                !inst.wallRecords.empty() && std::all_of(inst.wallRecords.begin(), inst.wallRecords.end(), cut);
            EXPECT_EQ(shown[i] != 0, low && allCut == inst.cutVersion) << i << " " << inst.name;
            break;
        }
        case 8: EXPECT_EQ(shown[i] != 0, inst.level < kGround) << i << " " << inst.name; break;
        case 9: EXPECT_EQ(shown[i] != 0, inst.level == kGround) << i << " " << inst.name; break;
        case 1:
            EXPECT_EQ(shown[i] != 0, low && std::none_of(inst.wallRecords.begin(), inst.wallRecords.end(), cut))
                << i << " " << inst.name;
            break;
        default: EXPECT_EQ(shown[i] != 0, low) << i << " " << inst.name << " kind " << int(inst.kind); break;
        }
    }
}

TEST(LotFixture, GroundEditMovesExactlyTheChangedVertices) {
    Fixture f;
    content::Lot lot = fixtureLot();
    SceneBuilder builder{f.assets};
    buildLotScene(builder, lot, f.package.string(), false);
    Scene& scene = builder.scene;
    ASSERT_TRUE(scene.ground);
    std::vector<MeshPart> before;
    for (const auto m : scene.ground->meshes) before.push_back(scene.meshes[std::size_t(m)].parts[0]);

    lotmodel::setFloat(lot.levelGrids[1], kGround, 30, 40, 0.6f);
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    const auto changed = refreshLotGround(scene, lot, &runs);
    ASSERT_FALSE(runs.empty());

    // The refreshed ground is the ground a new build of the edited lot makes.
    SceneBuilder fresh{f.assets};
    buildLotScene(fresh, lot, f.package.string(), false);
    ASSERT_TRUE(fresh.scene.ground);
    ASSERT_EQ(fresh.scene.ground->meshes.size(), scene.ground->meshes.size());
    for (std::size_t k = 0; k < scene.ground->meshes.size(); ++k) {
        const auto& now = scene.meshes[std::size_t(scene.ground->meshes[k])].parts[0];
        const auto& rebuilt = fresh.scene.meshes[std::size_t(fresh.scene.ground->meshes[k])].parts[0];
        EXPECT_EQ(now.positions, rebuilt.positions);
        EXPECT_EQ(now.normals, rebuilt.normals);
    }
    // Exactly the vertices in the runs moved or turned.
    const auto& now = scene.meshes[std::size_t(scene.ground->meshes[0])].parts[0];
    std::set<std::int32_t> inRuns;
    for (const auto& [first, count] : runs)
        for (std::int32_t v = first; v < first + count; ++v) inRuns.insert(v);
    for (std::size_t v = 0; v < now.vertexCount(); ++v) {
        bool moved = false;
        for (std::size_t c = 0; c < 3; ++c)
            moved = moved || now.positions[3 * v + c] != before[0].positions[3 * v + c] ||
                    now.normals[3 * v + c] != before[0].normals[3 * v + c];
        EXPECT_EQ(moved, inRuns.contains(std::int32_t(v))) << v;
    }
    EXPECT_EQ(changed, scene.ground->meshes);
}
