#pragma once
// The synthetic install of the wall benchmarks: one brick wall material over the scene fixture's
// install.

#include "scene/scene_fixture.hpp"

namespace bench_walls {

struct BrickWallsInstall : scenetest::FixtureInstall {
    BrickWallsInstall() {
        ts2::dbpf::PackageImage models;
        scenetest::putTexture(models, "brick", 16, {180, 40, 40, 255});
        models.put(scenetest::keyOf(scenetest::kTxmt, "wall_brick_txmt"),
                   scenetest::material("wall_brick", "StandardMaterial", {{"stdMatBaseTextureName", "brick"}}));
        write(models);
    }
};

} // namespace bench_walls
