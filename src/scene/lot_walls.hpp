#pragma once
// The lot's walls and ground as the lot scene leaves them in a scene, shared read-only by the
// scene's copies, the build tools, lot life and the lot light.

#include "scene/transform.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {
struct RoofShape; // made by the lot scene's roofs
}

namespace ts2::scene {

using content::RoofShape;

// One wall record; coordinates in tiles.
struct LotWall {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float bottom0 = 0, top0 = 0, bottom1 = 0, top1 = 0;
    std::int32_t node0 = 0, node1 = 0;
    std::int32_t level = 0;
    bool thick = true;
    float halfThickness = 0.075f;
    bool bottomAnchored = false;
    bool fromWallGraph = false;
    bool halfWallFence = false;
    bool mayCutAway = true;
    bool seeThrough = false; // does not block light: kept out of the lit ground
    bool reachesRoof = false;
    bool frontShown = false, backShown = false;
    std::string rightMaterial, leftMaterial;
    std::string rightCovering, leftCovering;
    std::vector<const RoofShape*> roofs;
    std::string rightMask, leftMask;
    std::array<float, 2> rightStart{0, 0}, rightEnd{0, 0}, leftStart{0, 0}, leftEnd{0, 0};
    bool startJoined = false, endJoined = false;
};

struct KeptCutWall {
    LotWall wall;
    std::vector<std::uint64_t> instances;
};

struct LotWalls {
    std::vector<LotWall> records;
    std::vector<std::uint64_t> instances; // rails, wall pieces, wall hubs, posts and arches
    std::int32_t recordBase = 0;
    Transform placement;
    std::vector<std::shared_ptr<const RoofShape>> roofShapes;
    std::vector<KeptCutWall> keptCutWalls;
};

struct ClipVertex {
    std::int32_t i = 0, j = 0;
    float fx = 0, fy = 0;
};

struct LotGround {
    std::vector<std::int32_t> meshes; // "terrain", then "ground grid" when made
    std::int32_t subdivisions = 4;
    std::int32_t samplesX = 0, samplesY = 0;
    std::int32_t level = 0;
    std::optional<float> waterLevel;
    std::vector<ClipVertex> clipVertices;
};

} // namespace ts2::scene
