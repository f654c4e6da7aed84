// Arbitrary bytes as the one package of models of a small install, read through the shared
// assets and built by a scene builder: any model, material or texture in it must come out as a
// mesh, -1 or a note, never a crash.
#include "formats/package.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path install() {
    static const std::filesystem::path root = [] {
        const auto r = std::filesystem::temp_directory_path() / ("orvane-fuzz-scene-" + std::to_string(::getpid()));
        std::filesystem::create_directories(r / "The Sims 2" / "TSData" / "Res" / "Objects");
        std::filesystem::create_directories(r / "The Sims 2" / "TSData" / "Res" / "Sims3D");
        // An empty package: header only.
        std::ofstream objects(r / "The Sims 2" / "TSData" / "Res" / "Objects" / "objects.package", std::ios::binary);
        std::string header(96, '\0');
        header.replace(0, 4, "DBPF");
        header[4] = 1;
        header[8] = 1;
        header[32] = 7; // index version 7
        header[60] = 2;
        objects << header;
        return r;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto root = install();
    {
        std::ofstream out(root / "The Sims 2" / "TSData" / "Res" / "Sims3D" / "Models.package",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        ts2::scene::Assets assets(root);
        ts2::scene::SceneBuilder builder(assets);
        for (const char* name : {"model", "lamp"}) {
            builder.modelMeshWithMaterials(name, {}, nullptr, nullptr, false);
            builder.skinnedMesh(name, {}, nullptr, nullptr, false);
            builder.materialFromTxmt(name, false);
            builder.texture(name);
        }
        // Every model of the package, by its own key.
        std::vector<ts2::dbpf::ResourceKey> models;
        for (const auto* entry : assets.mainIndex.allEntries())
            if (entry->key.type == ts2::scene::kResourceNodeType && models.size() < 16) models.push_back(entry->key);
        for (const auto& key : models) builder.modelMeshWithMaterials("model", {}, nullptr, &key, false);
    } catch (const std::exception&) {
        // A package whose index can't be read fails the whole install, as a damaged install does.
    }
    return 0;
}
