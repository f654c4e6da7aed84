/*
 * Holds the renderer's settings and scene data as plain fields, which the setters fill and the
 * drawing reads. Simple setters store their value inline; those that maintain instances or pose
 * data are defined in the source file. Bone and morph lists are kept at one entry per instance,
 * while instanceLists and instanceParams may be shorter and grow on demand. Nothing here takes a
 * lock, so callers must keep setting and reading apart.
 */
#pragma once
// Everything the game sets between frames, stored for the next frame: settings, the scene
// lighting, sprites, particles, fades, shown instances and the renderer's own copy of the
// scene's instances with their per-frame pose data. Nothing here talks to the GPU.

#include "render/renderer.hpp"
#include "scene/scene.hpp"

namespace ts2::render {

// The fields are public, so code that writes them directly bypasses the bounds checks and the
// upkeep of the parallel lists that the setters do.
class RendererState : public IRenderer {
public:
    // Scene state that moves between the renderer and a prepared scene.
    struct SceneState {
        std::vector<scene::Material> materials;
        std::vector<scene::Instance> instances;
        std::optional<scene::ObjectLighting> lighting;
        std::vector<scene::ObjectLighting> objectLightings;
    };

    std::vector<scene::Material> materials;
    std::vector<scene::Instance> instances;
    // May be shorter than `instances`; setInstanceList extends it with empty lists up to the index
    // it sets, and putInstance empties the entry of the instance it puts.
    std::vector<std::vector<int32_t>> instanceLists;
    // Empty when no scene lighting is set.
    std::optional<scene::ObjectLighting> lighting;
    std::array<float, 3> lightTint{1, 1, 1};
    std::vector<std::array<float, 4>> hiddenImposterAreas;
    bool impostersShown = true;
    // By lot; setFade keeps only factors below 1, so a lot that is absent has no fade.
    std::map<uint32_t, float> fades;
    std::set<int32_t> hiddenImposters;
    // Grows at the end when an instance is put or its look updated, so existing indexes stay valid
    // until an exchange swaps the list.
    std::vector<scene::ObjectLighting> objectLightings;
    // Replaced whole by setShownInstances and not resized by putInstance, so its length can differ
    // from that of `instances`.
    std::vector<uint8_t> shownInstances;
    // Start of the instance's bones in floatPool, in blocks of 12 floats; -1 when it has none.
    std::vector<int32_t> boneOffsets;
    // Bones the reserved range has room for, which can be more than the last call set.
    std::vector<int32_t> boneCounts;
    // Start of the morph weights in floatPool, also in blocks of 12 floats; -1 when there are
    // none.
    std::vector<int32_t> morphOffsets;
    // Floats reserved for the weights, a multiple of 12.
    std::vector<int32_t> morphCounts;
    // May be shorter than `instances`; read it through paramsOf, which gives zeros past the end.
    std::vector<std::array<float, 4>> instanceParams;
    // Bones and morph weights of all instances together. Its size must stay a multiple of 12,
    // since new offsets are its size divided by 12.
    std::vector<float> floatPool;
    // Raised when bones or morphs are set and by both exchanges; this class never lowers it.
    bool instancesChanged = false;
    std::vector<Sprite> sprites;
    float uiScale = 1.0f;
    float terrainDetail = 0.0f;
    std::vector<scene::ParticleVertex> particleVertices;
    std::vector<ParticleBatch> particleBatches;
    // Set together with the sprites by setSprites.
    bool worldShown = true;
    bool drawingOffscreen = false;
    bool drawingSinglePicture = false;
    std::array<float, 3> clearColor{0.17f, 0.18f, 0.19f};
    float clock = 0;
    double sceneTime = 0;
    bool bumpMapping = true;
    bool floorAndWallNormalMapping = true;
    bool softSkinLight = false;
    uint32_t highlightId = 0;
    float highlightStrength = 0;
    std::optional<BuildSelection> buildSelection;
    // Already filtered by the shadow settings in force when it was set.
    GroundLight groundLight;
    ShadowSettings shadowSettings;
    bool extraViewerReflection = true;
    bool oceanReflection = true;
    bool specularHighlights = true;
    bool causticsDrawn = false;

    void setClearColor(float r, float g, float b) override { clearColor = {r, g, b}; }
    void setUiScale(float scale) override { uiScale = scale; }
    void setClock(float seconds) override { clock = seconds; }
    void setSceneTime(double seconds) override { sceneTime = seconds; }
    void setLightTint(const std::array<float, 3>& tint) override { lightTint = tint; }
    void setImpostersShown(bool shown) override { impostersShown = shown; }
    void setTerrainDetail(float detail) override { terrainDetail = detail; }
    void setOceanReflection(bool on) override { oceanReflection = on; }
    void setSpecularHighlights(bool on) override { specularHighlights = on; }
    void setBumpMapping(bool on) override { bumpMapping = on; }
    void setFloorAndWallNormalMapping(bool on) override { floorAndWallNormalMapping = on; }
    void setSoftSkinLight(bool on) override { softSkinLight = on; }
    void setExtraViewerReflection(bool on) override { extraViewerReflection = on; }
    // Stores the settings only; the ground light already held keeps its contents, so set this
    // before setGroundLight.
    void setShadowSettings(const ShadowSettings& settings) override { shadowSettings = settings; }
    void setHighlight(uint32_t id, float strength) override {
        highlightId = id;
        highlightStrength = strength;
    }
    void setBuildSelection(const std::optional<BuildSelection>& selection) override { buildSelection = selection; }

    void setShownInstances(std::vector<uint8_t>&& shown) override;
    void setParticles(std::vector<scene::ParticleVertex>&& vertices, std::vector<ParticleBatch>&& batches) override;
    void setSprites(std::vector<Sprite>&& list, bool shown) override;
    void setHiddenImposters(std::set<int32_t>&& lots) override;
    void setHiddenImposterAreas(const std::vector<std::array<float, 4>>& areas) override {
        hiddenImposterAreas = areas;
    }
    void setSceneLighting(std::optional<scene::ObjectLighting> value) override;
    void setFade(uint32_t lot, float factor) override;
    void setGroundLight(GroundLight&& light) override;

    void setInstancePlacement(std::size_t index, const Transform& placement) override;
    void setInstanceTint(std::size_t index, const std::optional<std::array<float, 4>>& tint) override;
    void setInstanceMark(std::size_t index, uint8_t mark) override;
    void setInstanceParams(std::size_t index, const std::array<float, 4>& params) override;
    void setInstanceList(std::size_t index, std::vector<int32_t>&& list) override;
    void setInstanceBones(std::size_t index, const std::vector<Transform>& bones) override;
    void setInstanceMorphs(std::size_t index, const std::vector<float>& weights) override;
    void putInstance(const Scene& scene, std::size_t index) override;
    void updateInstanceLook(const Scene& scene, std::size_t index) override;

    // Read access for the drawing.
    std::array<float, 4> paramsOf(std::size_t index) const;
    // Start of the instance's morph weights in the pool, in groups of four floats, or -1 when it
    // has none or the index is out of range.
    int32_t morphStartOf(std::size_t index) const;

    // Makes a prepared scene's state current (its old state goes back into `state`) and resets
    // every per-instance list to the new instance count.
    void exchangeSceneState(SceneState& state);

    // The state swapped out while pictures of a prepared scene are drawn.
    struct PictureState {
        SceneState scene;
        std::vector<uint8_t> shownInstances;
        std::vector<std::vector<int32_t>> instanceLists;
        // These offsets point into the floatPool below, so they and the pool must be exchanged
        // together.
        std::vector<int32_t> boneOffsets, boneCounts, morphOffsets, morphCounts;
        std::vector<std::array<float, 4>> instanceParams;
        std::vector<float> floatPool;
        // Kept here because the window's ground light has to come back after the pictures, whereas
        // exchangeSceneState simply resets it.
        GroundLight groundLight;
    };
    // Exchanges the drawn state with `saved`; calling it twice restores the window's state.
    void exchangePictureState(PictureState& saved);

private:
    // Must run before an instance is copied from the scene, so that lightings the scene has gained
    // are present here too.
    void appendObjectLightings(const Scene& scene);
    // Gives every current instance an offset of -1 and a count of 0. The pool itself is left as it
    // is, so call this after `instances` has its final size.
    void resetPoseLists();
};

} // namespace ts2::render
