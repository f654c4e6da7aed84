#include "scene/lot_scene.hpp"

#include "lot_model.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2;
using namespace ts2::scene;
using namespace ts2::scene::lotscene;

namespace {

struct ChairInstall : scenetest::FixtureInstall {
    ChairInstall() {
        dbpf::PackageImage models;
        scenetest::putModel(models, "chair", {scenetest::box("seat", "chair-seat")});
        write(models);
    }
};

struct Fixture {
    ChairInstall install;
    Assets assets{install.install()};
    SceneBuilder builder{assets};
};

content::LotObject object(std::uint32_t id, float x, float y, const std::string& model, content::Lot& lot) {
    content::LotObject o;
    o.id = id;
    o.record.reals1 = {x, y, 0.25f, 0};
    o.record.number1 = 1;
    o.record.number2 = -1;
    if (!model.empty()) lot.objectNames[id] = model;
    return o;
}

LotSceneReport placeObjects(SceneBuilder& builder, const content::Lot& lot) {
    LotSceneBuilder lotBuilder(builder, lot, "lot", true);
    setLotHeights(builder.scene, lot);
    lotBuilder.drawObjects();
    return lotBuilder.report;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

TEST(LotSceneObjects, EveryObjectEndsWithOneNote) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(8);
    const std::vector<std::tuple<std::uint32_t, float, float, std::string, std::string>> cases{
        {1, 256.0f, 0.0f, "chair", "placed"},
        {2, 256.01f, 0.0f, "chair", "off the lot"},
        {3, NAN, 1.0f, "chair", "off the lot"},
        {4, 1.0f, 1.0f, "", "no scene record"},
        {5, 1.0f, 1.0f, "NullModel", "no model"},
        {6, 1.0f, 1.0f, "missing", "model not found"},
    };
    for (const auto& [id, x, y, model, reason] : cases) lot.objects.push_back(object(id, x, y, model, lot));
    const auto report = placeObjects(f.builder, lot);
    ASSERT_EQ(report.notes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE(endsWith(report.notes[i], ": " + std::get<4>(cases[i]))) << report.notes[i];
    EXPECT_EQ(report.objects, 1u);
    EXPECT_EQ(report.failedObjects, 1u);
    EXPECT_EQ(report.missingModels, 1u);
    ASSERT_EQ(f.builder.scene.placedObjects.size(), 1u);
    EXPECT_EQ(f.builder.scene.placedObjects[0].id, 1);
    EXPECT_EQ(f.builder.scene.placedObjects[0].name, "chair");
    const auto& instance = f.builder.scene.instances[f.builder.scene.placedObjects[0].instance];
    EXPECT_EQ(instance.objectId, 1);
    EXPECT_EQ(instance.name, "1 chair");
    EXPECT_EQ(instance.kind, 1);
    EXPECT_GE(instance.mesh, 0);
}

TEST(LotSceneObjects, PlacementFollowsDirectionGroundAndContainer) {
    Fixture f;
    content::Lot lot = lotmodel::flatLot(8);
    lot.objects.push_back(object(1, 2.5f, 3.5f, "chair", lot));
    lot.objects.back().record.objectData[1] = 2; // a quarter turn
    lot.objects.push_back(object(2, 5.5f, 5.5f, "chair", lot));
    lot.objects.back().record.objectData[2] = 1; // held by object 1
    lot.objects.push_back(object(3, 1.5f, 1.5f, "chair", lot));
    lot.objects.back().record.objectData[2] = 3; // holds itself
    lot.objects.push_back(object(4, 6.5f, 1.5f, "chair", lot));
    lot.objects.back().record.objectData[2] = 5; // two that hold each other
    lot.objects.push_back(object(5, 6.5f, 6.5f, "chair", lot));
    lot.objects.back().record.objectData[2] = 4;
    const auto report = placeObjects(f.builder, lot);
    EXPECT_EQ(report.objects, 5u);
    EXPECT_EQ(report.slottedObjects, 2u);
    const auto at = [&](std::size_t i) { return f.builder.scene.instances[f.builder.scene.placedObjects[i].instance].placement; };
    EXPECT_NEAR(directionYaw(2), 0.0f, 1e-6f);
    EXPECT_NEAR(at(0).at(0, 3), 2.5f, 1e-5f);
    EXPECT_NEAR(at(0).at(1, 3), 3.5f, 1e-5f);
    EXPECT_NEAR(at(0).at(2, 3), 0.25f, 1e-5f); // flat ground at 0, elevation from the ground
    EXPECT_NEAR(at(0).at(0, 0), 1.0f, 1e-5f);
    EXPECT_NEAR(at(1).at(0, 3), 2.5f, 1e-5f); // moved onto its container
    EXPECT_NEAR(at(1).at(1, 3), 3.5f, 1e-5f);
    EXPECT_NEAR(at(2).at(0, 3), 1.5f, 1e-5f); // keeps its own place
    EXPECT_NEAR(at(3).at(0, 3), 6.5f, 1e-5f); // earlier of the pair goes into the other's slot
    EXPECT_NEAR(at(3).at(1, 3), 6.5f, 1e-5f);
    EXPECT_NEAR(at(4).at(1, 3), 6.5f, 1e-5f);
}
