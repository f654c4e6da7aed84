#pragma once
// The one interface through which the game draws: a prepared scene, per-frame poses, settings,
// lights and pictures go in; frames, pictures, screenshots and capabilities come out.

#include "scene/image.hpp"
#include "scene/lit_ground.hpp"
#include "scene/object_lighting.hpp"
#include "scene/object_shadow.hpp"
#include "scene/particle_vertex.hpp"
#include "scene/transform.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scene {
struct Scene;
struct Instance;
struct Material;
} // namespace ts2::scene

namespace ts2::platform {
class Window;
}

namespace ts2::render {

struct Camera {
    std::array<float, 3> eye{10, -10, 10};
    std::array<float, 3> target{0, 0, 0};
    float verticalFov = 0.7f;
    float horizontalFov = 0;
    float far = 500;
    float near = 0;
    std::array<float, 3> up{0, 0, 1};
    float orthoLeft = 0;
    float orthoRight = 0;
    float orthoBottom = 0;
    float orthoTop = 0;

    // The window pixel (from the top left) of a world point; (-1, -1) for a point not in front.
    std::array<float, 2> project(int width, int height, const std::array<float, 3>& point) const;
};

enum class RendererKind { SdlGpu = 0, Gl2 = 1 };

std::optional<RendererKind> parseRendererKind(std::string_view name);
bool rendererAvailable(RendererKind kind);

class IRenderer;
// The renderer of that kind on the window, its shaders read from the folder; throws
// "this build doesn't have that renderer" for a kind this build lacks.
std::unique_ptr<IRenderer> makeRenderer(RendererKind kind, platform::Window& window,
                                        const std::filesystem::path& shaderFolder);

// One user-interface sprite: a rectangle of the target (pixels, origin top left) showing part of a
// picture of the picture table.
struct Sprite {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
    int32_t picture = -1;
    std::array<float, 4> color{1, 1, 1, 1};
};

// A run of effect particle vertices drawn with one texture and blend kind, between the blended
// items whose sort key is at most `layer` and the rest.
struct ParticleBatch {
    int32_t texture = -1;
    uint8_t blendKind = 0;
    int32_t layer = 0;
    int32_t first = 0;
    int32_t count = 0;
};

// One camera shot of drawPictures.
struct PictureShot {
    Camera camera;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> shown;
    std::vector<uint8_t> waterShown;
};

struct PicturesResult {
    std::vector<scene::Image> pictures;
    bool ready = false;
};

// A run of vertices of one mesh part that changed.
struct VertexRange {
    std::size_t part = 0;
    uint32_t first = 0;
    uint32_t count = 0;
};

struct PictureEntry {
    int32_t index = 0;
    const scene::Image* picture = nullptr;
};

// A baked lot's imposter pictures handed to makeImposterTextures, shared as the terrain's
// imposterImages are.
using ImposterPictures = std::shared_ptr<const std::vector<scene::Image>>;

// Shadow kinds the game's quality tuning switches on (group "Shadows").
struct ShadowSettings {
    bool simShadows = true;
    bool objectShadows = true;
    bool guob = true;
};

// The build tool's highlight of the floor or wall under the cursor.
struct BuildSelection {
    int32_t kind = 0; // 0 floor instances of one level, 1 one instance
    int32_t level = 0;
    uint64_t instance = 0;
    int32_t texture = -1;
    int32_t mode = 0;
    std::array<float, 4> colour0{0, 0, 0, 0};
    std::array<float, 4> colour1{0, 0, 0, 0};
};

// One posed actor of the frame's ground light.
struct ActorShadow {
    std::vector<uint64_t> instances;
    std::array<float, 3> root{0, 0, 0};
    int32_t level = 0;
    bool flag = false;
    std::array<int32_t, 2> roomValues{0, 0};
    std::array<float, 2> values{1.0f, 0.0f};
};

struct GroundSun {
    std::array<float, 3> direction{0, 0, 1};
    std::array<float, 3> values{1.0f, 1.0f, 1.0f};
    int32_t level = 0;
};

// Per-frame ground light and shadow data of the scene.
struct GroundLight {
    std::vector<ActorShadow> actors;
    GroundSun sun;
    std::shared_ptr<scene::objectshadow::Layout const> objectShadowLayout;
    std::shared_ptr<scene::LitGround const> litGround;
    std::vector<std::array<float, 4>> probes;
};

// What the draw lists may ask about GPU resources, and nothing else of the renderer.
struct PartGpu;
struct MeshGpu;

class ResourceQuery {
public:
    virtual ~ResourceQuery() = default;
    virtual const std::vector<MeshGpu>& meshTable() const = 0;
    virtual bool hasTexture(int index) const = 0;
    virtual bool hasEnvironmentCube(int index) const = 0;
    virtual bool hasNextLightMap(int index) const = 0;
    virtual float lightBlend() const = 0;
    virtual bool hasMesh(unsigned bufferSet) const = 0;
};

class IRenderer {
public:
    struct Capabilities {
        std::array<bool, 8> features{};
        bool usesGroundLight = false;
        int32_t maxTextureSize = 0;
        int32_t maxSamples = 1;
    };

    class PreparedBase {
    public:
        virtual ~PreparedBase() = default;
        virtual void releaseSome(std::size_t count) = 0;
    };
    class AdditionBase {
    public:
        virtual ~AdditionBase() = default;
    };
    class PicturesBase {
    public:
        virtual ~PicturesBase() = default;
    };
    class ImposterTexturesBase {
    public:
        virtual ~ImposterTexturesBase() = default;
    };

    using Scene = scene::Scene;
    using Image = scene::Image;
    using Transform = scene::Transform;

    virtual ~IRenderer() = default;

    // Scene, frame and pictures.
    virtual Capabilities capabilities() const = 0;
    virtual void setScene(std::unique_ptr<PreparedBase> prepared) = 0;
    virtual std::unique_ptr<PreparedBase> prepareScene(const Scene& scene) = 0;
    virtual std::unique_ptr<PreparedBase> swapScene(std::unique_ptr<PreparedBase> prepared) = 0;
    virtual bool sceneUploaded() = 0;
    virtual void setShownInstances(std::vector<uint8_t>&& shown) = 0;
    virtual void setPictures(const std::vector<PictureEntry>& pictures) = 0;
    virtual void setClearColor(float r, float g, float b) = 0;
    virtual void setSprites(std::vector<Sprite>&& sprites, bool worldShown) = 0;
    virtual void setParticles(std::vector<scene::ParticleVertex>&& vertices, std::vector<ParticleBatch>&& batches) = 0;
    virtual void setUiScale(float scale) = 0;
    virtual bool drawFrame(const Camera& camera) = 0;
    virtual bool saveScreenshot(const Camera& camera, unsigned width, unsigned height,
                                const std::filesystem::path& path) = 0;
    virtual std::optional<Image> drawPicture(const Camera& camera, unsigned width, unsigned height,
                                             std::optional<scene::ObjectLighting> lighting = std::nullopt) = 0;
    virtual bool generateMipmaps(const std::unique_ptr<PreparedBase>&, std::size_t) { return true; }
    virtual void releaseCaches() {}
    virtual std::unique_ptr<PicturesBase> drawPictures(const std::unique_ptr<PreparedBase>&,
                                                       const std::vector<PictureShot>&) {
        return nullptr;
    }
    virtual PicturesResult readPictures(PicturesBase&) { return PicturesResult{{}, true}; }
    virtual std::string driverName() const = 0;
    virtual std::string deviceDescription() const = 0;
    virtual void timeFrames(const Camera& camera, unsigned width, unsigned height, int frames) = 0;

    // Per-instance records, scene changes and light.
    virtual void setInstanceBones(std::size_t instance, const std::vector<Transform>& bones) = 0;
    virtual void setInstanceMorphs(std::size_t instance, const std::vector<float>& weights) = 0;
    virtual void setInstanceParams(std::size_t instance, const std::array<float, 4>& params) = 0;
    virtual void setInstancePlacement(std::size_t instance, const Transform& placement) = 0;
    virtual void setInstanceList(std::size_t instance, std::vector<int32_t>&& list) = 0;
    virtual void syncMaterials(const Scene& scene) = 0;
    virtual void syncMeshes(const Scene& scene) = 0;
    virtual void updateMeshes(const Scene& scene, const std::vector<std::size_t>& meshes) = 0;
    virtual void updateMesh(const Scene& scene, std::size_t mesh, const std::vector<VertexRange>&) {
        updateMeshes(scene, std::vector<std::size_t>{mesh});
    }
    virtual std::unique_ptr<AdditionBase> addMeshes(const Scene&, const std::vector<int32_t>&) { return nullptr; }
    virtual void dropAdditionTextures(const std::unique_ptr<AdditionBase>&, const std::vector<std::size_t>&) {}
    virtual void syncSceneFrom(const Scene& scene, std::unique_ptr<AdditionBase> addition) {
        syncMaterials(scene);
        syncMeshes(scene);
        addition.reset();
    }
    virtual void putInstance(const Scene& scene, std::size_t instance) = 0;
    virtual void updateInstanceLook(const Scene& scene, std::size_t instance) = 0;
    virtual void setLotLight(const Scene& scene, const std::vector<int32_t>& textureIndexes, bool keepPrevious) = 0;
    virtual void updateTexture(int32_t texture, const Image& image) = 0;
    virtual void setLightBlend(float t) = 0;
    virtual void setNextLotLight(const std::map<int32_t, Image>& images) = 0;
    virtual void setLightMapImages(const std::vector<Image>& images) = 0;
    virtual void setTerrainLightMap(const Image& image) = 0;
    virtual void setTerrainLightLevel(float) {}
    virtual void setSkyCube(const std::vector<Image>& faces) = 0;
    virtual void setTerrain(const Scene& scene) = 0;
    virtual std::unique_ptr<ImposterTexturesBase> makeImposterTextures(const ImposterPictures&) { return nullptr; }
    virtual void setTerrainFrom(const Scene& scene, std::unique_ptr<ImposterTexturesBase> textures) {
        setTerrain(scene);
        textures.reset();
    }

    // Settings.
    virtual void setLightTint(const std::array<float, 3>& tint) = 0;
    virtual void setImpostersShown(bool shown) = 0;
    virtual void setFade(uint32_t lot, float factor) = 0;
    virtual void setHiddenImposters(std::set<int32_t>&& lots) = 0;
    virtual void setSceneLighting(std::optional<scene::ObjectLighting> lighting) = 0;
    virtual void setClock(float seconds) = 0;
    virtual void setSceneTime(double seconds) = 0;
    virtual void setShadowSettings(const ShadowSettings& settings) = 0;
    virtual void setExtraViewerReflection(bool on) = 0;
    virtual void setSmoothEdges(int) {}
    virtual void setHiddenImposterAreas(const std::vector<std::array<float, 4>>& areas) = 0;
    virtual void setAmbientOcclusion(float) {}
    virtual void setOcclusionHalfSize(bool) {}
    virtual void setTerrainDetail(float detail) = 0;
    virtual void setOceanReflection(bool on) = 0;
    virtual void setSpecularHighlights(bool on) = 0;
    virtual bool setVsync(bool on) = 0;
    virtual double refreshRate() const { return 0; }
    virtual void setKeepFrame(bool) {}
    virtual bool presentKeptFrame() { return false; }
    virtual void setBumpMapping(bool on) = 0;
    virtual void setFloorAndWallNormalMapping(bool on) = 0;
    virtual void setSoftSkinLight(bool on) = 0;
    virtual void setGroundLight(GroundLight&& light) = 0;
    virtual void setHighlight(uint32_t id, float strength) = 0;
    virtual void setBuildSelection(const std::optional<BuildSelection>& selection) = 0;
    virtual void setInstanceTint(std::size_t instance, const std::optional<std::array<float, 4>>& tint) = 0;
    virtual void setInstanceMark(std::size_t instance, uint8_t mark) = 0;
};

} // namespace ts2::render
