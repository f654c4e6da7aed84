/*
 * Stores what the game hands over between frames and keeps the per-instance data in step with
 * `instances`. Pose data shares one float pool: an instance has an offset and a size for its bones
 * and for its morph weights, and an offset of -1 means it has none. The pool grows as poses are
 * set and is emptied when exchangeSceneState brings in another scene, while exchangePictureState
 * swaps it out together with its offsets. An instance must exist, through putInstance or an
 * exchange, before the setters for it have an effect.
 */
#include "render/renderer_state.hpp"

#include <algorithm>

namespace ts2::render {

void RendererState::setShownInstances(std::vector<uint8_t>&& shown) {
    // Swapping hands the old storage back to the caller, emptied, so that its capacity can be used
    // for the next list.
    shownInstances.swap(shown);
    shown.clear();
}

void RendererState::setParticles(std::vector<scene::ParticleVertex>&& vertices, std::vector<ParticleBatch>&& batches) {
    // The caller's vectors come back holding the previous particles and batches, not empty, so
    // they must be cleared before they are filled again.
    particleVertices.swap(vertices);
    particleBatches.swap(batches);
}

void RendererState::setSprites(std::vector<Sprite>&& list, bool shown) {
    sprites.swap(list);
    worldShown = shown;
}

void RendererState::setHiddenImposters(std::set<int32_t>&& lots) {
    hiddenImposters.swap(lots);
    lots.clear();
}

void RendererState::setSceneLighting(std::optional<scene::ObjectLighting> value) {
    if (!value) {
        lighting.reset();
        return;
    }
    if (lighting) *lighting = std::move(*value);
    else lighting.emplace(std::move(*value));
}

void RendererState::setFade(uint32_t lot, float factor) {
    // Only factors below 1 are kept: 0.4 is stored, and a later 1.0 removes the lot's entry again.
    if (factor >= 1.0f) fades.erase(lot);
    else fades[lot] = factor;
}

void RendererState::setGroundLight(GroundLight&& light) {
    groundLight = std::move(light);
    // The filter uses the shadow settings of this moment, so setShadowSettings has to come first;
    // changing the settings later neither strips nor restores what is stored here.
    if (!shadowSettings.simShadows) groundLight.actors.clear();
    if (!shadowSettings.objectShadows) groundLight.objectShadowLayout.reset();
}

void RendererState::setInstancePlacement(std::size_t index, const Transform& placement) {
    if (index < instances.size()) instances[index].placement = placement;
}

void RendererState::setInstanceTint(std::size_t index, const std::optional<std::array<float, 4>>& tint) {
    if (index < instances.size()) instances[index].tint = tint;
}

void RendererState::setInstanceMark(std::size_t index, uint8_t mark) {
    if (index < instances.size()) instances[index].mark = mark;
}

void RendererState::setInstanceParams(std::size_t index, const std::array<float, 4>& params) {
    if (index >= instances.size()) return;
    // Grows only as far as needed. With 2 entries, setting index 5 makes 6, and entries 2 to 4
    // read as zeros, just as paramsOf answers for an index past the end.
    if (instanceParams.size() <= index) instanceParams.resize(index + 1, std::array<float, 4>{0, 0, 0, 0});
    instanceParams[index] = params;
}

void RendererState::setInstanceList(std::size_t index, std::vector<int32_t>&& list) {
    if (index >= instances.size()) {
        // The swap frees the list at once; an rvalue reference left unused would leave the
        // caller's vector full.
        std::vector<int32_t>().swap(list);
        return;
    }
    if (instanceLists.size() <= index) instanceLists.resize(index + 1);
    instanceLists[index] = std::move(list);
}

void RendererState::setInstanceBones(std::size_t index, const std::vector<Transform>& bones) {
    if (index >= boneOffsets.size() || bones.empty()) return;
    // The cap keeps 12 * count within int32_t.
    const int32_t count = int32_t(std::min<std::size_t>(bones.size(), INT32_MAX / 12));
    // A range is reused while it has room for the new bones. Otherwise a new one is appended and
    // the old one lies unused until the pool is emptied.
    if (boneOffsets[index] < 0 || boneCounts[index] < count) {
        // Offsets count blocks of 12 floats, one block per bone. With 24 floats in the pool, 3
        // bones get offset 2 and the pool grows to 60.
        boneOffsets[index] = int32_t(floatPool.size() / 12);
        boneCounts[index] = count;
        floatPool.resize(floatPool.size() + 12 * std::size_t(count), 0.0f);
    }
    // Taken only after the resize, which may move the pool's memory.
    float* out = floatPool.data() + std::size_t(boneOffsets[index]) * 12;
    for (int32_t b = 0; b < count; ++b)
        std::copy(bones[std::size_t(b)].m.begin(), bones[std::size_t(b)].m.end(), out + 12 * b);
    instancesChanged = true;
}

void RendererState::setInstanceMorphs(std::size_t index, const std::vector<float>& weights) {
    if (index >= morphOffsets.size() || weights.empty()) return;
    // Rounded up to whole blocks of 12 so that the next offset still divides evenly: 5 weights
    // take 12 floats, 13 take 24. Unlike boneCounts, morphCounts is in floats.
    const int32_t size = int32_t((weights.size() + 11) / 12 * 12);
    if (morphOffsets[index] < 0 || morphCounts[index] < size) {
        morphOffsets[index] = int32_t(floatPool.size() / 12);
        morphCounts[index] = size;
        floatPool.resize(floatPool.size() + std::size_t(size), 0.0f);
    }
    float* out = floatPool.data() + std::size_t(morphOffsets[index]) * 12;
    // Clears the whole range first, so weights from a longer earlier list don't linger behind a
    // shorter one.
    std::fill(out, out + morphCounts[index], 0.0f);
    std::copy(weights.begin(), weights.end(), out);
    instancesChanged = true;
}

void RendererState::appendObjectLightings(const Scene& scene) {
    // Copies only the entries past our own count: with 3 here and 5 in the scene, entries 3 and 4
    // are added. Entries already held are not refreshed, so this relies on the scene appending to
    // its list rather than changing it.
    for (std::size_t i = objectLightings.size(); i < scene.objectLightings.size(); ++i)
        objectLightings.push_back(scene.objectLightings[i]);
}

void RendererState::putInstance(const Scene& scene, std::size_t index) {
    // An index equal to the count appends; a larger one is refused, as it would leave a gap.
    if (index > instances.size() || index >= scene.instances.size()) return;
    appendObjectLightings(scene);
    if (index == instances.size()) {
        instances.push_back(scene.instances[index]);
        // The four pose lists grow together with `instances`; the setters for bones and morphs
        // check only the offset list's size before they index the counts.
        boneOffsets.push_back(-1);
        boneCounts.push_back(0);
        morphOffsets.push_back(-1);
        morphCounts.push_back(0);
    } else {
        // A replaced instance keeps its pose ranges and params; only its list is emptied below.
        instances[index] = scene.instances[index];
    }
    if (index < instanceLists.size()) instanceLists[index].clear();
}

void RendererState::updateInstanceLook(const Scene& scene, std::size_t index) {
    if (index >= instances.size() || index >= scene.instances.size()) return;
    appendObjectLightings(scene);
    const auto& from = scene.instances[index];
    auto& to = instances[index];
    to.lightingIndex = from.lightingIndex;
    to.lightingIndexes = from.lightingIndexes;
    to.partValues = from.partValues;
    to.color = from.color;
    to.shaderFlag = from.shaderFlag;
    // A scene instance without a tint leaves the current one alone, so a tint from setInstanceTint
    // survives. Placement and mark are not touched either.
    if (from.hasTint) to.tint = from.tint;
}

std::array<float, 4> RendererState::paramsOf(std::size_t index) const {
    return index < instanceParams.size() ? instanceParams[index] : std::array<float, 4>{0, 0, 0, 0};
}

int32_t RendererState::morphStartOf(std::size_t index) const {
    if (index >= morphOffsets.size() || morphOffsets[index] < 0) return -1;
    // Turns blocks of 12 floats into groups of four: offset 2 is float 24, which is group 6.
    return morphOffsets[index] * 3;
}

void RendererState::resetPoseLists() {
    std::size_t const n = instances.size();
    boneOffsets.assign(n, -1);
    boneCounts.assign(n, 0);
    morphOffsets.assign(n, -1);
    morphCounts.assign(n, 0);
}

void RendererState::exchangeSceneState(SceneState& state) {
    materials.swap(state.materials);
    instances.swap(state.instances);
    lighting.swap(state.lighting);
    objectLightings.swap(state.objectLightings);
    instanceLists.clear();
    shownInstances.clear();
    // Must follow the swap of `instances`, whose new size it uses. The offsets are dropped along
    // with the pool they point into.
    resetPoseLists();
    floatPool.clear();
    instanceParams.clear();
    groundLight = GroundLight{};
    instancesChanged = true;
}

void RendererState::exchangePictureState(PictureState& saved) {
    materials.swap(saved.scene.materials);
    instances.swap(saved.scene.instances);
    lighting.swap(saved.scene.lighting);
    objectLightings.swap(saved.scene.objectLightings);
    shownInstances.swap(saved.shownInstances);
    instanceLists.swap(saved.instanceLists);
    boneOffsets.swap(saved.boneOffsets);
    boneCounts.swap(saved.boneCounts);
    morphOffsets.swap(saved.morphOffsets);
    morphCounts.swap(saved.morphCounts);
    instanceParams.swap(saved.instanceParams);
    floatPool.swap(saved.floatPool);
    std::swap(groundLight, saved.groundLight);
    // A `saved` that has not been filled with pose data brings empty lists: with 5 instances they
    // become five entries of -1 and 0. On the way back the window's lists match its instances, so
    // its poses are kept.
    if (boneOffsets.size() != instances.size() || boneCounts.size() != instances.size() ||
        morphOffsets.size() != instances.size() || morphCounts.size() != instances.size())
        resetPoseLists();
    instancesChanged = true;
}

} // namespace ts2::render
