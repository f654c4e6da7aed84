#include "scene/sim_faces.hpp"

#include "formats/faceshape.hpp"
#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/scenegraph_record_fixtures.hpp"
#include "scene/assets.hpp"
#include "scene_fixture.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace ts2::scene {
namespace {

namespace sgr = scenegraph;
using namespace ts2::test::sg;

std::vector<std::byte> set(std::vector<std::pair<std::string, std::uint32_t>> numbers,
                           std::vector<std::pair<std::string, std::string>> texts) {
    propertyset::PropertySet s;
    for (auto& [key, value] : numbers) s.entries.push_back({propertyset::kAnyUint32, key, value, {}, {}});
    for (auto& [key, text] : texts) s.entries.push_back({propertyset::kAnyString, key, 0, text, {}});
    return propertyset::writeBinary(s);
}

void writeFile(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

constexpr std::string_view kTone = "00000002-0000-0000-0000-000000000000";

TEST(BabyCatalog, OutfitsAndFamiliesOfTheRequestsTones) {
    scenetest::FixtureInstall install;
    dbpf::PackageImage skins;
    const auto part = [&](std::uint32_t instance, std::uint32_t age, std::uint32_t parts, std::string tone) {
        skins.put({kPartSetType, 1, instance, 0},
                  set({{"age", age}, {"parts", parts}, {"gender", 3}}, {{"skintone", tone}}));
    };
    part(1, 0x08, 0xB, std::string(kTone)); // an adult outfit: not a baby's
    part(2, 0x20, 0xB, "00000009-0000-0000-0000-000000000000");
    part(3, 0x20, 0xB, std::string(kTone));
    part(4, 0x20, 1, std::string(kAnyTone));
    part(5, 0x20, 2, std::string(kTone));
    part(6, 0x20, 8, std::string(kTone));
    skins.put({kTextureOverlaySetType, 1, 7, 0}, set({{"age", 0x20}}, {{"hairtone", "x"}, {"family", "brows-x"}}));
    skins.put({kTextureOverlaySetType, 1, 8, 0}, set({{"age", 0x20}}, {{"hairtone", "h"}, {"family", "brows-h"}}));
    const auto path = install.folder.path() / "Skins.package";
    writeFile(path, skins.toBytes());
    const auto catalog = loadBabyCatalog({path, install.folder.path() / "missing.package"});
    EXPECT_EQ(catalog.parts.size(), 5u);
    EXPECT_EQ(catalog.overlays.size(), 2u);

    BabyRequest request{1, std::string(kTone), "h", "e", 0};
    const auto outfit = catalog.outfitFor(request);
    ASSERT_TRUE(outfit);
    EXPECT_EQ(outfit->key.instance, 3u);
    EXPECT_EQ(outfit->parts,
              (std::map<std::uint32_t, dbpf::ResourceKey>{
                  {1, {kPartSetType, 1, 4, 0}}, {2, {kPartSetType, 1, 5, 0}}, {8, {kPartSetType, 1, 6, 0}}}));
    EXPECT_EQ(catalog.familyFor(request), "brows-h");
    request.skinTone = "00000007-0000-0000-0000-000000000000";
    request.hairTone = "none";
    EXPECT_FALSE(catalog.outfitFor(request));
    EXPECT_EQ(catalog.familyFor(request), "");
}

// A mesh of two parts; the second part's positions and mask come from elements of their own.
std::vector<std::byte> twoPartMesh(bool masks) {
    auto mesh = geometryBlock(3);
    auto second = mesh.elements[0];
    for (auto& b : second.data) b = std::byte{0};
    mesh.elements.push_back(second);
    sgr::RecordLinkage link = mesh.linkages[0];
    link.elementIndices = {2};
    if (masks) {
        for (int part = 0; part < 2; ++part) {
            sgr::RecordElement mask;
            mask.words = {3, 0xDB830795, 0, 4, 4};
            for (int i = 0; i < 12; ++i) mask.data.push_back(std::byte(part * 100 + i));
            mask.indices = {0};
            mesh.elements.push_back(mask);
            (part == 0 ? mesh.linkages[0] : link).elementIndices.push_back(std::uint16_t(mesh.elements.size() - 1));
        }
    }
    mesh.linkages.push_back(link);
    return sgr::writeRecord(recordOf({{0xAC4F8687, mesh}}));
}

TEST(MeshOverlayHelpers, PositionsAndMasksOfEveryPart) {
    const auto positions = meshPositions(twoPartMesh(true));
    ASSERT_EQ(positions.size(), 18u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(positions[i], float(i));
    for (int i = 9; i < 18; ++i) EXPECT_EQ(positions[i], 0.0f);
    const auto mask = meshMaskBytes(twoPartMesh(true));
    ASSERT_EQ(mask.size(), 24u);
    EXPECT_EQ(mask[0], std::byte{0});
    EXPECT_EQ(mask[12], std::byte{100});
    EXPECT_TRUE(meshMaskBytes(twoPartMesh(false)).empty());
    EXPECT_THROW(meshPositions(std::vector<std::byte>(7)), std::runtime_error);

    scenetest::FixtureInstall install;
    install.write({});
    Assets assets(install.install());
    std::string reason;
    EXPECT_FALSE(outfitPartReferences(assets, {{0x0C1FE246, 1, 2, 0}, "glasses", 8}, reason));
    EXPECT_EQ(reason, "mesh overlays are not read yet");
    const std::vector<float> three(9, 1.0f);
    EXPECT_TRUE(fitOverlayVertices(three, three, {}, three, three).empty());
}

TEST(SimFaces, ParentFaceShapeOfACharacterFile) {
    scenetest::FixtureInstall install;
    faceshape::FaceShape shape;
    shape.lists.resize(3);
    dbpf::PackageImage file;
    file.put({0xCCCEF852, 0xFFFFFFFF, 1, 0}, faceshape::writeFaceShape(shape));
    const auto good = install.folder.path() / "good.package";
    writeFile(good, file.toBytes());
    dbpf::PackageImage damaged;
    damaged.put({0xCCCEF852, 0xFFFFFFFF, 1, 0}, {std::byte{1}});
    const auto bad = install.folder.path() / "bad.package";
    writeFile(bad, damaged.toBytes());
    ASSERT_TRUE(parentFaceShape(good));
    EXPECT_EQ(parentFaceShape(good)->lists.size(), 3u);
    EXPECT_FALSE(parentFaceShape(bad));
    EXPECT_FALSE(parentFaceShape(install.folder.path() / "none.package"));
}

} // namespace
} // namespace ts2::scene
