// Arbitrary bytes as a face mesh: as a base face prepared for look-ups by texture coordinate, and
// as the mesh of the face region "eyes" of a small install whose masks are read through the shared
// assets. A mesh that can be used keeps the prepared geometry's promises; the template search by
// texture coordinate finds what the scan of every pair finds; nothing throws past the loaders.
#include "formats/package_writer.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "scene/assets.hpp"
#include "scene/newborn_face_shape.hpp"

#include "../../tests/sim/face_assets_fixture.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace ff = ts2::test::facefixture;

// A small install whose region "eyes" (of both levels of detail) is the input mesh.
std::filesystem::path install() {
    static const std::filesystem::path root = [] {
        const auto r = std::filesystem::temp_directory_path() / ("orvane-fuzz-face-" + std::to_string(::getpid()));
        const auto res = r / "The Sims 2" / "TSData" / "Res";
        ts2::test::writeBytes(res / "Objects" / "objects.package", ts2::dbpf::PackageImage().toBytes());
        ts2::dbpf::PackageImage skins;
        const ts2::dbpf::ResourceKey set{ff::kRegionSet, ff::kShared, 1, 0};
        skins.put(set, ff::propertySetBytes({{"name", std::string("eyes")}, {"age", 8u}}));
        skins.put({ff::kReferences, ff::kShared, 1, 0},
                  ff::referenceListBytes(std::vector{ff::sharedKey(ff::kShape, "eyes_region_shpe")}));
        ts2::test::writeBytes(res / "Catalog" / "Skins" / "Faces.package", skins.toBytes());
        return r;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(data),
                                       reinterpret_cast<const std::byte*>(data) + size);
    const auto root = install();
    ts2::dbpf::PackageImage models;
    models.put(ff::sharedKey(ff::kShape, "eyes_region_shpe"),
               ff::shapeBytes("eyes_region_shpe", {{0, "eyes_region_gmnd"}}));
    for (const char* node : {"eyes_region_gmnd", "eyesLOD15_region_gmnd"})
        models.put(ff::sharedKey(ff::kNode, node), ff::faceNodeBytes("eyes_region_gmdc"));
    models.put(ff::sharedKey(ff::kMesh, "eyes_region_gmdc"), bytes);
    ts2::test::writeBytes(root / "The Sims 2" / "TSData" / "Res" / "Sims3D" / "Models.package", models.toBytes());

    ts2::scene::CornerMasks masks;
    try {
        ts2::scene::Assets assets(root);
        masks = ts2::scene::cornerMasks(assets, 8, false);
        (void)ts2::scene::cornerMasks(assets, 8, true);
    } catch (const std::exception&) {
        __builtin_trap(); // the region loader leaves out what it can't read
    }
    for (const auto& [name, points] : masks)
        for (const auto& p : points)
            if (!(p.weight >= 0.0001f && p.weight <= 1.0f)) __builtin_trap();

    std::optional<ts2::scenegraph::Mesh> mesh;
    try {
        mesh = ts2::scenegraph::readMesh(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    std::optional<ts2::scene::FaceGeometry> geometry;
    try {
        geometry = ts2::scene::faceGeometry(*mesh);
    } catch (const std::exception&) {
        return 0; // elements that aren't floats
    }
    if (!geometry) return 0;
    const std::size_t n = geometry->vertexCount();
    if (n == 0 || geometry->positions.size() != 3 * n || geometry->uvs.size() != 2 * n || geometry->byU.size() != n)
        __builtin_trap();
    if (!std::is_sorted(geometry->byU.begin(), geometry->byU.end())) __builtin_trap();
    for (const auto c : geometry->corners)
        if (c >= n) __builtin_trap();
    for (const float f : geometry->positions)
        if (!std::isfinite(f)) __builtin_trap();

    const auto weights =
        geometry->vertexWeights(masks.contains("eyes") ? masks.at("eyes") : std::vector<ts2::scene::MaskPoint>{});
    if (weights.size() != n) __builtin_trap();
    try {
        if (ts2::scene::templateFacePositions(*geometry, *mesh, masks) !=
            ts2::scene::templateFacePositionsByScan(*geometry, *mesh, masks))
            __builtin_trap();
    } catch (const std::exception&) {
        // a template linkage of elements that aren't floats
    }
    const auto normals = ts2::scene::faceNormals(geometry->positions, geometry->corners, ff::flatNormals(n), weights);
    if (normals.size() != 3 * n) __builtin_trap();
    return 0;
}
