// A newborn's face edit and the face regions and pairs it loads, over the tiny face kit.

#include "scene/newborn_face.hpp"

#include "scene/assets.hpp"
#include "scene/sim_faces.hpp"
#include "sim/face_assets_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ts2::scene {
namespace {

namespace ff = test::facefixture;
namespace sgr = scenegraph;
using Bytes = std::vector<std::byte>;

struct KitInstall {
    test::TempFolder folder;
    ff::Kit kit;
    std::unique_ptr<Assets> assets;

    explicit KitInstall(const std::function<void(ff::Kit&)>& change = {}) : kit(ff::makeKit()) {
        if (change) change(kit);
        test::writeFaceKit(folder.path(), kit);
        assets = std::make_unique<Assets>(folder.path());
    }
};

// A region set before the kit's own.
void putRegion(ff::Kit& kit, std::uint32_t instance, std::vector<ff::Property> properties, const std::string& shape) {
    kit.firstSkins.put({ff::kRegionSet, 1, instance, 0}, ff::propertySetBytes(properties));
    kit.firstSkins.put({ff::kReferences, 1, instance, 0},
                       ff::referenceListBytes(std::vector{ff::sharedKey(ff::kShape, shape)}));
}

TEST(NewbornFaceRegions, TheFirstReadableRegionOfEachNameForTheAge) {
    KitInstall install([](ff::Kit& kit) {
        // Before the kit's sets: an "eyes" set whose shape leads to no mesh
        // doesn't take the name; "cheek" of the ages 40 (baby and adult) and "chin" of the adult only;
        // "mouth" from the eyes' mesh before the kit's own.
        putRegion(kit, 1, {{"name", std::string("eyes")}, {"age", std::string("32")}}, "missing_shpe");
        putRegion(kit, 2, {{"name", std::string("cheek")}, {"age", std::string("40")}}, "eyes_region_shpe");
        putRegion(kit, 3, {{"name", std::string("chin")}, {"age", std::string("8")}}, "eyes_region_shpe");
        putRegion(kit, 4, {{"name", std::string("mouth")}, {"age", std::string("32")}}, "eyes_region_shpe");
        putRegion(kit, 5, {{"name", std::string("noage")}}, "eyes_region_shpe");
    });
    const auto masks = faceRegionMasks(*install.assets, 32);
    std::vector<std::string> names;
    for (const auto& [name, points] : masks) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"cheek", "eyes", "hairneck", "mouth", "normals"}));
    const auto uvs = ff::gridUvs(4);
    std::vector<MaskPoint> eyes;
    for (std::size_t i = 0; i < uvs.size() / 2; ++i)
        if (const auto b = ff::regionByte("eyes", uvs[2 * i], uvs[2 * i + 1]))
            eyes.push_back({uvs[2 * i], uvs[2 * i + 1], static_cast<float>(b / 255.0)});
    ASSERT_EQ(masks.at("mouth").size(), eyes.size());
    for (std::size_t i = 0; i < eyes.size(); ++i) {
        EXPECT_EQ(masks.at("mouth")[i].u, eyes[i].u);
        EXPECT_EQ(masks.at("mouth")[i].weight, eyes[i].weight);
    }
    EXPECT_TRUE(faceRegionMasks(*install.assets, 8).contains("chin"));
    EXPECT_FALSE(faceRegionMasks(*install.assets, 1).contains("cheek"));
    // The eyes of the kit's own set, after the set whose shape leads nowhere.
    EXPECT_EQ(masks.at("eyes").size(), eyes.size());
}

TEST(NewbornFaceRegions, FacePairsOfTheFirstRecordThatHoldsAny) {
    KitInstall install([](ff::Kit& kit) {
        // Before the kit's record: one of no pairs, then one that can't be read.
        kit.firstSkins.put({ff::kFaceRecord, 1, 1, 0}, Bytes(12));
        kit.firstSkins.put({ff::kFaceRecord, 1, 2, 0}, Bytes(7));
    });
    const auto pairs = facePairs(*install.assets);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].firstRegion, "eyes");
    EXPECT_EQ(pairs[1].raisedRegion, "nose");
}

TEST(NewbornFaceEdit, LoadsTheFaceDataOnceWhenBothParentsHaveBabyFaces) {
    KitInstall install;
    auto& assets = *install.assets;
    const auto first = ff::firstParentShape(), second = ff::secondParentShape();
    faceshape::FaceShape noBaby = first;
    std::erase_if(noBaby.lists, [](const auto& l) { return l.key == std::array<std::uint8_t, 3>{5, 0, 0}; });
    auto mesh = sgr::readMesh(*assets.readNamed(0xAC4F8687, "bmface_base_gmdc"));
    const auto data = [](const sgr::Mesh& m) {
        std::vector<Bytes> out;
        for (const auto& e : m.elements) out.push_back(e.data);
        return out;
    };
    const auto before = data(mesh);

    const auto shared = std::make_shared<NewbornFaceData>();
    struct Case {
        const char* what;
        std::optional<faceshape::FaceShape> a, b;
        RegionParents parents;
    };
    const Case idle[] = {
        {"no region parents", first, second, {}},
        {"no second parent", first, std::nullopt, {{"eyes", true}}},
        {"a parent without a baby face", first, noBaby, {{"eyes", true}}},
    };
    for (const auto& c : idle) {
        const auto edit = newbornFaceEdit(assets, shared, "newborn face 1 2", c.a, c.b, c.parents);
        EXPECT_EQ(edit.name, "newborn face 1 2");
        edit.apply(mesh);
        EXPECT_FALSE(shared->regionMasks) << c.what;
    }
    const auto edit = newbornFaceEdit(assets, shared, "newborn face 1 2 eyes=1", first, second, {{"eyes", true}});
    edit.apply(mesh);
    ASSERT_TRUE(shared->regionMasks);
    EXPECT_EQ(shared->regionMasks->size(), 4u);
    EXPECT_EQ(shared->pairs.size(), 2u);
    // The blend moved the base face and made its normals again.
    EXPECT_NE(data(mesh), before);
    // A second newborn of the owner takes what the first loaded.
    shared->pairs.clear();
    newbornFaceEdit(assets, shared, "newborn face 1 2 eyes=0", first, second, {{"eyes", false}}).apply(mesh);
    EXPECT_TRUE(shared->pairs.empty());
    // Without a record an edit keeps one of its own.
    newbornFaceEdit(assets, nullptr, "own", first, second, {{"eyes", false}}).apply(mesh);
}

TEST(NewbornFaceEdit, RegionMaskPointsOfEveryLinkage) {
    auto mesh = sgr::readMesh(ff::meshBytes("m", {0, 0, 0, 1, 0, 0}, {}, {0.25f, 0.5f, 0.75f, 0.5f}, {0, 51}, {0, 1}));
    auto second = mesh.linkages[0];
    mesh.linkages.push_back(second);
    const auto points = regionMaskPoints(mesh);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].u, 0.75f);
    EXPECT_EQ(points[0].weight, 0.2f);
    EXPECT_EQ(points[1].u, 0.75f);
}

} // namespace
} // namespace ts2::scene
