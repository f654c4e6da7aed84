#pragma once
// The renderer's shader files, vertex formats and pipeline tables. The tables are plain
// data so that they can be checked without a GPU; the SDL side turns them into pipelines.

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

struct SDL_GPUDevice;
struct SDL_GPUShader;
struct SDL_GPUGraphicsPipeline;

namespace ts2::render {

enum class ShaderStage : uint8_t { Vertex, Fragment };

// One compiled shader file: "<name>.spv" in the shader folder, entry point "main".
struct ShaderInfo {
    const char* name;
    ShaderStage stage;
    uint32_t samplers;
    uint32_t uniformBuffers;
    uint32_t storageBuffers;
};

// The 39 shaders the renderer loads, with the resources each is declared with.
std::span<const ShaderInfo> shaderTable();
const ShaderInfo* findShader(std::string_view name);

// Vertex layouts a pipeline reads. The scene prefixes read 68-byte scene vertices but only
// their first attributes.
enum class VertexKind : uint8_t {
    None,
    SceneStatic,
    SceneSkinned,
    SceneFirstFour,
    SceneFirstTwo,
    ScenePosition,
    Particle,
    Road,
    Sprite,
    Terrain,
    Water,
    Imposter,
};

enum class VertexFormat : uint8_t { Float, Float2, Float3, Float4, UByte4, UByte4Norm, UInt };

struct VertexAttribute {
    uint32_t location;
    uint32_t slot;
    VertexFormat format;
    uint32_t offset;
};

struct VertexLayout {
    std::array<uint32_t, 2> strides{}; // per vertex buffer slot; 0 = slot unused
    uint32_t bufferCount = 0;
    std::array<bool, 2> perInstance{}; // per slot: advanced once per instance rather than per vertex
    std::array<VertexAttribute, 11> attributes{};
    uint32_t attributeCount = 0;
};

VertexLayout vertexLayout(VertexKind kind);

inline constexpr uint32_t kSceneVertexBytes = 68;
inline constexpr uint32_t kSkinVertexBytes = 32;
// The model rows (three of four floats) of one instance of an instanced scene draw.
inline constexpr uint32_t kInstanceRowBytes = 48;
inline constexpr uint32_t kParticleVertexBytes = 24;
inline constexpr uint32_t kSpriteVertexBytes = 32;

enum class BlendFactor : uint8_t { One, Zero, SrcAlpha, OneMinusSrcAlpha, DstColor };

struct BlendState {
    bool enabled = false;
    BlendFactor srcColor = BlendFactor::One;
    BlendFactor dstColor = BlendFactor::Zero;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;
    bool colorWrites = true;

    bool operator==(const BlendState&) const = default;
};

enum class CullMode : uint8_t { None, Back };
enum class DepthCompare : uint8_t { GreaterOrEqual, Less };
enum class ColorTarget : uint8_t { Swapchain, Rgba8, R32Float, R10G10B10A2, R8, Rgba16Float };

// Everything that makes one graphics pipeline.
struct PipelineDesc {
    const char* vertexShader = nullptr;
    const char* fragmentShader = nullptr;
    VertexKind vertex = VertexKind::None;
    BlendState blend;
    bool hasDepthTarget = true;
    bool depthTest = false;
    bool depthWrite = false;
    DepthCompare compare = DepthCompare::GreaterOrEqual;
    CullMode cull = CullMode::None;
    bool lineFill = false;
    float biasConstant = 0.0f;
    float biasSlope = 0.0f;
    bool depthClip = true;
    ColorTarget target = ColorTarget::Swapchain;
    const char* context = "pipeline";
};

// Optional Vulkan features the renderer's pipelines and samplers lean on. SDL's GPU device does
// not report them, so they are asked of the Vulkan driver directly; a feature that can't be
// confirmed is taken as present, as SDL itself made the device without complaint.
struct DeviceFeatures {
    bool depthClamp = true; // pipelines with depth clipping off clamp depth instead
    bool lineFill = true;   // wireframe pipelines
    bool anisotropy = true; // anisotropic samplers
};

// A pipeline description the device can make: without line fill it fills, without depth clamp
// it clips depth.
PipelineDesc withFeatures(PipelineDesc desc, const DeviceFeatures& features);

// The three sets of 67 pipelines, and the family of scene pipelines with depth clipping on.
enum class SetKind : uint8_t { Window, Multisample, Picture, Clipped };

inline constexpr int kPipelineCount = 67;
inline constexpr int kScenePipelines = 44;
inline constexpr int kParticlePipelines = 44;
inline constexpr int kSpritePipeline = 52;
inline constexpr int kTerrainPipeline = 53;
inline constexpr int kRoadPipeline = 54;
inline constexpr int kSkyPipeline = 55;
inline constexpr int kWaterPipeline = 56;
inline constexpr int kPondPipeline = 57;
inline constexpr int kPoolPipeline = 58;
inline constexpr int kMirrorPipeline = 59;
inline constexpr int kSeaPipeline = 60;
inline constexpr int kImposterPipelines = 61;

constexpr int scenePipelineIndex(bool skinned, bool twoSided, int mode) {
    return 22 * (skinned ? 1 : 0) + 11 * (twoSided ? 1 : 0) + mode;
}

// The pipeline at an index of a set, or nothing where the set holds null. The clipped family
// has only the 44 scene entries, the picture set only those and the pool.
std::optional<PipelineDesc> pipelineDesc(SetKind set, int index);

// Pipelines outside the sets, made once with one sample.
enum class FixedPipeline : uint8_t {
    Caustics,
    PoolShadowStatic,
    PoolShadowSkinned,
    ShadowCaster,
    ShadowBlur,
    ObjectShadowCaster,
    ObjectBlur,
    SpriteWithoutDepth, // the sprite pipeline for a main pass without its depth target
    // Both again without blending, for runs of sprites that come out wholly opaque.
    OpaqueSprite,
    OpaqueSpriteWithoutDepth,
};
PipelineDesc fixedPipelineDesc(FixedPipeline which);

// The ambient occlusion pipelines: 0-3 the depth variants for alpha-tested surfaces and 4-7 the
// solid ones (static culled, static two-sided, skinned culled, skinned two-sided), then the
// occlusion, blur, upsample, half depth, bounce and bounce-up passes.
inline constexpr int kOcclusionPipelines = 14;
enum OcclusionPass : int { kOcclusion = 8, kOcclusionBlur, kOcclusionUpsample, kHalfDepth, kBounce, kBounceUp };
PipelineDesc occlusionPipelineDesc(int index);

// SDL sample count for a requested count: 8 or more gives 8, 4 to 7 gives 4, 2 or 3 gives 2.
int sampleCountFor(int samples);

class PipelineMaker;

// A device's set of 67 pipelines; null entries where the set has none. A set given a maker makes
// each entry the first time it is asked for (on a software driver every pipeline costs tens of
// milliseconds and megabytes, and a run draws with few of them); entries made stay until the set
// is released. Asking is safe from several threads.
struct PipelineSet {
    mutable std::array<std::atomic<SDL_GPUGraphicsPipeline*>, kPipelineCount> entries{};
    mutable std::array<std::atomic<bool>, kPipelineCount> asked{}; // looked up, made or not
    const PipelineMaker* maker = nullptr;                          // none: the entries are all there is
    SetKind kind = SetKind::Window;
    bool plain = false; // the plain twins of the scene entries (plainScenePipelineDesc)
    int samples = 1;

    SDL_GPUGraphicsPipeline* operator[](int i) const {
        if (i < 0 || i >= kPipelineCount) return nullptr;
        SDL_GPUGraphicsPipeline* p = entries[size_t(i)].load(std::memory_order_acquire);
        if (p || !maker) return p;
        if (asked[size_t(i)].load(std::memory_order_acquire)) return entries[size_t(i)].load(std::memory_order_acquire);
        return makeEntry(i);
    }
    // The description of entry i, none where the set has no pipeline there.
    std::optional<PipelineDesc> entryDesc(int i) const;

private:
    SDL_GPUGraphicsPipeline* makeEntry(int i) const;
};

// The fixed pipelines, made on first use like a set's.
struct FixedPipelineSet {
    static constexpr std::size_t kCount = 10;
    mutable std::array<std::atomic<SDL_GPUGraphicsPipeline*>, kCount> entries{};
    mutable std::array<std::atomic<bool>, kCount> asked{};
    const PipelineMaker* maker = nullptr;

    SDL_GPUGraphicsPipeline* operator[](std::size_t i) const {
        if (i >= kCount) return nullptr;
        SDL_GPUGraphicsPipeline* p = entries[i].load(std::memory_order_acquire);
        if (p || !maker) return p;
        if (asked[i].load(std::memory_order_acquire)) return entries[i].load(std::memory_order_acquire);
        return makeEntry(i);
    }

private:
    SDL_GPUGraphicsPipeline* makeEntry(std::size_t i) const;
};

// The renderer's shaders and the pipelines made from them. Every shader file is read and handed to
// the device when the maker is made, so a missing or refused shader stops the renderer from
// opening, as it did when every pipeline was made then; a pipeline the driver refuses later is
// logged once and left null. Safe to use from several threads.
class PipelineMaker {
public:
    // Throws "can't read <path>" or gpuError(name) for the first shader of the table that fails.
    PipelineMaker(SDL_GPUDevice* device, const std::filesystem::path& folder, int colorFormat,
                  const DeviceFeatures& features);
    ~PipelineMaker();
    PipelineMaker(const PipelineMaker&) = delete;
    PipelineMaker& operator=(const PipelineMaker&) = delete;

    // A pipeline of the description (features applied); throws gpuError(desc.context).
    SDL_GPUGraphicsPipeline* make(const PipelineDesc& desc, int samples) const;
    // How many pipelines this maker has made.
    std::size_t madeCount() const { return made_.load(); }

    // Entry i of a set or of the fixed pipelines, made now unless there already; null where the
    // set has none or the driver refused it.
    SDL_GPUGraphicsPipeline* fill(const PipelineSet& set, int i) const;
    SDL_GPUGraphicsPipeline* fill(const FixedPipelineSet& set, std::size_t i) const;

private:
    SDL_GPUDevice* device_;
    int colorFormat_;
    DeviceFeatures features_;
    std::vector<SDL_GPUShader*> shaders_; // by shader table index
    mutable std::mutex mutex_;            // one pipeline is made at a time, each once
    mutable std::atomic<std::size_t> made_{0};
};

// A runtime_error whose text is the context, ": " and SDL's error text.
std::runtime_error gpuError(const char* context);

// Reads "<folder>/<name>.spv" and makes the shader with the table's counts and entry "main".
// Throws "can't read <path>" when the file can't be read, gpuError(name) when SDL refuses it.
SDL_GPUShader* loadShader(SDL_GPUDevice* device, const std::filesystem::path& folder, const ShaderInfo& info);

// The window set's scene pipeline `index` again with the plain scene fragment shader
// ("scene_plain.frag"), for the opaque, blended and over-pre-pass modes (0, 1 and 5), which draw
// most of a frame's pixels; none for the other indexes.
std::optional<PipelineDesc> plainScenePipelineDesc(int index);

// Releases the entries made and forgets the maker.
void releasePipelineSet(SDL_GPUDevice* device, PipelineSet& set);
void releasePipelineSet(SDL_GPUDevice* device, FixedPipelineSet& set);
// All occlusion pipelines, loading each shader once; throws "can't read <path>" or gpuError.
void buildOcclusionPipelines(SDL_GPUDevice* device, const std::filesystem::path& folder,
                             std::array<SDL_GPUGraphicsPipeline*, kOcclusionPipelines>& out,
                             const DeviceFeatures& features = {});

} // namespace ts2::render
