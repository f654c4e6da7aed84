/*
 * Checks the water of ponds and its look by day and night. Lists of tile quarters go into
 * waterSurfaceMesh and waterLayers, which make a fine surface and three layers whose opacity drops
 * to zero at the outline, while pondQuarters finds such quarters in a lot. The last tests work on
 * a Scene: instances of one water body share a box, and the daylight setters return the indexes of
 * the instances they changed, so a repeated call gives an empty list.
 */
#include "scene/water_outlines.hpp"

#include "lot_model.hpp"
#include "scene/lot_heights.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::scene;

namespace {

float flat(float, float) { return 1.0f; }

std::vector<WaterQuarter> fullTiles(int x0, int y0, int n) {
    std::vector<WaterQuarter> out;
    for (int x = x0; x < x0 + n; ++x)
        for (int y = y0; y < y0 + n; ++y)
            for (int q = 0; q < 4; ++q) out.push_back({x, y, q});
    return out;
}

// Points are matched by exact comparison, which works for the whole and half coordinates used
// here. A missing point gives -1, which equals no expected opacity, so the check fails.
float opacityAt(const WaterLayer& layer, float x, float y) {
    for (std::size_t v = 0; v < layer.opacities.size(); ++v)
        if (layer.positions[3 * v] == x && layer.positions[3 * v + 1] == y) return layer.opacities[v];
    return -1;
}

} // namespace

TEST(WaterOutlines, SurfaceAndLayersOfOneQuarter) {
    const std::vector<WaterQuarter> one{{2, 3, 1}};
    const auto surface = waterSurfaceMesh(one, flat);
    // The counts fit points a quarter of a tile apart: one triangle has rows of 5, 3 and 1, which
    // makes 9. A full tile then has 5 × 5 = 25, fewer than 4 × 9 because its quarters share
    // points.
    EXPECT_EQ(surface.positions.size(), 9u * 3u);
    EXPECT_EQ(surface.indices.size(), 8u * 3u);
    const auto layers = waterLayers(one, flat);
    for (std::size_t n = 0; n < 3; ++n) {
        EXPECT_EQ(layers[n].indices.size(), 3u);
        EXPECT_EQ(layers[n].opacities, (std::vector<float>{0, 0, 0}));
        // The layers lie 0.75 apart below the height of 1 that flat returns: at 0.25, -0.5 and
        // -1.25.
        EXPECT_FLOAT_EQ(layers[n].positions[2], 1.0f - 0.75f * float(n + 1));
    }
    EXPECT_EQ(layers[2].weight, 0.5f);
    EXPECT_EQ(waterLevel(0.0f), 2.75f);
}

TEST(WaterOutlines, OpacityOfTilesAndBlocks) {
    const auto single = waterLayers(fullTiles(0, 0, 1), flat);
    // A point gets its opacity when water lies all round it, as at the centre of a tile but not at
    // the corner of a lone one. In the block below, (1, 1) is an inner corner and gets the full
    // 0.27, while (0, 1) and (3, 2) lie on the rim.
    EXPECT_EQ(opacityAt(single[0], 0.5f, 0.5f), 0.09f);
    EXPECT_EQ(opacityAt(single[0], 0.0f, 0.0f), 0.0f);
    // Shared points: a full tile has five points.
    EXPECT_EQ(single[0].opacities.size(), 5u);
    EXPECT_EQ(waterSurfaceMesh(fullTiles(0, 0, 1), flat).positions.size() / 3, 25u);

    const auto block = waterLayers(fullTiles(0, 0, 3), flat);
    EXPECT_EQ(opacityAt(block[1], 1.5f, 1.5f), 0.27f);
    EXPECT_EQ(opacityAt(block[1], 1.0f, 1.0f), 0.27f);
    EXPECT_EQ(opacityAt(block[1], 2.0f, 1.0f), 0.27f);
    EXPECT_EQ(opacityAt(block[1], 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(opacityAt(block[1], 3.0f, 2.0f), 0.0f);
}

TEST(WaterOutlines, PondQuartersOfALot) {
    // Ground on level 1 over a floor level 0: tile (1, 1) has a floor below and an empty ground
    // quarter 2; tile (3, 3) touches a corner cut.
    content::Lot lot = lotmodel::flatLot(5, 2);
    lotrecords::WallGraph graph;
    graph.lowestLevel = -1;
    graph.levelCount = 2;
    lot.wallGraph = graph;
    auto& quarters = lot.levelGrids[21] = lotmodel::levelGrid(6, 6, 2, 4);
    // All ground quarters start filled, so the one zeroed next is the only empty one.
    for (auto& b : quarters.cells) b = std::byte{1};
    quarters.mutableCell(1, 1, 1)[2] = std::byte{0};
    for (std::size_t q = 0; q < 4; ++q) {
        lotmodel::setU16(lot.levelGrids[kFloorGridKey], 0, 1, 1, q, 3);
        lotmodel::setU16(lot.levelGrids[kFloorGridKey], 0, 3, 3, q, 3);
    }
    // (4, 4) is the far corner of tile (3, 3), which is why all four of its quarters are expected
    // although none is empty.
    lot.curvedPoolWalls = {{4, 4, 0}};
    ASSERT_EQ(lot.groundLevelIndex(), 1);
    const auto found = pondQuarters(lot);
    const std::vector<WaterQuarter> expected{{1, 1, 2}, {3, 3, 0}, {3, 3, 1}, {3, 3, 2}, {3, 3, 3}};
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(pondQuarters(lotmodel::flatLot(5)).empty());
}

TEST(WaterOutlines, SharedWaterBox) {
    Scene s;
    s.instances.resize(3);
    s.instances[0].waterBody = 1;
    s.instances[0].waterBox = {0, 0, 0, 1, 1, 1};
    s.instances[2].waterBody = 1;
    s.instances[2].waterBox = {-1, 2, 0, 0, 3, 2};
    s.shareWaterBox();
    // A box holds three minima, then three maxima, and sharing takes the union: min(0, -1) = -1,
    // max(1, 3) = 3 and so on. Instance 1 has no water body and keeps its box.
    EXPECT_EQ(s.instances[0].waterBox, (std::array<float, 6>{-1, 0, 0, 1, 3, 2}));
    EXPECT_EQ(s.instances[2].waterBox, s.instances[0].waterBox);
    EXPECT_EQ(s.instances[1].waterBox, (std::array<float, 6>{}));
}

#include "scene/water_daylight.hpp"

TEST(WaterDaylight, DayAndNightLooks) {
    Scene s;
    s.instances.resize(6);
    s.instances[0].name = "lot skirt sea";
    s.instances[0].kind = instance_kind::lotSkirt;
    s.instances[1].kind = instance_kind::lotSkirt;
    s.instances[1].skirtRoad = true;
    s.instances[2].kind = instance_kind::lotSkirt;
    s.instances[3].kind = instance_kind::lotSkirt;
    s.instances[3].hasTint = 1;
    s.instances[4].hasTint = 2;
    s.instances[5].waterBody = 1;
    const std::vector<std::size_t> all{0, 1, 2, 3, 4};
    // These calls build on each other's state. Switching to night changes the first five
    // instances; instance 5 is a water body and is left to setDaylightLevel.
    EXPECT_EQ(setWaterDaylight(s, false), all);
    EXPECT_EQ(s.instances[0].waterLook, 1);
    EXPECT_EQ(s.instances[0].color, (std::array<float, 3>{1, 1, 1})); // the sea is never recoloured
    EXPECT_EQ(s.instances[1].color, (std::array<float, 3>{0.83f, 0.83f, 0.94f}));
    EXPECT_EQ(s.instances[2].color, (std::array<float, 3>{0.96f, 0.96f, 0.96f}));
    EXPECT_EQ(s.instances[3].tint, (std::array<float, 4>{0.3f, 0.3f, 0.7f, 1.0f}));
    EXPECT_EQ(s.instances[3].color, (std::array<float, 3>{1, 1, 1})); // tinted, not recoloured
    EXPECT_EQ(s.instances[4].tint, (std::array<float, 4>{0.4f, 0.4f, 0.4f, 1.0f}));
    EXPECT_TRUE(setWaterDaylight(s, false).empty());
    EXPECT_EQ(setWaterDaylight(s, true), all);

    EXPECT_TRUE(setDaylightLevel(s, true).empty()); // 0.75 already
    EXPECT_EQ(setDaylightLevel(s, false), std::vector<std::size_t>{5});
    EXPECT_EQ(s.instances[5].causticsBrightness, 0.2f);
    Scene dry;
    dry.instances.resize(2);
    EXPECT_TRUE(setDaylightLevel(dry, false).empty());
}
