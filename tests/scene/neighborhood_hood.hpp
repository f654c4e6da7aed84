/*
 * Hood gathers a neighborhood in memory and turns it into a scene. Its constructor fills in the
 * models, catalog and roads; a test then adds terrain, lots and objects, or changes the public
 * fields, and calls build, which writes both packages and runs addNeighborhood on them. What is
 * added after build isn't in that scene. The accessors t and noted read what build made, so they
 * need it to have run.
 */
#pragma once
// A neighborhood folder in a fixture install for the neighborhood scene's tests and benchmarks: its
// package's records put one by one, grass paint, roads, and tree, bench, bridge and chair models.

#include "neighborhood_fixture.hpp"

#include "content/nhood_catalog.hpp"
#include "content/terrain_tunables.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/neighborhood_scene.hpp"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace hoodtest {

namespace fs = std::filesystem;
using ts2::scene::NeighborhoodSceneStats;

// The curve has the value 1 at both ends, 0 and 15, so it is flat.
ts2::content::PaintInfo paintOf(const std::string& texture, int variants) {
    ts2::content::PaintInfo p;
    p.strength = 1;
    p.texture = texture;
    p.variants = variants;
    p.curve = {{0, 1}, {15, 1}};
    return p;
}

// One paint everywhere on land: "grass" with its variant count.
ts2::content::TerrainTunables grassTunables(int variants) {
    ts2::content::TerrainTunables t;
    t.paints[1] = paintOf("grass", variants);
    ts2::content::TerrainTypeInfo type;
    // Every entry of the map leads to paint 1, the only one there is, so the paint doesn't depend
    // on where a point lies.
    for (auto& row : type.paintMap) row.fill(1);
    t.terrainTypes["Temperate"] = type;
    t.textureVariantGridSize = 2;
    return t;
}

struct Hood {
    FixtureInstall install;
    ts2::dbpf::PackageImage models;
    ts2::dbpf::PackageImage package;
    ts2::content::TerrainTunables tunables = grassTunables(1);
    std::map<std::string, std::string> roads;
    ts2::content::NeighborhoodObjects catalog;
    std::unique_ptr<ts2::scene::Assets> assets;
    std::unique_ptr<ts2::scene::SceneBuilder> builder;

    Hood() {
        putTexture(models, "grass", 8, {0, 200, 0, 255});
        putTexture(models, "road-a", 8, {40, 40, 40, 255});
        putTexture(models, "neighborhood-water-1", 8, {0, 0, 255, 255});
        putModel(models, "tree", {box("trunk", "bark")});
        putModel(models, "bench", {box("seat", "bark")});
        putModel(models, "000a-bridge", {box("deck", "bark")});
        putModel(models, "chair", {box("seat", "bark")});
        // The keys are the object ids that placed items refer to. The chair has a model but no
        // entry here, so a test that places it must add one.
        catalog[1] = {"tree", "plants"};
        catalog[2] = {"bench", "effects"};
        roads["neighborhood-roads-Temperate-00000001"] = "road-a";
    }
    fs::path folder() const { return install.folder.path() / "N001"; }
    // w and h count grid points, while the record's extent counts the cells between them:
    // terrain(9, 9) stores 81 equal heights and an extent of 8 x 8.
    void terrain(std::uint32_t w, std::uint32_t h, float height = 10, float sea = 0) {
        package.put({ts2::nhoodterrain::kType, 0xFFFFFFFF, 0, 0},
                    terrainRecord(w, h, flatHeights(w, h, height), w - 1, h - 1, sea));
    }
    // The lot number is the key's instance, so lots of one hood need different numbers.
    void lot(const ts2::lotdesc::ExactLotDescription& d) {
        package.put({ts2::lotdesc::kType, 0xFFFFFFFF, d.lotNumber, 0}, ts2::lotdesc::writeLotDescription(d));
    }
    // Another instance number puts a further objects record beside the first.
    void objects(const ts2::nhoodobjects::NeighborhoodObjects& o, std::uint32_t instance = 0) {
        package.put({ts2::nhoodobjects::kType, 0xFFFFFFFF, instance, 0}, objectsRecord(o));
    }
    // Only names the place of a lot's package. A test that wants an imposter there has to write
    // the file itself, before build.
    fs::path lotPackage(std::uint32_t id) const {
        return folder() / "Lots" / ("N001_Lot" + std::to_string(id) + ".package");
    }
    NeighborhoodSceneStats build(std::optional<std::uint32_t> seed = 7, const fs::path& cache = {}) {
        // Both packages must be on disk before the Assets are made and the folder is read.
        install.write(models);
        writeImage(folder() / "N001_Neighborhood.package", package);
        assets = std::make_unique<ts2::scene::Assets>(install.install());
        builder = std::make_unique<ts2::scene::SceneBuilder>(*assets);
        ts2::scene::TerrainLight light;
        return ts2::scene::addNeighborhood(*builder, folder(), tunables, light, roads, 0.25f, catalog, seed, cache);
    }
    // Needs a scene with a terrain, as the pointer is followed unchecked.
    const ts2::scene::PaintedTerrain& t() const { return *builder->scene.terrain; }
    // The text must equal a whole note; a part of one doesn't count.
    bool noted(const std::string& text) const {
        const auto n = assets->notesSnapshot();
        return std::find(n.begin(), n.end(), text) != n.end();
    }
};

} // namespace hoodtest
