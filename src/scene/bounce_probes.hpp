#pragma once
// Light that posed characters bounce onto what is around them: each character mesh reduced once
// to bone clusters, each cluster lit from six directions every frame relative to the ground under it.

#include "scene/scene.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace ts2::scene {

struct BoneCluster {
    std::uint64_t joint = 0;
    std::array<float, 3> centre{0, 0, 0};
    float radius = 0;
    std::array<float, 3> albedo{0, 0, 0};
};

// Clusters per mesh index of one scene, kept by whoever keeps the scene: a new scene needs a new
// cache, since mesh indexes name other meshes there.
struct BoneClusterCache {
    struct Entry {
        std::uint64_t positionFloats = 0;
        std::vector<BoneCluster> clusters;
    };
    std::map<std::int32_t, Entry> entries;
};

// Three 16-byte records per probe; at most 1536 records.
using BounceProbeRecord = std::array<std::uint32_t, 4>;

void actorBounceProbes(const Scene& scene, const ScenePose& pose, std::vector<BounceProbeRecord>& probes,
                       BoneClusterCache& cache);
std::vector<BoneCluster> boneClusters(const Scene& scene, const Mesh& mesh);
std::array<float, 3> lightingAt(const ObjectLighting& lighting, const std::array<float, 3>& point,
                                const std::array<float, 3>& direction);
std::array<float, 3> sampleImage(const Image& image, float u, float v);

} // namespace ts2::scene
