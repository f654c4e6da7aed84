/*
 * Builds the ground skirt around a lot, its water grids and the neighborhood's sea and ponds from
 * one small made-up terrain, and checks the meshes that land in the scene. A test's install writes
 * a package of textures, assets open it, and a scene builder collects instances, meshes and
 * materials, which the tests then look up by instance name. The terrain has 11 × 11 cells of 2
 * units and the lot covers the 3 × 3 cells from 8 to 14, so the expected counts can be worked out
 * by hand. Vertex alphas carry the fade of the skirt and the depth of the water.
 */
#include "scene/lot_skirt.hpp"

#include "lot_model.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace ts2;
using namespace ts2::scene;

namespace {

struct SkirtInstall : scenetest::FixtureInstall {
    SkirtInstall() {
        dbpf::PackageImage models;
        for (const char* name : {"skirt-grass", "lot-sand-02", "terrain-deepwatersand", "road-asphalt"})
            scenetest::putTexture(models, name, 4, {90, 120, 60, 255});
        write(models);
    }
};

// Members are built in the order they are declared: the package must be written before the assets
// open it, and the builder refers to the assets. Reordering them would use members that do not
// exist yet.
struct Fixture {
    SkirtInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

// 12 × 12 vertices two units apart; rows below 3 lie under the water level 0.
PaintedTerrain terrain() {
    PaintedTerrain t;
    t.width = t.height = 12;
    t.cellSize = 2.0f;
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 12; ++x) t.heights.push_back(y < 3 ? -1.0f : 1.0f);
    t.normals.assign(12 * 12 * 3, 0.0f);
    return t;
}

// A square road piece of 2 × 2 units centred on (x, y). Each corner takes five floats: x and y
// first, the texture coordinates in slots 3 and 4; slot 2 is not set here. The id goes into the
// layer, and the road textures are looked up by it.
RoadQuad road(float x, float y, std::uint32_t id) {
    RoadQuad q;
    const float corners[4][2] = {{x - 1, y - 1}, {x + 1, y - 1}, {x + 1, y + 1}, {x - 1, y + 1}};
    for (std::size_t k = 0; k < 4; ++k) {
        q.corners[5 * k] = corners[k][0];
        q.corners[5 * k + 1] = corners[k][1];
        q.corners[5 * k + 3] = float(k % 2);
        q.corners[5 * k + 4] = float(k / 2);
    }
    q.layer = id;
    return q;
}

// Cells 4 to 6 each way, since 8 / 2 = 4 and 14 / 2 = 7 is the exclusive end. The placement moves
// lot coordinates by (8, 8) without turning them.
LotFootprint footprint() {
    LotFootprint f;
    f.bounds = {8, 8, 14, 14};
    f.placement = Transform::fromPositionYaw(8, 8, 0, 0);
    f.groundTexture = "skirt-grass";
    return f;
}

// Gives the first instance of that name, or null when there is none, so tests can also check that
// something was not drawn. The pointer refers into the scene's own list and may dangle once more
// instances are added.
const Instance* instanceNamed(const Scene& scene, const std::string& name) {
    const auto it =
        std::find_if(scene.instances.begin(), scene.instances.end(), [&](const Instance& i) { return i.name == name; });
    return it == scene.instances.end() ? nullptr : &*it;
}

} // namespace

// The area is counted in cells with an exclusive end. With margin 2 the lot's cells 4 to 7 widen
// to 2 to 9. With margin 8 the low side of the second case stops at 0 and the high side is 2 + 8 =
// 10; in the third, 11 + 8 = 19 is cut to the terrain's 11 cells.
TEST(LotSkirt, FootprintCellsClampToTheTerrain) {
    const PaintedTerrain t = terrain();
    const std::vector<std::tuple<std::array<float, 4>, int, SkirtArea>> cases{
        {{8, 8, 14, 14}, 2, {2, 2, 9, 9}},
        {{0, 0, 4, 4}, 8, {0, 0, 10, 10}},
        {{16, 16, 22, 22}, 8, {0, 0, 11, 11}},
    };
    for (const auto& [bounds, margin, expected] : cases) {
        LotFootprint f;
        f.bounds = bounds;
        EXPECT_EQ(footprintCells(t, f, margin), expected) << bounds[0] << " " << margin;
    }
}

TEST(LotSkirt, GroundSandAndRoadsAroundTheLot) {
    Fixture f;
    PaintedTerrain t = terrain();
    // The margin of 2 cells makes the area 4 to 18 units each way. The pieces span 4 to 6, 10 to
    // 12 inside the lot, 16 to 18 by 4 to 6, and 20 to 22 in y, which is past the area.
    t.roads = {road(5, 5, 1), road(11, 11, 1), road(17, 5, 2), road(5, 21, 3)};
    // A key joins the set name passed to the call with the road's id in eight digits. Id 2 has no
    // entry, so its piece is left out although it lies in the band.
    const std::map<std::string, std::string> roads{{"lotSkirtRoad_set_00000001", "road-asphalt"},
                                                   {"lotSkirtRoad_set_00000003", "road-asphalt"}};
    addLotSkirt(f.builder, t, footprint(), 2, "set", roads, nullptr, 0, nullptr, nullptr);
    const Scene& scene = f.builder.scene;

    const Instance* ground = instanceNamed(scene, "lot skirt");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->kind, 6);
    EXPECT_EQ(ground->outsideLot, 1);
    // The offset sits in the instance's placement, so the skirt is drawn 0.01 lower while its
    // vertices keep the plain terrain heights checked below.
    EXPECT_FLOAT_EQ(ground->placement.at(2, 3), -0.01f);
    const Mesh& groundMesh = scene.meshes[std::size_t(ground->mesh)];
    std::size_t vertices = 0;
    for (const auto& part : groundMesh.parts) {
        vertices += part.vertexCount();
        // Without lot heights every vertex keeps the terrain's height.
        for (std::size_t v = 0; v < part.vertexCount(); ++v) {
            const float y = part.positions[3 * v + 1];
            // Dividing by the cell size gives the vertex row: y = 4 is row 2 and under water, y =
            // 6 is row 3 and dry. This works because without smoothing the vertices lie on the
            // terrain's own grid points.
            EXPECT_FLOAT_EQ(part.positions[3 * v + 2], y / 2.0f < 3.0f ? -1.0f : 1.0f);
        }
        // The outer border of the area fades to nothing.
        for (std::size_t v = 0; v < part.alphas.size(); ++v)
            if (part.positions[3 * v] == 4.0f || part.positions[3 * v] == 18.0f) {
                EXPECT_EQ(part.alphas[v], 0.0f);
            }
    }
    // The area is 7 × 7 cells and the lot takes 3 × 3 of them, leaving 40 quads. Quads do not
    // share vertices, hence 160.
    EXPECT_EQ(vertices, (49u - 9u) * 4u); // the area's cells but the lot's, one quad each

    const Instance* sand = instanceNamed(scene, "lot skirt sand");
    ASSERT_NE(sand, nullptr);
    EXPECT_EQ(sand->hasTint, 1u);
    EXPECT_EQ(scene.meshes[std::size_t(sand->mesh)].name, "lot-sand-02");

    // The first road crosses the band, the second lies inside the lot, the third has no texture
    // and the fourth lies outside the band.
    const Instance* roadsDrawn = instanceNamed(scene, "lot skirt roads");
    ASSERT_NE(roadsDrawn, nullptr);
    EXPECT_TRUE(roadsDrawn->skirtRoad);
    EXPECT_EQ(roadsDrawn->ambientScale, 4.0f);
    const Mesh& roadMesh = scene.meshes[std::size_t(roadsDrawn->mesh)];
    ASSERT_EQ(roadMesh.parts.size(), 1u);
    // One quad means that a single piece of the four was drawn, and whole.
    EXPECT_EQ(roadMesh.parts[0].vertexCount(), 4u);
    EXPECT_EQ(scene.materials[std::size_t(roadMesh.parts[0].material)].drawOrder, -48);
    EXPECT_EQ(scene.materials[std::size_t(roadMesh.parts[0].material)].blendMode, 2u);
}

// With smoothing on and lot heights given, the skirt has to meet the lot without a step. The lot
// is raised to 3 while the terrain beside it stands at 1, so an edge that kept the terrain's
// height would show at once.
TEST(LotSkirt, SmoothedEdgesFollowTheLotHeights) {
    Fixture f;
    f.builder.smoothLotSkirts = true;
    const PaintedTerrain t = terrain();
    content::Lot lot = lotmodel::flatLot(6);
    // A lot of 6 tiles has 7 corners each way, so the loops run up to and including 6.
    for (int x = 0; x <= 6; ++x)
        for (int y = 0; y <= 6; ++y) lotmodel::setFloat(lot.levelGrids[1], 0, x, y, 3.0f);
    const Heights heights = Heights::fromLot(lot);
    addLotSkirt(f.builder, t, footprint(), 2, "set", {}, &heights, 0, nullptr, nullptr);
    const Instance* ground = instanceNamed(f.builder.scene, "lot skirt");
    ASSERT_NE(ground, nullptr);
    std::size_t vertices = 0, onEdge = 0;
    for (const auto& part : f.builder.scene.meshes[std::size_t(ground->mesh)].parts)
        for (std::size_t v = 0; v < part.vertexCount(); ++v) {
            ++vertices;
            const float x = part.positions[3 * v], y = part.positions[3 * v + 1], z = part.positions[3 * v + 2];
            // On the lot's edge the ground stands at the lot's height.
            if ((x == 8.0f || x == 14.0f) && y > 8.0f && y < 14.0f) {
                ++onEdge;
                EXPECT_NEAR(z, 3.0f, 1e-4f) << x << " " << y;
            }
        }
    // Twelve cells touch the lot across an edge and are cut 40 × 40; the other 28 are one quad.
    EXPECT_EQ(vertices, 12u * 1600u * 4u + 28u * 4u);
    // Guards the loop above: without vertices strictly between the lot's corners its height check
    // would pass without testing anything.
    EXPECT_GT(onEdge, 0u);
}

TEST(LotSkirt, WaterGridAndCaustics) {
    Fixture f;
    PaintedTerrain t = terrain();
    MeshPart part;
    // Cell row 0 spans y from 0 to 2 and is cut in two, so the vertex rows lie at 0, 1 and 2. The
    // first two get ground 10 below the water, the last gets ground 1 above it.
    const PlaneHeight height = [](float, float y) { return y < 2.0f ? -10.0f : 1.0f; };
    addWaterGrid(part, t, 3, 0, height, nullptr, 2.0f, 2);
    // Two steps a side give 3 × 3 shared vertices and 4 sub-cells of two triangles. Vertex 4 is
    // the middle one, at x = 7 in a cell from 6 to 8.
    EXPECT_EQ(part.vertexCount(), 9u);
    EXPECT_EQ(part.indices.size(), 8u * 3u);
    EXPECT_EQ(part.alphas.front(), 4.0f);   // deep water, clamped
    EXPECT_EQ(part.alphas.back(), -0.5f);   // ground above the water
    EXPECT_EQ(part.positions[3 * 4], 7.0f); // the middle of cell 3: x = 1.5 cells

    // A dry cell gives no caustics; a wet one gives "neighborhood sea depth".
    addSeaCaustics(f.builder, t, nullptr, {{0, 5}}, [](float, float) { return 1.0f; });
    // The dry cell has to come first: both calls add to the same scene, so after the wet one the
    // name would be found either way.
    EXPECT_EQ(instanceNamed(f.builder.scene, "neighborhood sea depth"), nullptr);
    addSeaCaustics(f.builder, t, nullptr, {{0, 0}}, [](float, float) { return -2.0f; });
    const Instance* caustics = instanceNamed(f.builder.scene, "neighborhood sea depth");
    ASSERT_NE(caustics, nullptr);
    const Mesh& mesh = f.builder.scene.meshes[std::size_t(caustics->mesh)];
    EXPECT_EQ(mesh.parts[0].indices.size(), 6u);
    EXPECT_EQ(f.builder.scene.materials[std::size_t(mesh.parts[0].material)].causticsPass, 4u);
}

TEST(LotSkirt, BlendOfTheLotsOwnGround) {
    content::Lot lot = lotmodel::flatLot(6);
    lot.texturePaints =
        lotrecords::LotTexturePaints{{}, "skirt-grass", {"lot-sand-02", "no-grid", "terrain-deepwatersand"}};
    // The paint at position k of the texture list reads grid 23740 + k. The helper makes a float
    // grid, which is then turned into one byte a sample, 25 being 6 tiles × 4 + 1. Key 23741 stays
    // unset, so the second texture has no grid.
    lot.tileGrids[23740] = lotmodel::floatArray(25, 25, [](int, int) { return 0.0f; });
    lot.tileGrids[23740].bytesPerCell = 1;
    lot.tileGrids[23740].cells.assign(25 * 25, std::byte{255});
    lot.tileGrids[23742] = lot.tileGrids[23740];
    lot.tileGrids[23742].width = 1; // too narrow to paint
    const LotGroundLook look = lotGroundLook(lot);
    // The paint without a grid is dropped here, but the one with the narrow grid is still listed;
    // it is left out later, when the blend is built.
    ASSERT_EQ(look.paints.size(), 2u);
    EXPECT_EQ(look.base, "skirt-grass");
    EXPECT_EQ(look.paints[1].texture, "terrain-deepwatersand"); // its own key, 23740 + 2
    EXPECT_TRUE(lotGroundLook(lotmodel::flatLot(2)).base.empty());

    const Heights heights = Heights::fromLot(lot);
    const PaintedTerrain t = terrain();
    Fixture f;
    f.builder.smoothLotSkirts = true;
    addLotSkirt(f.builder, t, footprint(), 2, "set", {}, &heights, 0, nullptr, &look);
    const Instance* blend = instanceNamed(f.builder.scene, "lot skirt blend");
    ASSERT_NE(blend, nullptr);
    EXPECT_EQ(blend->kind, 6);
    const Mesh& mesh = f.builder.scene.meshes[std::size_t(blend->mesh)];
    ASSERT_EQ(mesh.parts.size(), 2u); // the base and the one paint wide enough to sum
    for (const auto& part : mesh.parts) {
        const bool base = f.builder.scene.materials[std::size_t(part.material)].drawOrder == -44;
        for (std::size_t v = 0; v < part.vertexCount(); ++v) {
            const float x = part.positions[3 * v], y = part.positions[3 * v + 1];
            // Distance from the lot along the farther axis, 0 inside it. At (17, 10) it is 3: a
            // paint, which ends at 2, must have faded out there, while the base layer may still
            // show up to 4.
            const float d = std::max({8.0f - x, x - 14.0f, 8.0f - y, y - 14.0f, 0.0f});
            if (d >= (base ? 4.0f : 2.0f)) {
                EXPECT_EQ(part.alphas[v], 0.0f) << x << " " << y;
            }
        }
        EXPECT_EQ(part.vertexCount() % 4, 0u);
    }

    // An empty base name makes no blend, yet the blend counts as given.
    LotGroundLook plain = look;
    // The paints stay in the list, so this shows that the blend depends on the base texture and
    // not on the paints alone.
    plain.base.clear();
    Fixture g;
    g.builder.smoothLotSkirts = true;
    addLotSkirt(g.builder, t, footprint(), 2, "set", {}, &heights, 0, nullptr, &plain);
    EXPECT_EQ(instanceNamed(g.builder.scene, "lot skirt blend"), nullptr);
}

namespace {

struct SeaInstall : scenetest::FixtureInstall {
    SeaInstall() {
        dbpf::PackageImage models;
        scenetest::putCube(models, "neighborhood-sky2-envcube");
        scenetest::putTexture(models, "poolShape-body-bump", 4, {128, 128, 255, 255});
        scenetest::putTexture(models, "causticsTiled", 4, {255, 255, 255, 255});
        write(models);
    }
};

} // namespace

TEST(NeighborhoodSea, SeaCellsOfTheMaskWithTheirBoxAndCaustics) {
    SeaInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
    PaintedTerrain t = terrain();
    // The mask has one entry for each cell, 11 × 11, not one for each of the 12 × 12 vertices.
    // Cell (x, y) is at y × 11 + x.
    t.waterCells.assign(11 * 11, 0);
    t.waterCells[0] = 1;          // cell (0, 0): under water
    t.waterCells[5 * 11 + 5] = 1; // cell (5, 5): dry, drawn all the same
    ASSERT_TRUE(addNeighborhoodSea(builder, t, true));
    const Instance* sea = instanceNamed(builder.scene, "neighborhood sea");
    ASSERT_NE(sea, nullptr);
    EXPECT_EQ(sea->waterBody, 1);
    EXPECT_EQ(sea->waterLook, 1);
    EXPECT_EQ(sea->causticsBrightness, 0.2f);
    // Lowest corner first, then the highest. Cells 0 and 5 reach from 0 to 6 × 2 = 12, and the
    // height runs from the lowest ground, -1, to the water level 0, not up to the dry cell's
    // ground at 1.
    EXPECT_EQ(sea->waterBox, (std::array<float, 6>{0, 0, -1, 12, 12, 0}));
    const auto& part = builder.scene.meshes[std::size_t(sea->mesh)].parts[0];
    EXPECT_EQ(part.vertexCount(), 8u);
    EXPECT_EQ(part.alphas[7], -0.5f); // above the water: a negative depth
    EXPECT_NE(instanceNamed(builder.scene, "neighborhood sea depth"), nullptr);

    // A mask with no cell set and one whose length does not match the cells both report that no
    // sea was added.
    PaintedTerrain dry = terrain();
    dry.waterCells.assign(11 * 11, 0);
    EXPECT_FALSE(addNeighborhoodSea(builder, dry, false));
    dry.waterCells.resize(10);
    EXPECT_FALSE(addNeighborhoodSea(builder, dry, false));
}

TEST(NeighborhoodSea, LotSeaDepthMap) {
    PaintedTerrain t = terrain();
    t.setLotSeaDepth(footprint(), nullptr, 0, false);
    // The map covers 11 × 2 = 22 units with a sample at each unit, both ends included. A sample is
    // two floats: the water's depth, then the shore factor.
    ASSERT_EQ(t.lotSeaDepthX, 23);
    ASSERT_EQ(t.lotSeaDepthY, 23);
    EXPECT_EQ(t.lotSeaDepthRect, (std::array<float, 4>{0, 0, 22, 22}));
    ASSERT_EQ(t.lotSeaDepth.size(), 23u * 23u * 2u);
    EXPECT_GT(t.lotSeaDepth[0], 0.0f); // by the sea
    EXPECT_EQ(t.lotSeaDepth[1], 2.0f); // far from the lot: full shore factor
    EXPECT_EQ(t.lotSeaDepth.back(), 2.0f);
    // Dry land is stored as depth 0 here, unlike the water meshes, whose alphas go negative above
    // the water.
    EXPECT_EQ(t.lotSeaDepth[2 * (23 * 22 + 22)], 0.0f); // dry land
    const std::size_t inLot = 2 * (23 * 10 + 10);
    EXPECT_EQ(t.lotSeaDepth[inLot + 1], 0.5f);

    // Cells of 70 units stretch the terrain to 770. The same object still holds the first map, so
    // the call must also clear it and not just return.
    t.cellSize = 70.0f; // an area past 511 units has no map
    t.setLotSeaDepth(footprint(), nullptr, 0, false);
    EXPECT_EQ(t.lotSeaDepthX, 0);
    EXPECT_TRUE(t.lotSeaDepth.empty());
}

TEST(NeighborhoodSea, PondsOfTheNeighborhoodsLots) {
    SeaInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
    const auto hood = install.folder.path() / "N001";
    lotrecords::GridBytes water;
    water.sizeX = water.sizeY = 3;
    for (int k = 0; k < 9; ++k) {
        // The grid holds heights at 3 × 3 corners, stored as floats with the low byte first: 0.5
        // is 0x3F000000 and becomes 00 00 00 3F.
        const auto bits = std::bit_cast<std::uint32_t>(k == 8 ? -1.0f : 0.5f); // one corner dry
        for (int b = 0; b < 4; ++b) water.cells.push_back(std::byte((bits >> (8 * b)) & 0xFF));
    }
    dbpf::PackageImage lot;
    lot.put({lotrecords::kTileGridType, 0xFFFFFFFF, 15222, 0}, lotrecords::writeGrid(water));
    // The pond's data is found by folder and lot id: the hood's folder name, then the id 7 that
    // the footprint carries. The footprint with id 8 has no such package and is passed over
    // without stopping the rest.
    scenetest::writeImage(hood / "Lots" / "N001_Lot7.package", lot);

    PaintedTerrain t = terrain();
    t.lotLift = 0.25f;
    LotFootprint with = footprint(), without = footprint();
    with.lotId = 7;
    with.hasLot = 1;
    without.lotId = 8; // no package
    without.hasLot = 1;
    addNeighborhoodPonds(builder, t, {with, without}, hood, true, false);
    ASSERT_EQ(builder.scene.instances.size(), 1u);
    const Instance& ponds = builder.scene.instances[0];
    EXPECT_EQ(ponds.name, "neighborhood ponds");
    EXPECT_EQ(ponds.lotIndex, 7);
    EXPECT_EQ(ponds.waterLook, 1);
    const Mesh& mesh = builder.scene.meshes[std::size_t(ponds.mesh)];
    EXPECT_EQ(mesh.name, "neighborhood ponds 7");
    ASSERT_EQ(mesh.parts.size(), 1u);
    EXPECT_EQ(mesh.parts[0].vertexCount(), 16u);        // four wet cells, even the one with a dry corner
    EXPECT_FLOAT_EQ(mesh.parts[0].positions[0], 8.0f);  // placed by the footprint
    EXPECT_FLOAT_EQ(mesh.parts[0].positions[2], 0.75f); // the water with the lot lift
}
