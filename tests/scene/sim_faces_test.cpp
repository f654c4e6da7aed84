/*
 * Checks that parentFaceShape reads the face shape out of a character file given by path, and
 * gives nothing for a damaged or missing one. Each file is a package image put together in memory
 * and written into the install's folder.
 */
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

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete before a test reads it.
void writeFile(const std::filesystem::path& path, const std::vector<std::byte>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
    // The key is the same as in the good file, so the record is found and it is the reading of its
    // single byte that fails.
    damaged.put({0xCCCEF852, 0xFFFFFFFF, 1, 0}, {std::byte{1}});
    const auto bad = install.folder.path() / "bad.package";
    writeFile(bad, damaged.toBytes());
    // Stops the test if nothing was read, because the next line looks into the result.
    ASSERT_TRUE(parentFaceShape(good));
    EXPECT_EQ(parentFaceShape(good)->lists.size(), 3u);
    EXPECT_FALSE(parentFaceShape(bad));
    EXPECT_FALSE(parentFaceShape(install.folder.path() / "none.package"));
}

} // namespace
} // namespace ts2::scene
