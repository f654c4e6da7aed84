/*
 * Checks how a model's bounds, bones and nodes are looked up by name through the record that
 * routeSources returns. Each test writes a small package into a fixture install, opens Assets on
 * it, then asks for models. With a null table the answers are built from the assets and kept, so a
 * repeated question gives the same pointer; with a table they come from its entries. Absent and
 * unreadable models both give an empty record, not a null pointer.
 */
#include "app/lot/route_sources.hpp"

#include "../../scene/scene_fixture.hpp"
#include "content/lot.hpp"
#include "scene/assets.hpp"

#include <gtest/gtest.h>

namespace {

TEST(RouteSources, ModelsBoundsAndBonesReadOnce) {
    scenetest::FixtureInstall fixture;
    ts2::dbpf::PackageImage models;
    scenetest::putModel(models, "chair", {scenetest::box("body", "m", 0.5f)}, "Seat_Bone", {0.25f, 0.5f, 0.4f});
    fixture.write(models);
    // The package has to be written before the assets are opened on the install.
    ts2::scene::Assets assets(fixture.install());

    const auto bounds = app::modelRouteBounds(assets, "chair");
    ASSERT_TRUE(bounds);
    EXPECT_FLOAT_EQ(bounds->x0, 0);
    EXPECT_FLOAT_EQ(bounds->x1, 0.5f);
    EXPECT_FLOAT_EQ(bounds->y1, 0.5f);
    EXPECT_FALSE(app::modelRouteBounds(assets, "missing"));

    auto sources = app::routeSources(assets, nullptr);
    const auto* chair = sources.model("chair");
    ASSERT_NE(chair, nullptr);
    EXPECT_TRUE(chair->bounds);
    // The bone was put in as "Seat_Bone", but the record's key is lower case.
    ASSERT_TRUE(chair->bones.contains("seat_bone"));
    EXPECT_FLOAT_EQ(chair->bones.at("seat_bone").x, 0.25f);
    EXPECT_FLOAT_EQ(chair->bones.at("seat_bone").z, 0.4f);
    EXPECT_GE(chair->nodes.size(), 2u);
    EXPECT_EQ(sources.model("chair"), chair); // cached: the same record
    const auto* missing = sources.model("nothing");
    // Callers get a record even for an unknown name, so they test its bounds, whereas
    // modelRouteBounds itself returns an empty optional.
    ASSERT_NE(missing, nullptr);
    EXPECT_FALSE(missing->bounds);
    EXPECT_TRUE(missing->nodes.empty());
    EXPECT_FALSE(sources.fenceBlocks(0x1234));
    EXPECT_FALSE(sources.fencePostBounds(0x1234));

    // A table made from a lot already read names the lot's models without any lot package.
    ts2::content::Lot lot;
    // Two objects share one model name, so the table ends up with one entry, not two.
    lot.objectNames = {{1, "chair"}, {2, "chair"}};
    const auto made = app::makeRouteModelTable(assets, lot);
    ASSERT_EQ(made->models.size(), 1u);
    EXPECT_TRUE(made->models.at("chair").bones.contains("seat_bone"));

    // A table's models are answered from the table.
    auto table = std::make_shared<app::RouteModelTable>();
    // The packaged chair was given only Seat_Bone, so finding "x" proves that the answer did not
    // come from the assets.
    table->models["chair"].bones["x"] = {};
    const auto fromTable = app::routeSources(assets, table);
    EXPECT_TRUE(fromTable.model("chair")->bones.contains("x"));
}

} // namespace

namespace {

// A model whose resource can't even be read (a packed resource that does not unpack) counts as
// missing, once, instead of failing the table or the caller.
TEST(RouteSources, AnUnreadableModelCountsAsMissing) {
    scenetest::FixtureInstall fixture;
    ts2::dbpf::PackageImage models;
    scenetest::putModel(models, "chair", {scenetest::box("body", "m", 0.5f)});
    ts2::dbpf::PackageImage::Resource broken;
    broken.key = scenetest::keyOf(scenetest::kCres, "broken_cres");
    // A packed-data header whose commands run past the data.
    broken.bytes = std::vector<std::byte>(64, std::byte{0xFF});
    broken.bytes[0] = std::byte{64};
    broken.bytes[1] = broken.bytes[2] = broken.bytes[3] = std::byte{0};
    broken.bytes[4] = std::byte{0x10};
    broken.bytes[5] = std::byte{0xFB};
    // Bytes 6 to 8 hold the unpacked size, high byte first: 0x001000 is 4096, matching
    // uncompressedSize below.
    broken.bytes[6] = std::byte{0};
    broken.bytes[7] = std::byte{0x10};
    broken.bytes[8] = std::byte{0};
    broken.compressed = true;
    broken.uncompressedSize = 4096;
    models.resources.push_back(broken);
    // The index is taken after the push, so it names the broken resource itself.
    models.dataOrder.push_back(models.resources.size() - 1);
    fixture.write(models);
    ts2::scene::Assets assets(fixture.install());
    bool threw = false;
    try {
        (void)app::buildRouteModel(assets, "broken");
    } catch (const std::exception&) {
        threw = true;
    }
    // Without an error here, the checks below would not exercise the failure path.
    if (!threw) GTEST_SKIP() << "the assets read the damaged resource without an error";
    auto sources = app::routeSources(assets, nullptr);
    const auto* model = sources.model("broken");
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->nodes.empty());
    EXPECT_EQ(sources.model("broken"), model);
    // One failed model leaves the others in the same package readable.
    EXPECT_TRUE(sources.model("chair")->bounds);
}

} // namespace
