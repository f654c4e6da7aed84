/*
 * Looks up scene lists by index and turns a bad index into null, so records can use a negative
 * number for "none". It also blends a mesh part's bind positions into posed ones on the CPU and
 * checks that a ground height grid is consistent before it is used.
 */
#include "scene/scene.hpp"

namespace ts2::scene {

namespace {
template <class T>
const T* elementAt(const std::vector<T>& list, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return nullptr;
    return &list[static_cast<std::size_t>(index)];
}
} // namespace

bool MeshPart::isSkinned() const {
    const std::size_t n = vertexCount();
    return n > 0 && boneIndices.size() == n * 4 && boneWeights.size() == n * 4;
}

void MeshPart::skinnedPositions(const std::vector<Transform>& bones, std::vector<float>& out) const {
    out.assign(positions.size(), 0.0f);
    if (!isSkinned()) return;
    const std::size_t n = vertexCount();
    for (std::size_t v = 0; v < n; ++v) {
        const std::array<float, 3> bind{positions[v * 3], positions[v * 3 + 1], positions[v * 3 + 2]};
        for (std::size_t s = 0; s < 4; ++s) {
            const std::uint8_t bone = boneIndices[v * 4 + s];
            const float weight = boneWeights[v * 4 + s];
            // Writing the test as !(weight > 0) also drops a NaN weight. Skipped slots add nothing
            // and the remaining weights are not rescaled.
            if (bone == 255 || bone >= bones.size() || !(weight > 0)) continue;
            std::array<float, 3> p = bind;
            bones[bone].apply(p, true);
            out[v * 3] += weight * p[0];
            out[v * 3 + 1] += weight * p[1];
            out[v * 3 + 2] += weight * p[2];
        }
    }
}

bool Scene::DrawnGround::usable() const {
    if (samplesPerTile < 1 || samplesPerTile > 16 || width < 2 || height < 2) return false;
    // Samples lie on both outer edges, hence the minus one: 10 tiles at 4 samples per tile need a
    // width of 41.
    if ((width - 1) % samplesPerTile != 0 || (height - 1) % samplesPerTile != 0) return false;
    if ((width - 1) / samplesPerTile > 256 || (height - 1) / samplesPerTile > 256) return false;
    return heights.size() == static_cast<std::size_t>(width) * height;
}

const Mesh* Scene::meshAt(std::int32_t index) const { return elementAt(meshes, index); }
const Material* Scene::materialAt(std::int32_t index) const { return elementAt(materials, index); }
const Image* Scene::textureAt(std::int32_t index) const { return elementAt(textures, index); }

} // namespace ts2::scene
