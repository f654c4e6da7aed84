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

void writeFile(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
