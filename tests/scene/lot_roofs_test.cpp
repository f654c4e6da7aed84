/*
 * Checks the two steps that put roofs into a scene and the link from walls to the roof over them.
 * drawRoofs fills the builder's roof list from the lot's records and also attaches roof shapes to
 * matching wall records, so those records must be set before it runs. addRoofMeshes comes
 * afterwards and turns the kept roofs into scene instances.
 */
#include "scene/lot_scene.hpp"

#include "lot_model.hpp"
#include "roof_fixture.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

struct EmptyInstall : scenetest::FixtureInstall {
    EmptyInstall() { write({}); }
};

// Members are built in this order, and each initialiser reads the member above it, so they must
// not be rearranged.
struct Fixture {
    EmptyInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

// Adds the comparison result, 0 or 1, for each instance.
std::size_t countKind(const Scene& s, std::uint8_t kind) {
    std::size_t n = 0;
    for (const auto& inst : s.instances) n += inst.kind == kind;
    return n;
}

} // namespace

TEST(LotRoofs, RecordsMaterialsAndMeshes) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(16, 2);
    lot.roofs = {rooftest::roofOf(3, 2, 2, 6, 4, 0.5f, 1, 1), rooftest::roofOf(1, 8, 8, 10, 10, 0.5f, 2, 1),
                 rooftest::roofOf(3, 2, 2, 300, 4, 0.5f, 3, 1)};
    LotSceneBuilder b(f.builder, lot, "lot", false);
    b.drawRoofs();
    ASSERT_EQ(b.roofs.size(), 2u); // the one reaching x 300 is left out
    const auto& shed = b.roofs[1];
    // With no textures in the install, the roof falls back to one plain material. Its first three
    // slots share that index, and -1 marks the fourth as unset.
    const int plain = shed.materials[0];
    ASSERT_GE(plain, 0);
    EXPECT_EQ(f.builder.scene.materials[std::size_t(plain)].name, "roof plain");
    EXPECT_EQ(shed.materials[1], plain);
    EXPECT_EQ(shed.materials[2], plain);
    EXPECT_EQ(shed.materials[3], -1);
    EXPECT_EQ(shed.level, 0);
    b.addRoofMeshes();
    // The report counts the lot's three records, including the one left out, while the scene gets
    // instances for the two kept roofs.
    EXPECT_EQ(b.report.roofs, 3u);
    EXPECT_EQ(countKind(f.builder.scene, 3), 2u);
    EXPECT_TRUE(b.roofs[0].parts.empty());

    const content::Lot bare = lotmodel::flatLot(4);
    // This reuses the scene that already holds roofs, so the checks read the new builder's own
    // list and report.
    LotSceneBuilder none(f.builder, bare, "lot", false);
    none.drawRoofs();
    none.addRoofMeshes();
    EXPECT_TRUE(none.roofs.empty());
    EXPECT_EQ(none.report.roofs, 0u);
}

TEST(LotRoofs, WallsUnderAGableEndGetTheRoofOnce) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(16, 2);
    lot.roofs = {rooftest::roofOf(3, 2, 2, 6, 4, 0.5f, 1, 1)};
    // A first run without walls is used just to learn where the gable edge lies; the edge is
    // copied out for the walls below.
    LotSceneBuilder probe(f.builder, lot, "lot", false);
    probe.drawRoofs();
    ASSERT_FALSE(probe.roofs.empty());
    ASSERT_FALSE(probe.roofs[0].shape->gableEdges.empty());
    const auto edge = probe.roofs[0].shape->gableEdges[0];

    LotSceneBuilder b(f.builder, lot, "lot", false);
    LotWall under;
    // The wall spans the whole gable edge from end to end. The two copies differ from it in a
    // single field, level or reachesRoof, and either difference must keep the roof away.
    under.x0 = edge.x1, under.y0 = edge.y1, under.x1 = edge.x2, under.y1 = edge.y2;
    under.level = 1;
    under.reachesRoof = true;
    LotWall otherLevel = under;
    otherLevel.level = 2;
    LotWall plain = under;
    plain.reachesRoof = false;
    b.wallRecords = {under, otherLevel, plain};
    b.drawRoofs();
    // Exactly one entry, pointing at the shape owned by this builder's roof and not at the probe's
    // equal one.
    EXPECT_EQ(b.wallRecords[0].roofs, (std::vector<const RoofShape*>{b.roofs[0].shape.get()}));
    EXPECT_TRUE(b.wallRecords[1].roofs.empty());
    EXPECT_TRUE(b.wallRecords[2].roofs.empty());
}
