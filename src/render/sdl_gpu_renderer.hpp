#pragma once
// The renderer of this system: SDL3 GPU over Vulkan, with SPIR-V shaders read from the shader
// folder beside the program.

#include "render/draw_lists.hpp"
#include "render/renderer_pipelines.hpp"
#include "render/renderer_state.hpp"
#include "render/scene_gpu.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct SDL_Window;
struct SDL_GPUDevice;
struct SDL_GPUTexture;
struct SDL_GPUBuffer;
struct SDL_GPUSampler;
struct SDL_GPUTransferBuffer;
struct SDL_GPUCommandBuffer;
struct SDL_GPURenderPass;
struct SDL_GPUFence;
struct SDL_GPUGraphicsPipeline;

namespace ts2::render {

class UploadStaging;

struct RenderTarget {
    SDL_GPUTexture* texture = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

struct RenderTargetPair {
    SDL_GPUTexture* colour = nullptr;
    RenderTarget depth;
    int32_t width = 0;
    int32_t height = 0;
};

struct FrameContext {
    View view;
    SDL_GPUCommandBuffer* commandBuffer = nullptr;
    SDL_GPURenderPass* pass = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    bool drawWorld = false;
    bool seaTargetsReady = false;
    bool depthClip = false;
    bool depthless = false; // the main pass has no depth target (sprites only)
};

enum class ReflectionKind : int { Pool = 0, Pond = 1, Sea = 2, Mirror = 3 };

// A mirror part seen from the front: its world plane (n, d with n·p + d = 0) and the
// rectangle (x0, x1, y0, y1) its reflection covers in device coordinates.
struct MirrorCandidate {
    std::array<float, 4> plane{};
    std::array<float, 4> rect{-1, 1, -1, 1};
};
struct MirrorGroup {
    std::array<float, 4> plane{};
    std::array<float, 4> rect{};
    int32_t slot = -1;
};

// The view-projection of the scene mirrored through a plane moved by `clipOffset`, whose near
// plane is the mirror; and a matrix zoomed so the rectangle fills the clip square.
std::array<float, 16> reflectedViewProjection(const std::array<float, 16>& viewProjection,
                                              const std::array<float, 4>& plane, float clipOffset);
std::array<float, 16> zoomToRect(const std::array<float, 16>& m, const std::array<float, 4>& rect);
std::optional<MirrorCandidate> mirrorCandidate(const View& view, const DrawItem& item, uint32_t width, uint32_t height);
std::vector<MirrorGroup> groupMirrors(const std::vector<MirrorCandidate>& candidates, int slots,
                                      std::vector<int>& groupOfCandidate);

// The caustics atlas cell of a clock: (x, y, width, height) in the atlas, then the brightness
// three times and 1.
std::array<float, 8> causticsFrameRect(float clock, float brightness);
// The light's clip projection A, the pool-shadow picture projection B and the world-to-water
// transform V of a water body lit from `lightDirection`.
void causticsMatrices(const scene::Transform& placement, const std::array<float, 6>& box,
                      const std::array<float, 3>& lightDirection, std::array<float, 16>& a, std::array<float, 16>& b,
                      std::array<float, 16>& v);
// The parts that shade a pool from its light: objects, floors and walls, and caustics-lit parts.
void poolShadowCasters(const RendererState& state, const ResourceQuery& resources,
                       const std::array<float, 16>& lightClip, std::vector<DrawItem>& out);

// The object shadow tables of a layout: one 20-float row per caster, and per ground cell up to
// eight caster indexes (-1 for none) over a grid of at most 256 x 256 cells.
struct ObjectShadowTables {
    std::vector<float> casterRows;
    std::vector<float> cells; // 8 per cell, row by row
    std::array<float, 4> grid{};
    bool tooMany = false;
};
ObjectShadowTables objectShadowTables(const scene::objectshadow::Layout& layout);

// The inverse of a row-major view-projection; the identity when it has none.
std::array<float, 16> inverseViewProjection(const std::array<float, 16>& viewProjection);

// The caster groups of the Sim shadow atlas: group i holds the drawable skinned parts of actor i
// (at most 16 actors; a group may stay empty).
void simShadowGroups(const RendererState& state, const ResourceQuery& resources,
                     std::vector<std::vector<DrawItem>>& groups);
// The 1824-byte blur block: two box kernels, then one flag per caster.
std::array<float, 456> simShadowBlurBlock(const GroundLight& light);

class SdlGpuRenderer : public RendererState, public ResourceQuery {
public:
    // A scene uploaded by prepareScene, or the scene that a swap handed back.
    class GpuPrepared : public PreparedBase {
    public:
        SceneState state;
        SDL_GPUDevice* device = nullptr;
        std::unique_ptr<SceneGpu> gpu;
        std::vector<SDL_GPUTexture*> pendingMipmaps;
        uint64_t generation = 0;
        ~GpuPrepared() override;
        void releaseSome(std::size_t count) override;
        void releaseAll();
    };

    // Pictures of drawPictures whose download is under way.
    struct PictureDownload {
        uint32_t edge = 0;
        SDL_GPUTransferBuffer* buffer = nullptr;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    class GpuPictures : public PicturesBase {
    public:
        std::shared_ptr<TransferPool> pool;
        SDL_GPUFence* fence = nullptr;
        bool bgra = false;
        std::vector<PictureDownload> downloads;
        ~GpuPictures() override;
    };

    // `debugMode` asks SDL for the GPU validation layers (used by the drawing tests).
    SdlGpuRenderer(SDL_Window* window, const std::filesystem::path& shaderFolder, bool debugMode = false);
    ~SdlGpuRenderer() override;
    SdlGpuRenderer(const SdlGpuRenderer&) = delete;
    SdlGpuRenderer& operator=(const SdlGpuRenderer&) = delete;

    Capabilities capabilities() const override;
    std::string driverName() const override;
    std::string deviceDescription() const override;
    const DeviceFeatures& deviceFeatures() const { return features_; }
    double refreshRate() const override;
    bool setVsync(bool on) override;
    void setSmoothEdges(int samples) override;
    void setAmbientOcclusion(float strength) override;
    void setOcclusionHalfSize(bool half) override;
    bool occlusionReady() const { return occlusionPipelines_[kOcclusion] != nullptr; }
    int sampleCount() const { return sampleCount_; }
    // Pipelines made so far (each is made when a draw first needs it), not counting occlusion's.
    std::size_t pipelinesMade() const { return pipelineMaker_ ? pipelineMaker_->madeCount() : 0; }
    // Upload staging chunks kept idle for the next upload.
    std::size_t stagingChunksKept() const;

    std::unique_ptr<PreparedBase> prepareScene(const Scene& scene) override;
    std::unique_ptr<PreparedBase> swapScene(std::unique_ptr<PreparedBase> prepared) override;
    void setScene(std::unique_ptr<PreparedBase> prepared) override;
    bool sceneUploaded() override;
    bool generateMipmaps(const std::unique_ptr<PreparedBase>& prepared, std::size_t most) override;
    void releaseCaches() override;

    void setPictures(const std::vector<PictureEntry>& pictures) override;
    bool drawFrame(const Camera& camera) override;
    bool saveScreenshot(const Camera& camera, unsigned width, unsigned height,
                        const std::filesystem::path& path) override;
    std::optional<Image> drawPicture(const Camera& camera, unsigned width, unsigned height,
                                     std::optional<scene::ObjectLighting> lighting = std::nullopt) override;
    std::unique_ptr<PicturesBase> drawPictures(const std::unique_ptr<PreparedBase>& prepared,
                                               const std::vector<PictureShot>& shots) override;
    PicturesResult readPictures(PicturesBase& pictures) override;
    void timeFrames(const Camera& camera, unsigned width, unsigned height, int frames) override;
    void setKeepFrame(bool on) override;
    bool presentKeptFrame() override;

    void syncMaterials(const Scene& scene) override;
    void syncMeshes(const Scene& scene) override;
    void updateMeshes(const Scene& scene, const std::vector<std::size_t>& meshes) override;
    void updateMesh(const Scene& scene, std::size_t mesh, const std::vector<VertexRange>& ranges) override;
    void setLotLight(const Scene& scene, const std::vector<int32_t>& textureIndexes, bool keepPrevious) override;
    void updateTexture(int32_t texture, const Image& image) override;
    void setLightBlend(float t) override;
    void setNextLotLight(const std::map<int32_t, Image>& images) override;
    void setLightMapImages(const std::vector<Image>& images) override;
    void setTerrainLightMap(const Image& image) override;
    void setTerrainLightLevel(float level) override;
    void setSkyCube(const std::vector<Image>& faces) override;
    void setTerrain(const Scene& scene) override;
    std::unique_ptr<ImposterTexturesBase> makeImposterTextures(const ImposterPictures& pictures) override;
    void setTerrainFrom(const Scene& scene, std::unique_ptr<ImposterTexturesBase> textures) override;

    std::unique_ptr<AdditionBase> addMeshes(const Scene& scene, const std::vector<int32_t>& textureMap) override;
    void dropAdditionTextures(const std::unique_ptr<AdditionBase>& addition,
                              const std::vector<std::size_t>& indexes) override;
    void syncSceneFrom(const Scene& scene, std::unique_ptr<AdditionBase> addition) override;

    // Meshes, textures and cubes of a scene built on a background job, waiting to be joined.
    class GpuAddition : public AdditionBase {
    public:
        SDL_GPUDevice* device = nullptr;
        std::size_t materialCount = 0;
        std::vector<SDL_GPUTexture*> textures;
        std::vector<uint8_t> oneColour; // per texture, as SceneGpu::oneColour
        std::vector<SDL_GPUTexture*> environmentCubeTextures;
        std::vector<MeshGpu> meshes;
        BufferSet buffers;
        std::vector<SDL_GPUTexture*> pendingMipmaps;
        ~GpuAddition() override;
    };

    class GpuImposterTextures : public ImposterTexturesBase {
    public:
        SDL_GPUDevice* device = nullptr;
        std::vector<SDL_GPUTexture*> textures;
        ~GpuImposterTextures() override;
    };

    // ResourceQuery.
    const std::vector<MeshGpu>& meshTable() const override { return currentScene_->meshes; }
    bool hasTexture(int index) const override;
    bool hasEnvironmentCube(int index) const override;
    bool hasNextLightMap(int index) const override;
    float lightBlend() const override { return currentScene_->lightBlend; }
    bool hasMesh(unsigned bufferSet) const override;

    // Records one frame into `target` (a texture of the swapchain format); false when no depth
    // target could be had.
    bool recordFrame(SDL_GPUCommandBuffer* commandBuffer, SDL_GPUTexture* target, uint32_t width, uint32_t height,
                     const Camera& camera);
    bool drawOffscreen(const Camera& camera, unsigned width, unsigned height, Image& out);

    // Test and tool access.
    SDL_GPUDevice* device() const { return device_; }
    int swapchainFormat() const { return swapchainFormat_; }
    const DrawLists& drawLists() const { return lists_; }
    std::size_t pictureCount() const { return pictures_.size(); }
    std::size_t bufferSetCount() const { return currentScene_->bufferSets.size(); }
    SDL_GPUTexture* pictureTexture(std::size_t index) const {
        return index < pictures_.size() ? pictures_[index].texture : nullptr;
    }

private:
    struct Copy;
    struct Uploader;
    struct PictureTexture {
        SDL_GPUTexture* texture = nullptr;
        uint32_t width = 0;
        uint32_t height = 0;
        bool opaque = false; // every pixel's alpha is 255
    };

    void destroy();
    void makeFixedObjects();
    void makeFixedTextures();
    void clearFixedPictures();
    int maxSampleCount() const;
    SDL_GPUTexture* uploadImage(Uploader& up, const Image& image, bool mipmaps);
    void submitPresenting(SDL_GPUCommandBuffer* cmd);
    SDL_GPUTexture* uploadCube(Uploader& up, const std::vector<Image>& faces);
    SDL_GPUBuffer* createBuffer(Uploader& up, uint32_t usage, const void* bytes, std::size_t length);
    SDL_GPUTexture* uploadLayers(Uploader& up, int format, uint32_t width, uint32_t height, uint32_t layers,
                                 uint32_t levels, uint32_t bytesPerPixel,
                                 const std::function<const uint8_t*(uint32_t)>& layer);
    SDL_GPUTexture* uploadMippedCube(Uploader& up, const std::vector<Image>& faces);
    void uploadTerrain(Uploader& up, const scene::PaintedTerrain& terrain, SceneGpu& gpu);
    void drawTerrain(FrameContext& ctx);
    SDL_GPUTexture* uploadImposterImage(Uploader& up, const Image& image);
    void uploadImposters(Uploader& up, const scene::PaintedTerrain& terrain, SceneGpu& gpu);
    void releaseImposterGeometry(SceneGpu& gpu, bool textures);
    void drawImposters(FrameContext& ctx);
    uint64_t drawSimShadows(const FrameContext& ctx);
    void applyOcclusion();
    void updateObjectShadows(const FrameContext& ctx);
    bool buildObjectShadowData(const scene::objectshadow::Layout& layout);
    void drawObjectShadowPictures(const FrameContext& ctx, const scene::objectshadow::Layout& layout);
    void uploadBounceData(const FrameContext& ctx);
    void uploadBounceProbes(const FrameContext& ctx);
    bool drawBounce(const FrameContext& ctx);
    bool uploadStorage(SDL_GPUCommandBuffer* cmd, SDL_GPUBuffer*& buffer, const void* bytes, std::size_t length);
    bool ensureOcclusionTargets(uint32_t width, uint32_t height);
    void drawOcclusion(const FrameContext& ctx, const std::vector<DrawItem>& items,
                       const std::vector<DrawRecord>& records, const std::vector<uint32_t>* runs = nullptr);
    void releaseOcclusion();
    bool ensureTargetPair(RenderTargetPair& pair, uint32_t width, uint32_t height);
    void drawReflection(const FrameContext& ctx, const std::array<float, 4>& plane, float clipOffset,
                        RenderTargetPair& target, ReflectionKind kind, const std::array<float, 4>& rect, bool clear);
    void drawMirrors(const FrameContext& ctx, const std::vector<DrawItem>& opaque,
                     const std::vector<DrawItem>& unsorted);
    bool drawMirrorSurface(FrameContext& ctx, const DrawItem& item);
    void findWaterItems(const FrameContext& ctx);
    void drawWaterReflections(const FrameContext& ctx);
    bool drawCaustics(const FrameContext& ctx, const DrawItem& water, FrameLightBlock& block, bool redraw);
    void drawShotCaustics(const FrameContext& ctx);
    // Pond water, water surfaces and pool water; 1 drawn, 0 fall through to the general path, -1 skip.
    int drawWaterSurface(FrameContext& ctx, const DrawItem& item);
    void drawSeaPlane(FrameContext& ctx);
    void uploadScene(const Scene& scene, SceneGpu& gpu, std::vector<SDL_GPUTexture*>& pending);
    bool ensureTarget(RenderTarget& target, uint32_t width, uint32_t height, int format, uint32_t usage, int samples);
    bool uploadFrameData(SDL_GPUCommandBuffer* cmd);
    bool growUpload(SDL_GPUBuffer*& buffer, uint32_t& capacityBytes, SDL_GPUTransferBuffer*& transfer,
                    uint32_t& transferBytes, uint32_t usage, uint32_t needed);
    SDL_GPUTexture* textureFor(const TextureRef& ref) const;
    void drawItems(FrameContext& ctx, const std::vector<DrawItem>& items, int blended,
                   const std::vector<DrawRecord>* records, bool overPrepass,
                   const std::vector<uint32_t>* runs = nullptr);
    bool uploadInstanceRows(SDL_GPUCommandBuffer* cmd);
    void drawBlendedWithParticles(FrameContext& ctx, const std::vector<DrawItem>& items);
    void drawParticleBatch(FrameContext& ctx, const ParticleBatch& batch);
    void drawSky(FrameContext& ctx);
    void drawSprites(FrameContext& ctx);
    const PipelineSet& family(bool multisampled) const;

    SDL_Window* window_ = nullptr;
    SDL_GPUDevice* device_ = nullptr;
    bool claimed_ = false;
    std::string card_;          // from SDL's "Vulkan Device" line while the device was made
    DeviceFeatures features_;   // what the card can do of the optional pipeline and sampler features
    std::string driverVersion_; // from its "Vulkan Driver" line
    std::filesystem::path shaderFolder_;
    int swapchainFormat_ = 0;
    int sampleCount_ = 1;
    PipelineSet pipelines_;
    PipelineSet msaaPipelines_;
    PipelineSet picturePipelines_;
    PipelineSet clippedScenePipelines_;
    // The window set's scene pipelines with the plain scene shader, for draws that need none of
    // the parts it leaves out (plainSceneRecord).
    PipelineSet plainScenePipelines_;
    SDL_GPUSampler* linearRepeat_ = nullptr;
    SDL_GPUSampler* linearClamp_ = nullptr;
    SDL_GPUSampler* linearClampNoMips_ = nullptr;
    SDL_GPUSampler* linearClampMips_ = nullptr;
    SDL_GPUSampler* nearestRepeat_ = nullptr;
    SDL_GPUSampler* shadowLinear_ = nullptr;
    SDL_GPUSampler* shadowNearest_ = nullptr;
    SDL_GPUBuffer* placeholderBuffer_ = nullptr;
    SDL_GPUTexture* placeholderOcclusion_ = nullptr;
    SDL_GPUTexture* causticsPicture_ = nullptr;
    SDL_GPUTexture* poolShadowMap_ = nullptr;
    SDL_GPUTexture* poolShadowDepth_ = nullptr;
    std::array<SDL_GPUTexture*, 2> simShadowPictures_{};
    std::array<SDL_GPUTexture*, 5> objectShadowTextures_{};
    FixedPipelineSet fixedPipelines_; // by FixedPipeline
    // Makes the pipelines of the sets above on first use; released after them.
    std::unique_ptr<PipelineMaker> pipelineMaker_;
    std::unique_ptr<SceneGpu> currentScene_;
    std::shared_ptr<TransferPool> transferPool_;
    std::shared_ptr<UploadStaging> staging_; // upload chunks kept between uploads
    std::vector<PictureTexture> pictures_;   // by picture index; null where nothing is stored
    SDL_GPUFence* uploadFence_ = nullptr;

    RenderTarget windowDepth_, offscreenDepth_, msaaColour_, msaaDepth_, keptFrame_;
    RenderTarget* overrideDepth_ = nullptr;
    std::map<uint32_t, RenderTargetPair> pictureTargets_;
    bool keepFrame_ = false;
    bool keptFrameValid_ = false;
    bool pictureFamily_ = false;
    const std::vector<uint8_t>* shotShownList_ = nullptr;

    SDL_GPUBuffer* floatPoolBuffer_ = nullptr;
    uint32_t floatPoolBytes_ = 0;
    SDL_GPUTransferBuffer* floatPoolTransfer_ = nullptr;
    uint32_t floatPoolTransferBytes_ = 0;
    SDL_GPUBuffer* particleBuffer_ = nullptr;
    uint32_t particleBytes_ = 0;
    SDL_GPUTransferBuffer* particleTransfer_ = nullptr;
    uint32_t particleTransferBytes_ = 0;
    SDL_GPUBuffer* spriteBuffer_ = nullptr;
    uint32_t spriteBytes_ = 0;
    SDL_GPUTransferBuffer* spriteTransfer_ = nullptr;
    uint32_t spriteTransferBytes_ = 0;

    DrawLists lists_;
    DrawLists reflectionLists_;
    std::array<RenderTargetPair, 3> mirrorReflections_{};
    RenderTargetPair seaReflection_, poolReflection_, pondReflection_;
    bool poolReflectionDrawn_ = false;
    bool waterReflection_ = false;
    bool waterUsesSeaReflection_ = false;
    const DrawItem* poolItem_ = nullptr;
    const DrawItem* waterItem_ = nullptr;
    uint64_t causticsKey_ = 0;
    uint64_t drawnCausticsKey_ = 0;
    std::vector<DrawItem> poolCasters_;
    std::shared_ptr<scene::objectshadow::Layout const> shadowLayout_;
    std::array<float, 4> shadowGrid_{};           // light block 1296: origin x, y, width, height in cells
    std::array<float, 12> shadowMaskPlacement_{}; // 3040
    std::array<float, 4> shadowMaskSizes_{};      // 3088
    std::array<float, 28> bounceParams_{};        // 3136: lit ground and bounce volume parameters
    std::shared_ptr<scene::LitGround const> bounceGround_;
    std::shared_ptr<scene::LitGround::Grid const> bounceVolume_;
    SDL_GPUBuffer* bounceGridBuffer_ = nullptr;
    SDL_GPUBuffer* bounceVolumeBuffer_ = nullptr;
    SDL_GPUBuffer* bounceProbeBuffer_ = nullptr;
    SDL_GPUTransferBuffer* probeStaging_ = nullptr;
    std::vector<std::array<float, 4>> probeCopy_;
    uint32_t probeCount_ = 0;
    struct MirrorDraw {
        const PartGpu* part = nullptr;
        const scene::Instance* instance = nullptr;
        int32_t slot = 0;
    };
    std::vector<MirrorDraw> mirrorDraws_;
    std::vector<MirrorCandidate> mirrorCandidates_;
    std::vector<DrawItem> mirrorItems_;
    std::vector<int> mirrorGroupOf_;
    std::vector<std::vector<DrawItem>> simShadowGroups_;
    float occlusionStrength_ = 0;
    bool occlusionHalfSize_ = false;
    bool occlusionNeeded_ = false;
    uint32_t occlusionWidth_ = 0, occlusionHeight_ = 0;
    bool occlusionHalfSizeInUse_ = false;
    std::array<SDL_GPUGraphicsPipeline*, kOcclusionPipelines> occlusionPipelines_{};
    // Depth, normals, final, raw, blurred half, half depth, bounce, bounce up.
    std::array<SDL_GPUTexture*, 8> occlusionTargets_{};
    std::vector<DrawRecord> opaqueRecords_;
    SDL_GPUTexture* currentOcclusion_ = nullptr;
    FrameLightBlock lightBlock_;
    DrawRecord record_;
};

} // namespace ts2::render
