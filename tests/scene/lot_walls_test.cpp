/*
 * Builds tiny lots in memory, runs LotSceneBuilder steps on them and checks what the steps leave
 * behind. Walls enter as graph nodes and segments plus a layer entry that gives each its type. The
 * type selects a wall style, fence or arch from the tables in Assets, so a test fills those tables
 * before it runs a step. collectWalls turns segments into wallRecords, postJoints and report
 * counts, and the drawing steps add instances, meshes and materials to the scene shared through
 * the SceneBuilder. Results are read from both places.
 */
#include "scene/lot_scene.hpp"

#include "diagnostics/log.hpp"
#include "lot_model.hpp"
#include "scene/lot_levels.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <set>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

struct EmptyInstall : scenetest::FixtureInstall {
    EmptyInstall() { write({}); }
};

// The member order matters: assets is initialised from install and builder from assets, and
// destruction runs the other way round.
struct Fixture {
    EmptyInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

// A 10 × 10 lot with its wall graph; walls given as (x0, y0, x1, y1, layer type).
struct WallLot {
    content::Lot lot = lotmodel::flatLot(10, 2);
    lotrecords::WallGraph graph;
    std::uint32_t nextNode = 1;
    std::int32_t nextWall = 1;
    WallLot() {
        graph.tilesX = graph.tilesY = 10;
        graph.levelCount = 2;
    }
    // Both ends get new node ids even where two walls meet at one point, so walls added here never
    // share a node and can be matched by position only. The wall id ties the graph segment to its
    // layer entry, so both must be pushed together.
    void add(float x0, float y0, float x1, float y1, std::int32_t type, int floor = 0) {
        const std::uint32_t a = nextNode++, b = nextNode++;
        graph.nodes.push_back({a, x0, y0, floor});
        graph.nodes.push_back({b, x1, y1, floor});
        graph.walls.push_back({nextWall, a, 1, b, 0});
        // 0xFFFF has no entry in wallPatternMap, so both sides start without a covering.
        lot.wallLayer.push_back({nextWall, type, 0xFFFF, 0xFFFF});
        ++nextWall;
    }
    // Copies the graph into the lot, so a wall added afterwards would be in wallLayer but not in
    // lot.wallGraph. The returned reference points into this object, which has to outlive the
    // scene builder that uses it.
    const content::Lot& done() {
        lot.wallGraph = graph;
        return lot;
    }
};

} // namespace

TEST(LotWalls, WallsInsideTheLotAndTheirHeights) {
    Fixture f;
    content::WallStyle pool;
    pool.blocksLight = false;
    f.assets.buildScripts.wallStyles[29] = pool;
    content::WallStyle low;
    low.spanFloorToFloorBasedCeiling = true;
    low.spanFloorToRoof = true;
    f.assets.buildScripts.wallStyles[5] = low;
    content::WallStyle hidden;
    hidden.rendered = false;
    f.assets.buildScripts.wallStyles[6] = hidden;
    WallLot w;
    w.add(0, 0, 0, 5, 1);   // on the edge: left out
    w.add(0, 0, 1, 0, 1);   // on the edge: left out
    w.add(0, 1, 1, 1, 1);   // end 1 inside: drawn
    w.add(10, 3, 10, 4, 1); // outside: left out
    w.add(2, 2, 3, 2, 29);  // pool wall
    w.add(4, 4, 4, 5, 5);   // below the ceiling, reaches the roof
    w.add(5, 5, 6, 5, 6);   // not rendered
    w.add(5, 5, 500, 5, 1); // far-away node
    const auto& lot = w.done();
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.collectWalls();
    // Of the eight walls the third, fifth and sixth remain, and they keep that order as records 0,
    // 1 and 2.
    ASSERT_EQ(b.wallRecords.size(), 3u);
    EXPECT_EQ(b.report.walls, 3u);
    const auto& plain = b.wallRecords[0];
    EXPECT_EQ(plain.x0, 0.0f);
    EXPECT_EQ(plain.y1, 1.0f);
    // The whole wall is sunk by 0.01: a storey from 0 to 3 gives a bottom of -0.01 and a top of
    // 2.99.
    EXPECT_FLOAT_EQ(plain.bottom0, -0.01f);
    EXPECT_FLOAT_EQ(plain.top1, 2.99f);
    EXPECT_TRUE(plain.frontShown);
    EXPECT_FALSE(plain.backShown);
    // A style that doesn't block light is not enough to make the pool wall see-through.
    EXPECT_FALSE(b.wallRecords[1].seeThrough);
    EXPECT_FLOAT_EQ(b.wallRecords[2].top0, 3.0f - 0.16f);
    EXPECT_TRUE(b.wallRecords[2].reachesRoof);
    // One scene wall entry per record, and the keys.
    const auto& s = f.builder.scene;
    ASSERT_EQ(s.wallRecords.size(), 3u);
    EXPECT_TRUE(sceneWallOf(s.wallRecords[2]).reachesRoof);
    EXPECT_EQ(sceneWallOf(s.wallRecords[0]).level, 0);
    // The key is the sum of the two ends, which keeps half-tile midpoints whole: (2, 2) to (3, 2)
    // gives 2 + 3 = 5 and 2 + 2 = 4, on level 0. The value is the index into wallRecords.
    EXPECT_EQ(b.wallIndexByKey.at({5, 4, 0}), 1u);
}

TEST(LotWalls, FencesRailsDoorsAndHalfWalls) {
    Fixture f;
    f.assets.fences[0x100] = FenceEntry{"rail", "diagrail", "post"};
    FenceEntry half;
    half.rail = "halfrail";
    half.isHalfWall = true;
    f.assets.fences[0x200] = half;
    WallLot w;
    w.add(1, 1, 2, 1, 0x100); // door spans this segment and the next
    w.add(2, 1, 3, 1, 0x100);
    w.add(4, 4, 5, 5, 0x100); // diagonal: rail counted though its model is missing
    w.add(6, 6, 6, 7, 0x200); // half wall
    const auto& lot = w.done();
    // Both points carry object id 77, one at the middle of each of the first two segments. That
    // shared id is what marks them as one door.
    const std::vector<WallObjectPoint> points{{1.5f, 1.0f, 0, 77}, {2.5f, 1.0f, 0, 77}};
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.wallObjectPoints = &points;
    b.collectWalls();
    EXPECT_EQ(b.report.rails, 2u);
    EXPECT_EQ(b.postJoints.size(), 1u);
    // The joint is the level and the point where the door's two segments meet. drawPosts skips a
    // catalog post there, which would otherwise stand in the middle of the door.
    EXPECT_TRUE(b.postJoints.contains({0, 2.0f, 1.0f}));
    // Ordinary fences leave no wall record; the half wall does, because it is drawn as a wall.
    ASSERT_EQ(b.wallRecords.size(), 1u);
    EXPECT_TRUE(b.wallRecords[0].halfWallFence);
    EXPECT_TRUE(b.wallRecords[0].bottomAnchored);
    // The half wall is sunk by the same 0.01 as a full one, so 1.025 becomes 1.015.
    EXPECT_FLOAT_EQ(b.wallRecords[0].top0, 1.025f - 0.01f);
}

TEST(LotWalls, StageWalls) {
    Fixture f;
    content::WallStyle stage;
    stage.wallThickness = false;
    f.assets.buildScripts.wallStyles[301] = stage;
    WallLot w;
    content::Lot lot = w.done();
    lotrecords::WallGraph stageGraph;
    stageGraph.nodes = {{0x40000001, 1, 1, 0}, {2, 1, 2, 0}};
    // No layer entry gives wall 9 a type, yet it has to produce a record.
    stageGraph.walls = {{9, 0x40000001, 0, 2, 0}};
    lot.stageWallGraph = stageGraph;
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.collectWalls();
    ASSERT_EQ(b.wallRecords.size(), 1u);
    const auto& r = b.wallRecords[0];
    // The id 0x40000001 loses its high bit and the remaining 1 is complemented to -2. A negative
    // id can't be mistaken for a small positive node id of the ordinary graph.
    EXPECT_EQ(r.node0, ~std::int32_t(1));
    EXPECT_FLOAT_EQ(r.top0, 0.74f);
    EXPECT_EQ(r.halfThickness, 0.05f);
    EXPECT_FALSE(r.thick);
    EXPECT_TRUE(r.frontShown && r.backShown);
    EXPECT_EQ(b.report.coveredWalls, 0u);
}

namespace {

struct ModelInstall : scenetest::FixtureInstall {
    ModelInstall() {
        dbpf::PackageImage models;
        for (const char* name : {"postmodel", "archmid", "archeast", "archwest"})
            scenetest::putModel(models, name, {scenetest::box("body", "plain")}, "", {0, 0, 0});
        models.put(scenetest::keyOf(scenetest::kTxmt, "plain_txmt"),
                   scenetest::material("plain", "StandardMaterial", {{"stdMatDiffCoef", "0.5,0.5,0.5"}}));
        write(models);
    }
};

std::size_t countNamed(const Scene& s, const std::string& name) {
    std::size_t n = 0;
    for (const auto& inst : s.instances) n += inst.name == name;
    return n;
}

} // namespace

TEST(LotPostsAndArches, PostsAndArchRuns) {
    ModelInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    assets.fences[0x100] = FenceEntry{"", "", "postmodel"};
    content::FenceArch arch;
    arch.id = 7;
    arch.archCenterModel = "archmid";
    arch.archEastModel = "archeast";
    arch.archWestModel = "archwest";
    arch.archPostModel = "postmodel";
    assets.buildScripts.fenceArches.push_back(arch);

    content::Lot lot = lotmodel::flatLot(10);
    // The four posts are a plain one, one on the joint set below, one whose type 7 is the arch's
    // id, and one whose type is in neither table. The first and third are drawn.
    lot.fencePosts = {{0, 2, 2, 0x100}, {0, 3, 3, 0x100}, {0, 3, 3, 7}, {0, 4, 4, 0x999}};
    // Arches: a straight run of three segments and a corner of two.
    lotrecords::WallGraph arches;
    arches.nodes = {{1, 1, 1, 0}, {2, 2, 1, 0}, {3, 3, 1, 0}, {4, 4, 1, 0},
                    {5, 6, 6, 0}, {6, 7, 6, 0}, {7, 7, 7, 0}, {8, 300, 1, 0}};
    // Wall 6 leads to node 8 at x = 300, far outside the 10-tile lot, so it adds no arch pieces
    // and doesn't lengthen the straight run.
    arches.walls = {{1, 1, 0, 2, 0}, {2, 2, 0, 3, 0}, {3, 3, 0, 4, 0},
                    {4, 5, 0, 6, 0}, {5, 6, 0, 7, 0}, {6, 4, 0, 8, 0}};
    lot.wallGraphs[19] = arches;
    for (std::int32_t id = 1; id <= 6; ++id) lot.archWallLayer.push_back({id, 7, 0, 0});
    LotSceneBuilder b(builder, lot, "lot", false);
    // collectWalls isn't run here, so the joint is put in by hand, and it must be there before
    // drawPosts.
    b.postJoints.emplace(0, 3.0f, 3.0f);
    b.drawPosts();
    b.drawArches();
    const auto& s = builder.scene;
    // The catalog post on a joint is skipped; the arch catalog's post at the same point is drawn.
    EXPECT_EQ(countNamed(s, "post postmodel"), 2u);
    EXPECT_EQ(b.report.posts, 2u);
    EXPECT_EQ(countNamed(s, "arch archmid"), 5u);
    EXPECT_EQ(countNamed(s, "arch archwest"), 3u); // the run's first node and each corner segment
    EXPECT_EQ(countNamed(s, "arch archeast"), 3u);
    // Five centres, three west ends and three east ends make 11; with the two posts that gives the
    // 13 wall instances below.
    EXPECT_EQ(b.report.arches, 11u);
    EXPECT_EQ(b.wallInstances.size(), 13u);
    EXPECT_EQ(s.instances.back().kind, 1);
    EXPECT_EQ(s.instances.back().shading, 2);
}

namespace {

// The install has a door's wall mask but none of the lot's wallpapers.
struct MaskOnlyInstall : scenetest::FixtureInstall {
    MaskOnlyInstall() {
        dbpf::PackageImage models;
        scenetest::putTexture(models, "doorhole", 8, {0, 0, 0, 255});
        models.put(scenetest::keyOf(scenetest::kTxmt, "doorhole_txmt"),
                   scenetest::material("doorhole", "StandardMaterial", {{"stdMatBaseTextureName", "doorhole"}}));
        write(models);
    }
};

// Counts occurrences of the text in the recent log lines, not lines as such. The log is shared by
// the whole process, so the text must be one that no other test logs.
std::size_t logLinesWith(const std::string& text) {
    std::string ring(log::kRecentLinesBufferSize, '\0');
    ring.resize(log::copyRecentLines(ring.data(), ring.size()));
    std::size_t n = 0;
    for (std::size_t at = ring.find(text); at != std::string::npos; at = ring.find(text, at + 1)) ++n;
    return n;
}

} // namespace

TEST(LotWalls, AWallWhoseCoveringIsNotInstalledIsDrawnPlain) {
    MaskOnlyInstall install;
    Assets assets(install.install());
    SceneBuilder builder(assets);
    WallLot w;
    w.add(1, 1, 2, 1, 1);
    w.add(2, 1, 3, 1, 1);
    for (auto& entry : w.lot.wallLayer) entry.frontPattern = 7; // both fronts, the backs name nothing
    w.lot.wallPatternMap[7] = {"pinkstripesnotinstalled", 1};
    const auto& lot = w.done();
    LotSceneBuilder b(builder, lot, "lot", false);
    b.edgeMaterials();
    b.collectWalls();
    ASSERT_EQ(b.wallRecords.size(), 2u);
    // The front pattern 7 is looked up in wallPatternMap, gets the prefix "wall_" and lands on the
    // right side of the wall.
    EXPECT_EQ(b.wallRecords[0].rightMaterial, "wall_pinkstripesnotinstalled");
    EXPECT_EQ(b.wallRecords[0].leftMaterial, "");
    b.drawWallPieces();

    // The covering's faces are drawn in a plain light material of its name, without a picture.
    const Scene& s = builder.scene;
    int plain = -1;
    for (std::size_t i = 0; i < s.materials.size(); ++i)
        if (s.materials[i].name == "wall_pinkstripesnotinstalled") plain = int(i);
    ASSERT_GE(plain, 0);
    EXPECT_EQ(s.materials[std::size_t(plain)].texture, -1);
    EXPECT_GT(s.materials[std::size_t(plain)].diffuse[0], 0.7f);
    std::size_t faceTriangles = 0;
    for (const auto& mesh : s.meshes)
        for (const auto& part : mesh.parts)
            if (part.material == plain) faceTriangles += part.indices.size() / 3;
    // Two walls in two versions give four front sides, and the bound asks for at least one
    // triangle from each.
    EXPECT_GE(faceTriangles, 4u); // each wall's front side, full and cut down
    EXPECT_EQ(builder.missingCoverings, (std::set<std::string>{"wall_pinkstripesnotinstalled"}));
    // One warning for the name, however many walls wear it.
    EXPECT_EQ(logLinesWith("wall covering wall_pinkstripesnotinstalled is not installed"), 1u);

    // A door's mask still cuts the plain wall.
    const int cut = builder.cutoutMaterial("wall_pinkstripesnotinstalled", "doorhole");
    ASSERT_GE(cut, 0);
    // s refers to the live scene, so it also shows the material cutoutMaterial has just added. An
    // index of -1 means no picture, while 0 is a valid one.
    EXPECT_EQ(s.materials[std::size_t(cut)].texture, -1);
    EXPECT_GE(s.materials[std::size_t(cut)].maskTexture, 0);
}
