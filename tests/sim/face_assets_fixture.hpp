#pragma once
// An install whose shared models hold every base face the faces table names (both levels of
// detail, a face mesh and a face material each) and the four skeleton models, for the builders
// of new character files.

#include "../formats/scenegraph_record_fixtures.hpp"
#include "formats/package_writer.hpp"
#include "scene/sim_faces.hpp"
#include "small_install.hpp"

#include <cstring>
#include <string>

namespace ts2::test {

namespace facefixture {

namespace sgr = scenegraph;
using namespace ts2::test::sg;

inline dbpf::ResourceKey sharedKey(std::uint32_t type, std::string_view name) {
    const auto [instance, high] = dbpf::instancePairOfName(name);
    return {type, 0x1C0532FA, instance, high};
}

inline sgr::TransformNodeBlock joint(std::string name, std::vector<std::uint32_t> children = {},
                                     std::vector<std::uint32_t> extensions = {}) {
    auto t = transformBlock(std::move(name), 0, std::move(children));
    for (auto i : extensions) t.composition.graph.refs.push_back({1, 0, i});
    return t;
}

// One top joint, "head_ikctr" and the upper arms.
inline std::vector<std::byte> skeletonBytes(std::string name) {
    return sgr::writeRecord(recordOf({{0xE519C933, rootBlock(std::move(name), {1})},
                                      {0x65246462, joint("top", {4, 3, 2})},
                                      {0x65246462, joint("head_ikctr")},
                                      {0x65246462, joint("l_upperarm")},
                                      {0x65246462, joint("r_upperarm")}}));
}

inline std::vector<std::byte> faceMeshBytes(std::uint32_t vertices, float shift) {
    auto mesh = geometryBlock(vertices);
    for (std::size_t i = 0; i + 4 <= mesh.elements[0].data.size(); i += 4) {
        float value;
        std::memcpy(&value, mesh.elements[0].data.data() + i, 4);
        value += shift;
        std::memcpy(mesh.elements[0].data.data() + i, &value, 4);
    }
    sgr::RecordElement normals;
    normals.words = {vertices, 0x3B83078B, 0, 2, 2};
    normals.data.resize(std::size_t(vertices) * 12);
    normals.indices = {0};
    mesh.elements.push_back(normals);
    mesh.linkages[0].elementIndices.push_back(2);
    return sgr::writeRecord(recordOf({{0xAC4F8687, mesh}}));
}

inline std::vector<std::byte> faceNodeBytes(std::string_view meshName) {
    sgr::DataListBlock list;
    list.header = hdr("cDataListExtension", 1, 0x6A836D56);
    list.extension = hdr("cExtension", 3);
    list.root.kind = 7;
    list.root.name = "d1";
    auto record = recordOf({{0x7BA3838C, geometryNodeBlock()}, {0x6A836D56, list}});
    record.links = {sharedKey(0xAC4F8687, meshName)};
    return sgr::writeRecord(record);
}

inline std::vector<std::byte> faceMaterialBytes(std::string_view name) {
    auto m = materialBlock();
    m.resource.name = std::string(name);
    m.properties = {{"stdMatBaseTextureName", "face_base"}};
    return sgr::writeRecord(recordOf({{0x49596978, m}}));
}

} // namespace facefixture

// The models of every base face of the table and the skeletons, written as the install's shared
// models; the faces have `vertices` vertices each.
inline dbpf::PackageImage faceModels(std::uint32_t vertices = 3) {
    using namespace facefixture;
    dbpf::PackageImage image;
    float shift = 0;
    for (const auto& row : scene::baseFaces) {
        for (const auto node : {row.node, row.nodeLod15}) {
            const std::string mesh = std::string(node.substr(0, node.size() - 5)) + "_gmdc";
            image.put(sharedKey(0x7BA3838C, node), faceNodeBytes(mesh));
            image.put(sharedKey(0xAC4F8687, mesh), faceMeshBytes(vertices, shift += 1));
        }
        image.put(sharedKey(0x49596978, row.material), faceMaterialBytes(row.material));
    }
    for (const char* skeleton : {"puSkel_cres", "cuSkel_cres", "auSkel_cres", "buSkel_cres"})
        image.put(sharedKey(0xE519C933, skeleton), skeletonBytes(skeleton));
    return image;
}

// An install root (its "The Sims 2" folder inside) with the face models.
inline void writeFaceInstall(const std::filesystem::path& root, std::uint32_t vertices = 3) {
    const auto res = root / "The Sims 2" / "TSData" / "Res";
    writeBytes(res / "Sims3D" / "Models.package", faceModels(vertices).toBytes());
    writeBytes(res / "Objects" / "objects.package", dbpf::PackageImage().toBytes());
}

} // namespace ts2::test
