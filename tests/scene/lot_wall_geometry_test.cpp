#include "scene/lot_wall_geometry.hpp"

#include "lot_model.hpp"
#include "scene/lot_scene.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

struct WallInstall : scenetest::FixtureInstall {
    WallInstall() {
        dbpf::PackageImage models;
        models.put(scenetest::keyOf(scenetest::kTxmt, "plain_txmt"),
                   scenetest::material("plain", "StandardMaterial", {{"stdMatDiffCoef", "0.5,0.5,0.5"}}));
        write(models);
    }
};

struct Fixture {
    WallInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

LotWall wall(float x0, float y0, float x1, float y1, int node0, int node1) {
    LotWall w;
    w.x0 = x0, w.y0 = y0, w.x1 = x1, w.y1 = y1;
    w.node0 = node0, w.node1 = node1;
    w.top0 = w.top1 = 3.0f;
    w.fromWallGraph = true;
    w.rightMaterial = w.leftMaterial = w.rightCovering = w.leftCovering = "plain";
    return w;
}

void expectNear(std::array<float, 2> a, std::array<float, 2> b) {
    EXPECT_NEAR(a[0], b[0], 1e-5f);
    EXPECT_NEAR(a[1], b[1], 1e-5f);
}

} // namespace

TEST(LotWallGeometry, CornersAndHubs) {
    std::vector<LotWall> corner{wall(1, 1, 3, 1, 1, 2), wall(1, 1, 1, 3, 1, 3)};
    EXPECT_TRUE(wallJoins(corner).empty());
    EXPECT_TRUE(corner[0].startJoined);
    EXPECT_FALSE(corner[0].endJoined);
    // The outer corner of the L sits at (0.925, 0.925) for both walls, the inner at (1.075, 1.075).
    expectNear(corner[0].rightStart, {0.925f, 0.925f});
    expectNear(corner[1].leftStart, {0.925f, 0.925f});
    expectNear(corner[0].leftStart, {1.075f, 1.075f});
    expectNear(corner[1].rightStart, {1.075f, 1.075f});
    // A free end is square.
    expectNear(corner[0].rightEnd, {3.0f, 0.925f});

    std::vector<LotWall> tee{wall(1, 1, 3, 1, 1, 2), wall(1, 1, 1, 3, 1, 3), wall(1, 1, -1, 1, 1, 4)};
    tee[2].top0 = 5.0f;
    const auto hubs = wallJoins(tee);
    ASSERT_EQ(hubs.size(), 1u);
    EXPECT_EQ(hubs[0].corners.size(), 6u);
    EXPECT_EQ(hubs[0].records.size(), 3u);
    EXPECT_EQ(hubs[0].top, 5.0f); // the spoke at the greatest angle, pointing -x
}

TEST(LotWallGeometry, MiterPoints) {
    // Parallel spokes: the plain offset point.
    expectNear(miterPoint({0, 0}, {1, 0}, {0, 1}, {1, 0}, {0, -1}, 0.1f), {0, 0.1f});
    // A very sharp angle clamps to 4w along the wall.
    const auto p = miterPoint({0, 0}, {1, 0}, {0, 1}, {1.0f, 0.001f}, {0.001f, -1.0f}, 0.1f);
    EXPECT_NEAR(std::fabs(p[0]), 0.4f, 1e-4f);
}

TEST(LotWallGeometry, FreeEndCapSpansTheThickness) {
    Fixture f;
    std::vector<LotWall> walls{wall(1, 1, 3, 1, 1, 2)};
    wallJoins(walls);
    std::map<int, MeshPart> parts;
    constexpr int kTop = 99;
    drawWallPiece(f.builder, parts, walls[0], kTop, 0.0f, {});
    const int plain = f.builder.materialFromTxmt("plain", false);
    ASSERT_TRUE(parts.contains(plain));
    const auto& part = parts.at(plain);
    // Two sides and two caps: four quads.
    EXPECT_EQ(part.indices.size(), 4u * 6u);
    int capCorners = 0;
    for (std::size_t v = 0; v < part.vertexCount(); ++v)
        if (std::fabs(part.uvs[2 * v] - 0.85f) < 1e-5f) ++capCorners;
    EXPECT_EQ(capCorners, 2 * 3); // two caps, each corner u = 0.85 used by three triangle corners
    ASSERT_TRUE(parts.contains(kTop));
    EXPECT_EQ(parts.at(kTop).indices.size(), 6u); // the top
    // Cut down: the sides end 0.2 above the bottom.
    std::map<int, MeshPart> cut;
    drawWallPiece(f.builder, cut, walls[0], kTop, 0.2f, {});
    float highest = 0;
    for (std::size_t v = 0; v < cut.at(plain).vertexCount(); ++v)
        highest = std::max(highest, cut.at(plain).positions[3 * v + 2]);
    EXPECT_FLOAT_EQ(highest, 0.2f);
    // No length, no geometry.
    std::map<int, MeshPart> none;
    drawWallPiece(f.builder, none, wall(1, 1, 1, 1, 1, 2), 0, 0, {});
    EXPECT_TRUE(none.empty());
}

TEST(LotWallGeometry, WallPiecesLightSlotsAndRedraws) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(40);
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.edgeMaterials();
    for (int k = 0; k < 33; ++k) b.wallRecords.push_back(wall(float(k), 5, float(k), 6, 100 + 2 * k, 101 + 2 * k));
    b.drawWallPieces();
    const auto& s = f.builder.scene;
    ASSERT_TRUE(s.lotLightMaps);
    EXPECT_EQ(s.lotLightMaps->wallFaces.size(), 66u);
    // The 65th side starts the second row.
    EXPECT_EQ(s.lotLightMaps->wallFaces.at({0, 32, 6, 32, 5}), (std::array<std::int32_t, 4>{8, 24, 16, 48}));
    EXPECT_EQ(s.textures[std::size_t(s.lotLightMaps->wallAtlas)].height, 48u);
    EXPECT_EQ(b.wallInstances.size(), 66u); // full and cut version of each wall
    EXPECT_EQ(s.instances[0].kind, 4);
    EXPECT_FALSE(s.instances[0].cutVersion);
    EXPECT_TRUE(s.instances[1].cutVersion);
    EXPECT_TRUE(s.instances[0].wallLit);

    // A walls-only redraw with one more wall keeps the 48-texel picture: sides past it get no light.
    LotSceneBuilder redraw(f.builder, lot, "", false);
    redraw.wallsOnly = true;
    redraw.edgeMaterials();
    redraw.wallRecords = b.wallRecords;
    for (int k = 33; k < 97; ++k)
        redraw.wallRecords.push_back(wall(float(k - 33), 8, float(k - 33), 9, 1000 + 2 * k, 1001 + 2 * k));
    const auto atlas = s.lotLightMaps->wallAtlas;
    redraw.drawWallPieces();
    EXPECT_EQ(s.lotLightMaps->wallAtlas, atlas);
    EXPECT_EQ(s.lotLightMaps->wallFaces.size(), 194u);
    const auto lightCoords = [&](std::size_t instance) {
        std::size_t n = 0;
        for (const auto& part : s.meshes[std::size_t(s.instances[instance].mesh)].parts) n += part.uvs2.size();
        return n;
    };
    EXPECT_GT(lightCoords(s.instances.size() - 130), 0u); // wall 33: slots 66 and 67 lie in the picture
    EXPECT_EQ(lightCoords(s.instances.size() - 1), 0u);   // the last wall's slots do not
}

TEST(LotWallGeometry, BreaksWithoutRoofs) {
    EXPECT_EQ(roofBreaks(wall(0, 0, 1, 0, 1, 2)), (std::vector<float>{0.0f, 1.0f}));
}

TEST(LotWallGeometry, RedrawCarriesMasksAcrossReversedWalls) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(10);
    lotrecords::WallGraph graph;
    graph.tilesX = graph.tilesY = 10;
    graph.levelCount = 1;
    graph.nodes = {{1, 2, 1, 0}, {2, 2, 2, 0}};
    graph.walls = {{1, 1, 1, 2, 1}};
    lot.wallGraph = graph;
    lot.wallLayer = {{1, 1, 0xFFFF, 0xFFFF}};
    LotWalls previous;
    LotWall old = wall(2, 2, 2, 1, 2, 1); // stored reversed
    old.rightMask = "door-mask";
    previous.records = {old};
    LotLightMaps light;
    drawWalls(f.builder, lot, previous, light, nullptr);
    ASSERT_TRUE(f.builder.scene.walls);
    ASSERT_EQ(f.builder.scene.walls->records.size(), 1u);
    EXPECT_EQ(f.builder.scene.walls->records[0].leftMask, "door-mask");
    EXPECT_TRUE(f.builder.scene.walls->records[0].rightMask.empty());
    EXPECT_EQ(f.builder.scene.walls->recordBase, 0);

    // A floor redraw of every level fills the scene's wall list.
    SceneBuilder other(f.assets);
    redrawFloors(other, lot, light, {});
    EXPECT_EQ(other.scene.wallRecords.size(), 1u);
    EXPECT_FALSE(other.scene.walls);
}
