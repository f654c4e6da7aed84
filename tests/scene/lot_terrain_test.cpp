/*
 * Draws the ground of small made-up lots and checks its samples, paint layers, cuts and later
 * height edits. The ground has four samples a tile, so a lot of n tiles has 4n + 1 each way, and
 * the expected counts follow from that. The first drawing fills the scene's ground record and
 * meshes; a refresh then compares the lot's heights with what the scene holds and rewrites the
 * vertices that differ. A refresh therefore needs a drawn ground first.
 */
#include "scene/lot_scene.hpp"

#include "lot_model.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

struct GroundInstall : scenetest::FixtureInstall {
    GroundInstall() {
        dbpf::PackageImage models;
        scenetest::putTexture(models, "grass", 4, {0, 255, 0, 255});
        scenetest::putTexture(models, "sand", 4, {255, 255, 0, 255});
        write(models);
    }
};

// The declaration order matters: the install writes the textures, the assets open them, and the
// builder uses the assets.
struct Fixture {
    GroundInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

// The ground's first mesh. Check that the scene has a ground before calling, since it is read here
// without a test.
const Mesh& terrainMesh(const Scene& s) { return s.meshes[std::size_t(s.ground->meshes.at(0))]; }

} // namespace

TEST(LotTerrain, SamplesTrianglesAndPaints) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(64);
    lot.texturePaints = lotrecords::LotTexturePaints{{}, "grass", {"sand"}};
    // Paint: one sample at 200, one at 10 (not painted).
    lot.tileGrids[23740] = lotmodel::floatArray(1, 1, [](int, int) { return 0.0f; });
    auto& paint = lot.tileGrids[23740];
    // The helper's single sample is replaced by a byte grid that matches the ground's samples, 64
    // × 4 + 1 = 257 each way. The cells must be resized together with the width and height.
    paint.width = paint.height = 257;
    paint.bytesPerCell = 1;
    paint.cells.assign(257 * 257, std::byte{0});
    paint.cells[std::size_t(5) * 257 + 5] = std::byte{200};
    paint.cells[std::size_t(100) * 257 + 100] = std::byte{10};
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.drawTerrain();
    const auto& s = f.builder.scene;
    ASSERT_TRUE(s.ground);
    EXPECT_EQ(s.ground->samplesX, 257);
    EXPECT_EQ(s.ground->samplesY, 257);
    const auto& mesh = terrainMesh(s);
    ASSERT_EQ(mesh.parts.size(), 2u);
    EXPECT_EQ(mesh.parts[0].vertexCount(), 257u * 257u);
    EXPECT_EQ(mesh.parts[0].indices.size(), 256u * 256u * 2u * 3u);
    // The paint layer keeps a vertex and an alpha for each sample, but has triangles only where
    // paint shows: 4 sub-cells × 2 triangles × 3 = 24 indices. The sample at 10 adds none.
    EXPECT_EQ(mesh.parts[1].indices.size(), 4u * 2u * 3u); // the four sub-cells around sample (5, 5)
    EXPECT_EQ(mesh.parts[1].alphas.size(), 257u * 257u);
    EXPECT_EQ(b.report.terrainPaints, 1u);
    EXPECT_EQ(s.lotSize, (std::array<float, 2>{64, 64}));
    EXPECT_EQ(s.instances.front().name, "terrain");
    EXPECT_EQ(s.instances.front().kind, 0);
}

TEST(LotTerrain, FallbackColourGroundGridAndCuts) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(4);
    // The curved pool wall cuts a hole in the ground. The lot names no textures, so the ground
    // falls back to the plain material.
    lot.curvedPoolWalls = {{2, 2, 0}};
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.drawTerrain();
    const auto& s = f.builder.scene;
    const auto& mesh = terrainMesh(s);
    const auto& material = s.materials[std::size_t(mesh.parts[0].material)];
    EXPECT_EQ(material.name, "terrain");
    EXPECT_TRUE(material.terrainLayer);
    EXPECT_FALSE(s.ground->clipVertices.empty());
    // The cut's vertices follow the 17 × 17 samples, so the index of a regular sample does not
    // change.
    EXPECT_EQ(mesh.parts[0].vertexCount(), 17u * 17u + s.ground->clipVertices.size());
    EXPECT_LT(mesh.parts[0].indices.size(), 16u * 16u * 6u + s.ground->clipVertices.size() * 3);
}

TEST(LotTerrain, GroundUnderSlopedFloors) {
    content::Lot lot = lotmodel::flatLot(2);
    // Raising the middle corner alone tilts the tiles around it, so the bent ground between the
    // corners could poke through a floor laid over them.
    lot.levelGrids[1] = lotmodel::heightGrid(3, 3, 1, [](int, int x, int y) { return x == 1 && y == 1 ? 1.0f : 0.0f; });
    // Floors the four parts of tile (0, 0) and leaves the other three tiles bare.
    for (std::size_t q = 0; q < 4; ++q) lotmodel::setU16(lot.levelGrids[kFloorGridKey], 0, 0, 0, q, 1);
    const auto heights = Heights::fromLot(lot);
    auto samples = heights.subdivided(0, 4, std::nullopt);
    // The lowering works in place, so a copy is needed to compare with.
    const auto before = samples;
    lowerGroundUnderFloors(lot, heights, 0, 4, 9, 9, samples);
    for (unsigned i = 0; i <= 4; ++i)
        for (unsigned j = 0; j <= 4; ++j) {
            // Samples 0 to 4 include the tile's far edge, which it shares with its neighbours. The
            // small tolerance allows for rounding.
            const auto f = floorHeightAt(lot, heights, 0, 0, 0, float(i) / 4.0f, float(j) / 4.0f);
            ASSERT_TRUE(f);
            EXPECT_LE(samples[i * 9 + j], *f + 1e-5f) << i << " " << j;
        }
    // The uncovered tile keeps its samples.
    EXPECT_EQ(samples[6 * 9 + 6], before[6 * 9 + 6]);
    // A flat floored tile keeps the sampled heights.
    content::Lot flat = lotmodel::flatLot(2);
    for (std::size_t q = 0; q < 4; ++q) lotmodel::setU16(flat.levelGrids[kFloorGridKey], 0, 0, 0, q, 1);
    auto flatSamples = Heights::fromLot(flat).subdivided(0, 4, std::nullopt);
    const auto flatBefore = flatSamples;
    lowerGroundUnderFloors(flat, Heights::fromLot(flat), 0, 4, 9, 9, flatSamples);
    EXPECT_EQ(flatSamples, flatBefore);
}

TEST(LotTerrain, RefreshMovesExactlyTheEditedVertices) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(8);
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.drawTerrain();
    auto& s = f.builder.scene;
    std::vector<std::pair<std::int32_t, std::int32_t>> runs;
    // The call names the ground's meshes even when nothing has changed; the empty runs are what
    // tell that no vertex needs an update.
    EXPECT_EQ(refreshLotGround(s, lot, &runs), s.ground->meshes);
    EXPECT_TRUE(runs.empty());
    lotmodel::setFloat(lot.levelGrids[1], 0, 4, 4, 0.5f);
    const auto changed = refreshLotGround(s, lot, &runs);
    EXPECT_EQ(changed, s.ground->meshes);
    // Corner (4, 4) moves the samples within one tile of it (heights) and their neighbours
    // (normals): heights of samples 13..19 each way; on the rows 12 and 20 beside them only the
    // normals of samples 13..19 turn, on the rows between the normals of 12..20 too.
    ASSERT_EQ(runs.size(), 9u);
    // A run is the first vertex and a count. Corner 4 is sample 16, and row 12 starts at 12 × 33,
    // so the run covers vertices 409 to 415.
    EXPECT_EQ(runs[0], (std::pair<std::int32_t, std::int32_t>{12 * 33 + 13, 7}));
    EXPECT_EQ(runs[1], (std::pair<std::int32_t, std::int32_t>{13 * 33 + 12, 9}));
    EXPECT_EQ(runs[8], (std::pair<std::int32_t, std::int32_t>{20 * 33 + 13, 7}));
    const auto& part = terrainMesh(s).parts[0];
    EXPECT_EQ(part.positions[3 * (16 * 33 + 16) + 2], 0.5f);
    // The scene now holds the edited heights, so a repeat finds no difference. It must also empty
    // the list, which still has the nine runs of the call before.
    EXPECT_TRUE(refreshLotGround(s, lot, &runs).size() == s.ground->meshes.size() && runs.empty());
}

TEST(LotTerrain, DamagedHeightGridsAreLeftOut) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(2);
    // A lot of 2 tiles needs 3 × 3 corner heights. With a grid 300 wide, drawing leaves neither a
    // ground record nor a mesh behind.
    lot.levelGrids[1] = lotmodel::levelGrid(300, 3, 1, 4);
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.drawTerrain();
    EXPECT_FALSE(f.builder.scene.ground);
    EXPECT_TRUE(f.builder.scene.meshes.empty());
}
