// Builds the scene of each named model from an install and shows what it holds: meshes, parts
// and vertices, materials with their blend modes, textures with their sizes and formats, and the
// notes the assets took while reading.

#include "content/downloads.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene_shot.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

std::string formatName(std::int32_t format) {
    switch (format) {
    case 4: return "DXT1";
    case 5: return "DXT3";
    case 8: return "DXT5";
    default: return "RGBA8";
    }
}

struct Shot {
    std::filesystem::path path;
    unsigned width = 256, height = 256;
};

void showModel(ts2::scene::Assets& assets, const std::string& model, const Shot* shot) {
    ts2::scene::SceneBuilder builder(assets);
    const int mesh = builder.modelMeshWithMaterials(model, {}, nullptr, nullptr, false);
    const auto& scene = builder.scene;
    std::size_t parts = 0, vertices = 0;
    for (const auto& m : scene.meshes) {
        parts += m.parts.size();
        for (const auto& p : m.parts) vertices += p.vertexCount();
    }
    std::vector<std::string> textures;
    for (const auto& t : scene.textures)
        textures.push_back(fmt::format("{} {}x{}", formatName(t.compressedFormat), t.width, t.height));
    fmt::print("model {}: {} meshes, {} parts, {} vertices, {} materials, {} textures{}{}\n", model,
               scene.meshes.size(), parts, vertices, scene.materials.size(), scene.textures.size(),
               textures.empty() ? "" : ": ", fmt::join(textures, ", "));
    if (mesh < 0) fmt::print("  no mesh\n");
    const auto names = builder.textureNames();
    for (std::size_t i = 0; i < scene.meshes.size(); ++i) {
        const auto& m = scene.meshes[i];
        fmt::print("  mesh {} {}: {} parts, {} bounding parts{}\n", i, m.name, m.parts.size(), m.altParts.size(),
                   m.useAltParts ? " (picked by its bounds)" : "");
        for (const auto& p : m.parts)
            fmt::print("    part {}: {} vertices, {} triangles, material {}\n", p.name, p.vertexCount(),
                       p.indices.size() / 3, p.material);
    }
    for (std::size_t i = 0; i < scene.materials.size(); ++i) {
        const auto& m = scene.materials[i];
        fmt::print("  material {} {}: blend mode {}, texture {}\n", i, m.name, m.blendMode, m.texture);
    }
    for (std::size_t i = 0; i < scene.textures.size(); ++i) {
        const auto& t = scene.textures[i];
        fmt::print("  texture {} {}: {}x{} {}, {} stored levels\n", i, names[i], t.width, t.height,
                   formatName(t.compressedFormat), t.compressedLevels.size());
    }
    if (shot) writeSceneShot(scene, mesh, shot->path, shot->width, shot->height);
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    std::filesystem::path save;
    Shot shot;
    for (bool more = true; more;) {
        more = false;
        if (argc > first + 1 && std::strcmp(argv[first], "--save") == 0) {
            save = argv[first + 1];
            first += 2;
            more = true;
        } else if (argc > first + 1 && std::strcmp(argv[first], "--shot") == 0) {
            shot.path = argv[first + 1];
            first += 2;
            more = true;
        } else if (argc > first + 2 && std::strcmp(argv[first], "--size") == 0) {
            shot.width = unsigned(std::strtoul(argv[first + 1], nullptr, 10));
            shot.height = unsigned(std::strtoul(argv[first + 2], nullptr, 10));
            first += 3;
            more = true;
        }
    }
    if (argc - first < 2) {
        std::fprintf(stderr, "Usage: orvane-scene-info [--save <save folder>] [--shot <picture.png> [--size W H]] <install folder> "
                             "<model>...\n");
        return 2;
    }
    try {
        if (!save.empty()) ts2::content::scanDownloads(save, {});
        ts2::scene::Assets assets(argv[first]);
        for (int i = first + 1; i < argc; ++i) showModel(assets, argv[i], shot.path.empty() ? nullptr : &shot);
        const auto notes = assets.notesSnapshot();
        fmt::print("{} notes\n", notes.size());
        for (const auto& note : notes) fmt::print("  note: {}\n", note);
        return 0;
    } catch (const std::exception& e) {
        fmt::print(stderr, "orvane-scene-info: {}\n", e.what());
        return 1;
    }
}
