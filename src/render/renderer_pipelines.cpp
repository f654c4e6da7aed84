/*
 * Turns pipeline numbers into plain PipelineDesc values and those into SDL GPU graphics pipelines.
 * The description functions need no device: they decode an index into shaders, vertex layout,
 * blending, depth and culling. For the window, picture, clipped and fixed tables, makeEntry goes
 * to PipelineMaker::fill, which under one lock looks up the description, lets withFeatures adapt
 * it to the device and has makePipeline create the object. The occlusion pipelines take a shorter
 * path: buildOcclusionPipelines creates them in one pass with its own ShaderCache. A table needs
 * its maker pointer set before makeEntry is called, and releasePipelineSet clears that pointer
 * again.
 */
#include "render/renderer_pipelines.hpp"

#include "diagnostics/log.hpp"

#include <SDL3/SDL_gpu.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace ts2::render {

namespace {

using S = ShaderStage;

// Each name is also the file name without ".spv", and the counts are handed to SDL when the shader
// is created. PipelineMaker loads every row at construction and keeps the results at the same
// positions, so a row whose file can't be read makes that constructor throw. The array size has to
// be raised when a row is added.
constexpr std::array<ShaderInfo, 40> kShaders{{
    {"scene.vert", S::Vertex, 0, 1, 0},          {"scene_depth.vert", S::Vertex, 0, 1, 0},
    {"skinned.vert", S::Vertex, 0, 1, 2},        {"scene.frag", S::Fragment, 16, 2, 2},
    {"scene_plain.frag", S::Fragment, 16, 2, 2}, {"sky.vert", S::Vertex, 0, 0, 0},
    {"sky.frag", S::Fragment, 1, 1, 0},          {"particle.vert", S::Vertex, 0, 1, 0},
    {"particle.frag", S::Fragment, 1, 1, 0},     {"ui.vert", S::Vertex, 0, 1, 0},
    {"ui.frag", S::Fragment, 1, 1, 0},           {"terrain.vert", S::Vertex, 0, 1, 0},
    {"terrain.frag", S::Fragment, 5, 1, 0},      {"road.vert", S::Vertex, 0, 1, 0},
    {"road.frag", S::Fragment, 2, 1, 0},         {"imposter.vert", S::Vertex, 0, 1, 0},
    {"imposter.frag", S::Fragment, 1, 1, 0},     {"water.vert", S::Vertex, 0, 1, 0},
    {"water.frag", S::Fragment, 2, 1, 0},        {"pond.vert", S::Vertex, 0, 1, 0},
    {"pond.frag", S::Fragment, 3, 1, 0},         {"pool.vert", S::Vertex, 0, 1, 0},
    {"pool.frag", S::Fragment, 2, 0, 0},         {"mirror.vert", S::Vertex, 0, 1, 0},
    {"mirror.frag", S::Fragment, 1, 0, 0},       {"sea.vert", S::Vertex, 0, 1, 0},
    {"sea.frag", S::Fragment, 2, 0, 0},          {"caustics.frag", S::Fragment, 1, 1, 0},
    {"pool_shadow.frag", S::Fragment, 0, 0, 0},  {"shadow_caster.frag", S::Fragment, 0, 0, 0},
    {"shadow_blur.frag", S::Fragment, 1, 1, 0},  {"object_blur.frag", S::Fragment, 1, 1, 0},
    {"ao_depth.frag", S::Fragment, 3, 1, 0},     {"ao_solid.frag", S::Fragment, 0, 0, 0},
    {"ao.frag", S::Fragment, 2, 1, 0},           {"ao_blur.frag", S::Fragment, 2, 0, 0},
    {"ao_upsample.frag", S::Fragment, 3, 0, 0},  {"ao_halfdepth.frag", S::Fragment, 1, 0, 0},
    {"bounce.frag", S::Fragment, 2, 1, 3},       {"bounce_up.frag", S::Fragment, 4, 0, 0},
}};

using F = BlendFactor;

constexpr BlendState kOpaque{};
// The factors come in the order source colour, destination colour, source alpha, destination
// alpha. Blending is switched on and colour writes stay enabled.
constexpr BlendState blend(F sc, F dc, F sa, F da) { return BlendState{true, sc, dc, sa, da, true}; }
// Alpha uses One for the source so that coverage builds up instead of being squared: source alpha
// 0.25 over destination alpha 0.5 gives 0.25 + 0.5 * 0.75 = 0.625.
constexpr BlendState kAlphaBlend = blend(F::SrcAlpha, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha);

// Colour and alpha blending of the eleven scene modes in the window sets.
BlendState sceneModeBlend(int mode, bool picture) {
    // In the blended modes the two variants share their colour factors and differ in alpha alone.
    // A picture applies the colour factors to alpha as well, so mode 1 with source alpha 0.5 over
    // an empty pixel leaves 0.25 there and 0.5 in the window.
    switch (mode) {
    case 1:
    case 4:
    case 9: return picture ? blend(F::SrcAlpha, F::OneMinusSrcAlpha, F::SrcAlpha, F::OneMinusSrcAlpha) : kAlphaBlend;
    case 2:
        // Zero and One for alpha leave the window's destination alpha as it was while the colour
        // is added. Modes 3 and 6 do the same outside a picture.
        return picture ? blend(F::SrcAlpha, F::One, F::SrcAlpha, F::One) : blend(F::SrcAlpha, F::One, F::Zero, F::One);
    case 3: return picture ? blend(F::One, F::One, F::One, F::One) : blend(F::One, F::One, F::Zero, F::One);
    case 6:
        // The source is added in full and its alpha scales what is already there: alpha 1 keeps
        // the background, alpha 0 replaces it.
        return picture ? blend(F::One, F::SrcAlpha, F::One, F::SrcAlpha) : blend(F::One, F::SrcAlpha, F::Zero, F::One);
    // No colour is written in this mode. As scenePipeline turns depth writes on for mode 7, such a
    // draw only fills the depth buffer.
    case 7: {
        BlendState b;
        b.colorWrites = false;
        return b;
    }
    // Modes 0, 5, 8 and 10 end up here.
    default: return kOpaque;
    }
}

// The index packs three choices: 22 for skinned, 11 for two-sided, and a mode from 0 to 10. Index
// 37 is skinned, 37 % 22 = 15 makes it two-sided, and 37 % 11 = 4 selects alpha blending with
// depth writes.
PipelineDesc scenePipeline(SetKind set, int index) {
    const bool skinned = index >= 22;
    const bool twoSided = (index % 22) >= 11;
    const int mode = index % 11;
    PipelineDesc d;
    d.vertexShader = skinned ? "skinned.vert" : "scene.vert";
    d.fragmentShader = "scene.frag";
    d.vertex = skinned ? VertexKind::SceneSkinned : VertexKind::SceneStatic;
    d.blend = sceneModeBlend(mode, set == SetKind::Picture);
    d.depthTest = true;
    // The depth test is on for all modes, but only these four write depth. This is the whole
    // difference between modes 1 and 4, which blend and cull alike.
    d.depthWrite = mode == 0 || mode == 4 || mode == 7 || mode == 9;
    // The line modes 8 and 10 drop culling whatever the index says, so their one-sided and
    // two-sided entries describe the same pipeline.
    d.cull = (twoSided || mode == 8 || mode == 10) ? CullMode::None : CullMode::Back;
    d.lineFill = mode == 8 || mode == 10;
    // A positive bias raises the depth value that is tested and written, a negative one lowers it.
    // Under a GreaterOrEqual test, mode 8 therefore wins against a surface at equal depth and mode
    // 10 loses. Mode 9 has no slope part, so its offset doesn't grow on steep faces.
    if (mode == 8) {
        d.biasConstant = 2.0f;
        d.biasSlope = 1.0f;
    } else if (mode == 9) {
        d.biasConstant = 2.0f;
    } else if (mode == 10) {
        d.biasConstant = -2.0f;
        d.biasSlope = -1.0f;
    }
    // Outside the Clipped set geometry beyond the depth range is clamped instead of cut away.
    // withFeatures turns clipping back on where the device can't clamp.
    d.depthClip = set == SetKind::Clipped;
    d.context = "pipeline";
    return d;
}

// Kinds 0 to 3 blend by alpha, 4 to 6 add, and higher ones multiply. The depth rules then cut
// across those groups: kind 5, for example, adds colour, tests with Less and writes no depth.
PipelineDesc particlePipeline(int kind) {
    PipelineDesc d;
    d.vertexShader = "particle.vert";
    d.fragmentShader = "particle.frag";
    d.vertex = VertexKind::Particle;
    d.context = "particle pipeline";
    d.cull = CullMode::None;
    d.depthClip = true;
    if (kind <= 3) d.blend = kAlphaBlend;
    else if (kind <= 6) d.blend = blend(F::SrcAlpha, F::One, F::Zero, F::One);
    else d.blend = blend(F::DstColor, F::Zero, F::Zero, F::One);
    // Kinds 2 and 6 are drawn regardless of what the depth buffer holds.
    d.depthTest = kind != 2 && kind != 6;
    // Less turns the usual test round: kinds 1 and 5 appear only where their depth value is below
    // the stored one, which is where the other depth-tested kinds are rejected.
    d.compare = (kind == 1 || kind == 5) ? DepthCompare::Less : DepthCompare::GreaterOrEqual;
    d.depthWrite = kind == 3;
    return d;
}

// The variant must be 0 to 5 because it indexes kSource directly. Variant 3 keeps the default
// blend state, so the array entry at that position is a filler that is never read.
PipelineDesc imposterPipeline(int variant) {
    PipelineDesc d;
    d.vertexShader = "imposter.vert";
    d.fragmentShader = "imposter.frag";
    d.vertex = VertexKind::Imposter;
    d.context = "imposter pipeline";
    d.depthTest = true;
    static constexpr std::array<F, 6> kSource{F::DstColor, F::One, F::One, F::One, F::SrcAlpha, F::SrcAlpha};
    if (variant != 3) {
        F const s = kSource[size_t(variant)];
        d.blend = blend(s, F::OneMinusSrcAlpha, s, F::OneMinusSrcAlpha);
    }
    d.depthWrite = variant == 2 || variant == 3;
    d.cull = (variant == 3 || variant == 5) ? CullMode::None : CullMode::Back;
    return d;
}

// Each case assigns a whole PipelineDesc first, which resets the fields it doesn't list to their
// defaults. Settings such as depthTest must therefore come after that assignment or they would be
// lost.
PipelineDesc otherPipeline(SetKind set, int index) {
    PipelineDesc d;
    switch (index) {
    case kSpritePipeline:
        d = {"ui.vert", "ui.frag", VertexKind::Sprite, kAlphaBlend};
        d.context = "sprite pipeline";
        break;
    case kTerrainPipeline:
        d = {"terrain.vert", "terrain.frag", VertexKind::Terrain, kOpaque};
        d.depthTest = d.depthWrite = true;
        d.context = "terrain pipeline";
        break;
    case kRoadPipeline:
        d = {"road.vert", "road.frag", VertexKind::Road, kAlphaBlend};
        d.depthTest = d.depthWrite = true;
        d.context = "road pipeline";
        break;
    case kSkyPipeline:
        d = {"sky.vert", "sky.frag", VertexKind::None, kOpaque};
        d.context = "sky pipeline";
        break;
    case kWaterPipeline:
        d = {"water.vert", "water.frag", VertexKind::Water, kAlphaBlend};
        d.depthTest = true;
        d.context = "water pipeline";
        break;
    case kPondPipeline:
        // The source colour is added unscaled and alpha only fades the background, which suits a
        // shader that outputs colour already multiplied by alpha.
        d = {"pond.vert", "pond.frag", VertexKind::SceneFirstFour,
             blend(F::One, F::OneMinusSrcAlpha, F::One, F::OneMinusSrcAlpha)};
        d.depthTest = d.depthWrite = true;
        d.context = "pond pipeline";
        break;
    // This is the one case here that looks at the set, and pipelineDesc lets it through for
    // pictures too. Source alpha is scaled by itself in a picture, as in sceneModeBlend.
    case kPoolPipeline:
        d = {"pool.vert", "pool.frag", VertexKind::SceneFirstTwo,
             blend(F::SrcAlpha, F::OneMinusSrcAlpha, set == SetKind::Picture ? F::SrcAlpha : F::One,
                   F::OneMinusSrcAlpha)};
        d.depthTest = true;
        d.cull = CullMode::Back;
        d.context = "pool pipeline";
        break;
    case kMirrorPipeline:
        d = {"mirror.vert", "mirror.frag", VertexKind::ScenePosition, kOpaque};
        d.depthTest = d.depthWrite = true;
        d.cull = CullMode::Back;
        d.context = "mirror pipeline";
        break;
    case kSeaPipeline:
        d = {"sea.vert", "sea.frag", VertexKind::SceneFirstFour, kAlphaBlend};
        d.depthTest = true;
        d.cull = CullMode::Back;
        d.context = "sea pipeline";
        break;
    // Every index without a case of its own is taken as an imposter, so the caller has to check
    // the range first, as pipelineDesc does.
    default: return imposterPipeline(index - kImposterPipelines);
    }
    return d;
}

} // namespace

std::span<const ShaderInfo> shaderTable() { return kShaders; }

// Searches the table from the front and returns null for an unknown name. The result points into
// the constant table, so it stays valid for the whole run and must not be freed.
const ShaderInfo* findShader(std::string_view name) {
    for (const auto& s : kShaders)
        if (name == s.name) return &s;
    return nullptr;
}

// The locations have to match the inputs of the vertex shader paired with this kind, and the
// offsets have to match the bytes of the vertex buffers. VertexKind::None yields no buffers and no
// attributes, for shaders that are drawn without vertex input.
VertexLayout vertexLayout(VertexKind kind) {
    using VF = VertexFormat;
    VertexLayout l;
    auto add = [&](uint32_t loc, uint32_t slot, VF f, uint32_t off) {
        l.attributes[l.attributeCount++] = VertexAttribute{loc, slot, f, off};
    };
    // Takes the first count attributes but keeps the full scene vertex stride. Shaders that need
    // only a position can thus read the same buffer as those that need all seven.
    auto sceneAttributes = [&](int count) {
        l.strides[0] = kSceneVertexBytes;
        l.bufferCount = 1;
        // Each offset is the previous one plus that attribute's size: 12 + 12 = 24, 24 + 8 = 32,
        // 32 + 4 = 36, up to a last field that ends at byte 68. Locations 4 and 5 are skipped
        // because the skinned layout puts its second buffer's first two attributes there.
        static constexpr std::array<VertexAttribute, 7> kScene{{{0, 0, VF::Float3, 0},
                                                                {1, 0, VF::Float3, 12},
                                                                {2, 0, VF::Float2, 24},
                                                                {3, 0, VF::Float, 32},
                                                                {6, 0, VF::Float2, 36},
                                                                {7, 0, VF::Float3, 44},
                                                                {8, 0, VF::Float3, 56}}};
        for (int i = 0; i < count; ++i) l.attributes[l.attributeCount++] = kScene[size_t(i)];
    };
    switch (kind) {
    case VertexKind::None: break;
    case VertexKind::SceneStatic:
        sceneAttributes(7);
        // The model rows of each instance of an instanced draw.
        l.strides[1] = kInstanceRowBytes;
        l.bufferCount = 2;
        // The second buffer advances once per instance instead of once per vertex, so all vertices
        // of an instance read the same three rows.
        l.perInstance[1] = true;
        add(9, 1, VF::Float4, 0);
        add(10, 1, VF::Float4, 16);
        add(11, 1, VF::Float4, 32);
        break;
    case VertexKind::SceneSkinned:
        sceneAttributes(7);
        // The second buffer runs in step with the scene vertices. Locations 9 and 10 have other
        // formats here than in the static layout, so a vertex shader written for one layout can't
        // be paired with the other.
        l.strides[1] = kSkinVertexBytes;
        l.bufferCount = 2;
        add(4, 1, VF::UByte4, 0);
        add(5, 1, VF::Float4, 4);
        add(9, 1, VF::UInt, 20);
        add(10, 1, VF::Float2, 24);
        break;
    case VertexKind::SceneFirstFour: sceneAttributes(4); break;
    case VertexKind::SceneFirstTwo: sceneAttributes(2); break;
    case VertexKind::ScenePosition: sceneAttributes(1); break;
    case VertexKind::Particle:
        l.strides[0] = kParticleVertexBytes;
        l.bufferCount = 1;
        add(0, 0, VF::Float3, 0);
        add(1, 0, VF::Float2, 12);
        // The four bytes reach the shader as values from 0 to 1, so 255 is read as 1.0.
        add(2, 0, VF::UByte4Norm, 20);
        break;
    case VertexKind::Road:
        l.strides[0] = 24;
        l.bufferCount = 1;
        add(0, 0, VF::Float3, 0);
        add(1, 0, VF::Float2, 12);
        add(2, 0, VF::Float, 20);
        break;
    case VertexKind::Sprite:
        l.strides[0] = kSpriteVertexBytes;
        l.bufferCount = 1;
        add(0, 0, VF::Float2, 0);
        add(1, 0, VF::Float2, 8);
        add(2, 0, VF::Float4, 16);
        break;
    case VertexKind::Terrain:
        l.strides[0] = 32;
        l.bufferCount = 1;
        add(0, 0, VF::Float3, 0);
        add(1, 0, VF::Float3, 12);
        add(2, 0, VF::Float2, 24);
        break;
    case VertexKind::Water:
        l.strides[0] = 20;
        l.bufferCount = 1;
        add(0, 0, VF::Float3, 0);
        add(1, 0, VF::Float2, 12);
        break;
    case VertexKind::Imposter:
        l.strides[0] = 28;
        l.bufferCount = 1;
        add(0, 0, VF::Float3, 0);
        add(1, 0, VF::Float2, 12);
        add(2, 0, VF::Float2, 20);
        break;
    }
    return l;
}

// Returns nothing for a number that has no pipeline in the given set, which fillEntry records as
// an entry that stays empty. The comparisons rely on the index ranges being laid out as scene
// modes, then particles, then the sprite and the rest.
std::optional<PipelineDesc> pipelineDesc(SetKind set, int index) {
    if (index < 0 || index >= kPipelineCount) return std::nullopt;
    if (index < kScenePipelines) {
        // Mode 5 exists in the window set alone, so indices 5, 16, 27 and 38 are empty in the
        // others.
        if (index % 11 == 5 && set != SetKind::Window) return std::nullopt;
        return scenePipeline(set, index);
    }
    // The clipped set ends with the scene modes, and a picture adds only the pool to them.
    if (set == SetKind::Clipped) return std::nullopt;
    if (set == SetKind::Picture && index != kPoolPipeline) return std::nullopt;
    if (index < kSpritePipeline) return particlePipeline(index - kParticlePipelines);
    return otherPipeline(set, index);
}

// Starts from a colour target without depth, which the offscreen passes share. The cases change
// only what differs, apart from the sprite variants, which replace the whole description.
PipelineDesc fixedPipelineDesc(FixedPipeline which) {
    PipelineDesc d;
    d.hasDepthTarget = false;
    d.target = ColorTarget::Rgba8;
    switch (which) {
    case FixedPipeline::Caustics:
        d.vertexShader = "sky.vert";
        d.fragmentShader = "caustics.frag";
        d.context = "caustics pipeline";
        break;
    case FixedPipeline::PoolShadowStatic:
    case FixedPipeline::PoolShadowSkinned: {
        const bool skinned = which == FixedPipeline::PoolShadowSkinned;
        d.vertexShader = skinned ? "skinned.vert" : "scene.vert";
        d.fragmentShader = "pool_shadow.frag";
        d.vertex = skinned ? VertexKind::SceneSkinned : VertexKind::SceneStatic;
        d.hasDepthTarget = true;
        // With Less, the fragment with the lowest depth value wins, so the float target keeps that
        // fragment's output whatever order the triangles are drawn in.
        d.depthTest = d.depthWrite = true;
        d.compare = DepthCompare::Less;
        d.depthClip = true;
        d.target = ColorTarget::R32Float;
        d.context = "caustics pipeline";
        break;
    }
    case FixedPipeline::ShadowCaster:
        d.vertexShader = "skinned.vert";
        d.fragmentShader = "shadow_caster.frag";
        d.vertex = VertexKind::SceneSkinned;
        d.context = "shadow pipeline";
        break;
    case FixedPipeline::ShadowBlur:
        d.vertexShader = "sky.vert";
        d.fragmentShader = "shadow_blur.frag";
        d.context = "shadow pipeline";
        break;
    case FixedPipeline::ObjectShadowCaster:
        d.vertexShader = "scene.vert";
        d.fragmentShader = "shadow_caster.frag";
        d.vertex = VertexKind::SceneStatic;
        d.context = "object shadow pipeline";
        break;
    case FixedPipeline::ObjectBlur:
        d.vertexShader = "sky.vert";
        d.fragmentShader = "object_blur.frag";
        d.context = "object shadow pipeline";
        break;
    case FixedPipeline::SpriteWithoutDepth:
    case FixedPipeline::OpaqueSprite:
    case FixedPipeline::OpaqueSpriteWithoutDepth:
        // This assignment also discards the Rgba8 target and the missing depth target set at the
        // top, so hasDepthTarget has to be decided again below. A pipeline must agree with its
        // render pass about having a depth target, hence separate variants for the same sprite
        // shaders.
        d = otherPipeline(SetKind::Window, kSpritePipeline);
        d.hasDepthTarget = which == FixedPipeline::OpaqueSprite;
        if (which != FixedPipeline::SpriteWithoutDepth) d.blend = kOpaque;
        break;
    }
    return d;
}

// Below 8 the index is made of three bits: 1 for two-sided, 2 for skinned, 4 for the solid
// fragment shader. Index 6 is 4 + 2, so it is solid, skinned and culls back faces. The remaining
// indices are passes without a depth target that share sky.vert.
PipelineDesc occlusionPipelineDesc(int index) {
    PipelineDesc d;
    d.context = "ambient occlusion pipeline";
    if (index < 8) {
        const bool skinned = (index % 4) >= 2;
        const bool twoSided = index % 2 == 1;
        d.vertexShader = skinned ? "skinned.vert" : "scene_depth.vert";
        d.fragmentShader = index < 4 ? "ao_depth.frag" : "ao_solid.frag";
        d.vertex = skinned ? VertexKind::SceneSkinned : VertexKind::SceneStatic;
        d.depthTest = d.depthWrite = true;
        d.cull = twoSided ? CullMode::None : CullMode::Back;
        d.target = ColorTarget::R10G10B10A2;
        return d;
    }
    d.hasDepthTarget = false;
    d.vertexShader = "sky.vert";
    switch (index) {
    case kOcclusion:
        d.fragmentShader = "ao.frag";
        d.target = ColorTarget::R8;
        break;
    case kOcclusionBlur:
        d.fragmentShader = "ao_blur.frag";
        d.target = ColorTarget::R8;
        break;
    case kOcclusionUpsample:
        d.fragmentShader = "ao_upsample.frag";
        d.target = ColorTarget::R8;
        break;
    case kHalfDepth:
        d.fragmentShader = "ao_halfdepth.frag";
        d.target = ColorTarget::R32Float;
        break;
    case kBounce:
        d.fragmentShader = "bounce.frag";
        d.target = ColorTarget::Rgba16Float;
        break;
    // Any other index lands here without a range check, so callers must stay below
    // kOcclusionPipelines.
    default:
        d.fragmentShader = "bounce_up.frag";
        d.target = ColorTarget::Rgba16Float;
        break;
    }
    return d;
}

// Rounds down to a count SDL has a constant for: 6 becomes 4, and 1, 0 or a negative number
// becomes 1.
int sampleCountFor(int samples) {
    if (samples >= 8) return 8;
    if (samples >= 4) return 4;
    if (samples >= 2) return 2;
    return 1;
}

// Reads SDL's current error text, so it must be called straight after the failure, before another
// SDL call can replace the message. The context must not be null.
std::runtime_error gpuError(const char* context) {
    return std::runtime_error(std::string(context) + ": " + SDL_GetError());
}

namespace {
// Copies the UTF-8 bytes unchanged into a std::string, avoiding the conversion to the local code
// page that path.string() can do on Windows.
std::string pathText(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}
} // namespace

// Returns a shader that the caller owns and must release on the same device. Every failure throws,
// so the result is never null.
SDL_GPUShader* loadShader(SDL_GPUDevice* device, const std::filesystem::path& folder, const ShaderInfo& info) {
    std::filesystem::path const path = folder / (std::string(info.name) + ".spv");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("can't read " + pathText(path));
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error("can't read " + pathText(path));
    // A SPIR-V module is whole 32-bit words starting with its magic number; anything else
    // is refused here rather than handed to the driver.
    if (bytes.size() < 20 || bytes.size() % 4 != 0 || bytes[0] != 0x03 || bytes[1] != 0x02 || bytes[2] != 0x23 ||
        bytes[3] != 0x07) {
        // Setting the SDL error first lets gpuError report this case like a driver failure, for
        // instance as "scene.vert: not a SPIR-V shader".
        SDL_SetError("not a SPIR-V shader");
        throw gpuError(info.name);
    }
    SDL_GPUShaderCreateInfo ci{};
    ci.code_size = bytes.size();
    ci.code = bytes.data();
    ci.entrypoint = "main";
    ci.format = SDL_GPU_SHADERFORMAT_SPIRV;
    ci.stage = info.stage == ShaderStage::Vertex ? SDL_GPU_SHADERSTAGE_VERTEX : SDL_GPU_SHADERSTAGE_FRAGMENT;
    // SDL binds resources by these counts, so a table row has to be changed together with the
    // shader's own declarations.
    ci.num_samplers = info.samplers;
    ci.num_storage_textures = 0;
    ci.num_storage_buffers = info.storageBuffers;
    ci.num_uniform_buffers = info.uniformBuffers;
    SDL_GPUShader* shader = SDL_CreateGPUShader(device, &ci);
    if (!shader) throw gpuError(info.name);
    return shader;
}

namespace {

SDL_GPUBlendFactor sdlFactor(BlendFactor f) {
    switch (f) {
    case BlendFactor::One: return SDL_GPU_BLENDFACTOR_ONE;
    case BlendFactor::Zero: return SDL_GPU_BLENDFACTOR_ZERO;
    case BlendFactor::SrcAlpha: return SDL_GPU_BLENDFACTOR_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return SDL_GPU_BLENDFACTOR_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DstColor: return SDL_GPU_BLENDFACTOR_DST_COLOR;
    }
    // Reached only by a value outside the enumeration. Without a default case, compilers can warn
    // when a new factor is not handled above.
    return SDL_GPU_BLENDFACTOR_ONE;
}

SDL_GPUVertexElementFormat sdlFormat(VertexFormat f) {
    switch (f) {
    case VertexFormat::Float: return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT;
    case VertexFormat::Float2: return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT2;
    case VertexFormat::Float3: return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT3;
    case VertexFormat::Float4: return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT4;
    case VertexFormat::UByte4: return SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4;
    case VertexFormat::UByte4Norm: return SDL_GPU_VERTEXELEMENTFORMAT_UBYTE4_NORM;
    case VertexFormat::UInt: return SDL_GPU_VERTEXELEMENTFORMAT_UINT;
    }
    return SDL_GPU_VERTEXELEMENTFORMAT_FLOAT;
}

// Going through sampleCountFor first means any integer gives a valid constant. Whether the device
// supports that count is not checked here.
SDL_GPUSampleCount sdlSamples(int samples) {
    switch (sampleCountFor(samples)) {
    case 8: return SDL_GPU_SAMPLECOUNT_8;
    case 4: return SDL_GPU_SAMPLECOUNT_4;
    case 2: return SDL_GPU_SAMPLECOUNT_2;
    default: return SDL_GPU_SAMPLECOUNT_1;
    }
}

// Shaders loaded for one group of pipelines and released together once they exist.
class ShaderCache {
public:
    ShaderCache(SDL_GPUDevice* device, const std::filesystem::path& folder) : device_(device), folder_(folder) {}
    // A copy would hold the same shader pointers and release them a second time.
    ShaderCache(const ShaderCache&) = delete;
    ShaderCache& operator=(const ShaderCache&) = delete;
    ~ShaderCache() { clear(); }

    // Loads a shader on first use and hands out the same pointer afterwards, so pipelines with a
    // common vertex shader read its file once. The cache keeps ownership, and the pointer is valid
    // until clear or the destructor. An unknown name or a failed load throws and leaves no entry
    // behind.
    SDL_GPUShader* get(const char* name) {
        auto it = shaders_.find(name);
        if (it != shaders_.end()) return it->second;
        const ShaderInfo* info = findShader(name);
        if (!info) {
            SDL_SetError("unknown shader");
            throw gpuError(name);
        }
        SDL_GPUShader* s = loadShader(device_, folder_, *info);
        shaders_.emplace(name, s);
        return s;
    }

    void clear() {
        for (auto& [name, s] : shaders_) SDL_ReleaseGPUShader(device_, s);
        shaders_.clear();
    }

private:
    SDL_GPUDevice* device_;
    std::filesystem::path folder_;
    std::map<std::string, SDL_GPUShader*> shaders_;
};

// The caller owns the returned pipeline, and a refusal by the driver throws with the description's
// context. colorFormat and samples matter only when the target is Swapchain; other targets have a
// fixed format and one sample.
SDL_GPUGraphicsPipeline* makePipeline(SDL_GPUDevice* device, SDL_GPUShader* vertexShader, SDL_GPUShader* fragmentShader,
                                      const PipelineDesc& d, SDL_GPUTextureFormat colorFormat, int samples) {
    SDL_GPUGraphicsPipelineCreateInfo ci{};
    ci.vertex_shader = vertexShader;
    ci.fragment_shader = fragmentShader;

    const VertexLayout layout = vertexLayout(d.vertex);
    // The create info stores pointers into these arrays, so they must live until the create call
    // below. The skinned layout fills all eleven attributes, 7 + 4, so a larger layout needs a
    // larger array.
    std::array<SDL_GPUVertexBufferDescription, 2> buffers{};
    std::array<SDL_GPUVertexAttribute, 11> attributes{};
    for (uint32_t i = 0; i < layout.bufferCount; ++i) {
        buffers[i].slot = i;
        buffers[i].pitch = layout.strides[i];
        buffers[i].input_rate =
            layout.perInstance[i] ? SDL_GPU_VERTEXINPUTRATE_INSTANCE : SDL_GPU_VERTEXINPUTRATE_VERTEX;
    }
    for (uint32_t i = 0; i < layout.attributeCount; ++i) {
        const auto& a = layout.attributes[i];
        attributes[i] = SDL_GPUVertexAttribute{a.location, a.slot, sdlFormat(a.format), a.offset};
    }
    ci.vertex_input_state.vertex_buffer_descriptions = buffers.data();
    ci.vertex_input_state.num_vertex_buffers = layout.bufferCount;
    ci.vertex_input_state.vertex_attributes = attributes.data();
    ci.vertex_input_state.num_vertex_attributes = layout.attributeCount;
    ci.primitive_type = SDL_GPU_PRIMITIVETYPE_TRIANGLELIST;

    ci.rasterizer_state.fill_mode = d.lineFill ? SDL_GPU_FILLMODE_LINE : SDL_GPU_FILLMODE_FILL;
    ci.rasterizer_state.cull_mode = d.cull == CullMode::Back ? SDL_GPU_CULLMODE_BACK : SDL_GPU_CULLMODE_NONE;
    ci.rasterizer_state.front_face = SDL_GPU_FRONTFACE_COUNTER_CLOCKWISE;
    // Either factor alone is enough to enable the bias, as in scene mode 9, which sets only the
    // constant one.
    ci.rasterizer_state.enable_depth_bias = d.biasConstant != 0.0f || d.biasSlope != 0.0f;
    ci.rasterizer_state.depth_bias_constant_factor = d.biasConstant;
    ci.rasterizer_state.depth_bias_slope_factor = d.biasSlope;
    ci.rasterizer_state.enable_depth_clip = d.depthClip;

    ci.multisample_state.sample_count =
        d.target == ColorTarget::Swapchain ? sdlSamples(samples) : SDL_GPU_SAMPLECOUNT_1;

    ci.depth_stencil_state.enable_depth_test = d.depthTest;
    ci.depth_stencil_state.enable_depth_write = d.depthWrite;
    ci.depth_stencil_state.compare_op =
        d.compare == DepthCompare::Less ? SDL_GPU_COMPAREOP_LESS : SDL_GPU_COMPAREOP_GREATER_OR_EQUAL;

    SDL_GPUColorTargetDescription color{};
    switch (d.target) {
    case ColorTarget::Swapchain: color.format = colorFormat; break;
    case ColorTarget::Rgba8: color.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM; break;
    case ColorTarget::R32Float: color.format = SDL_GPU_TEXTUREFORMAT_R32_FLOAT; break;
    case ColorTarget::R10G10B10A2: color.format = SDL_GPU_TEXTUREFORMAT_R10G10B10A2_UNORM; break;
    case ColorTarget::R8: color.format = SDL_GPU_TEXTUREFORMAT_R8_UNORM; break;
    case ColorTarget::Rgba16Float: color.format = SDL_GPU_TEXTUREFORMAT_R16G16B16A16_FLOAT; break;
    }
    color.blend_state.enable_blend = d.blend.enabled;
    color.blend_state.src_color_blendfactor = sdlFactor(d.blend.srcColor);
    color.blend_state.dst_color_blendfactor = sdlFactor(d.blend.dstColor);
    color.blend_state.color_blend_op = SDL_GPU_BLENDOP_ADD;
    color.blend_state.src_alpha_blendfactor = sdlFactor(d.blend.srcAlpha);
    color.blend_state.dst_alpha_blendfactor = sdlFactor(d.blend.dstAlpha);
    color.blend_state.alpha_blend_op = SDL_GPU_BLENDOP_ADD;
    // SDL ignores the mask unless it is enabled and then writes all channels, so both lines are
    // needed to suppress colour.
    if (!d.blend.colorWrites) {
        color.blend_state.enable_color_write_mask = true;
        color.blend_state.color_write_mask = 0;
    }
    ci.target_info.color_target_descriptions = &color;
    ci.target_info.num_color_targets = 1;
    ci.target_info.has_depth_stencil_target = d.hasDepthTarget;
    // Filled in for all pipelines, but it counts only when hasDepthTarget is set. The depth
    // textures of those passes must have this format.
    ci.target_info.depth_stencil_format = SDL_GPU_TEXTUREFORMAT_D32_FLOAT;

    SDL_GPUGraphicsPipeline* p = SDL_CreateGPUGraphicsPipeline(device, &ci);
    if (!p) throw gpuError(d.context);
    return p;
}

} // namespace

// Only modes 0, 1 and 5 have a plain variant, so most indices return nothing. Index 12 gives mode
// 1, two-sided, with the window set's blending and just the fragment shader exchanged. Both
// fragment shaders have the same resource counts in the table.
std::optional<PipelineDesc> plainScenePipelineDesc(int index) {
    if (index < 0 || index >= kScenePipelines) return std::nullopt;
    const int mode = index % 11;
    if (mode != 0 && mode != 1 && mode != 5) return std::nullopt;
    PipelineDesc d = scenePipeline(SetKind::Window, index);
    d.fragmentShader = "scene_plain.frag";
    return d;
}

// Works on its own copy, so the caller's description is untouched. Without line fill the wireframe
// modes draw filled triangles, and without depth clamping geometry is clipped at the depth range,
// because turning clipping off needs that feature.
PipelineDesc withFeatures(PipelineDesc desc, const DeviceFeatures& features) {
    if (!features.lineFill) desc.lineFill = false;
    if (!features.depthClamp) desc.depthClip = true;
    return desc;
}

namespace {
template <class Table>
void releaseTable(SDL_GPUDevice* device, Table& table) {
    // Clearing the maker means a new one must be assigned before makeEntry is used again on this
    // table.
    table.maker = nullptr;
    // The exchange takes each pointer out before releasing it, so a second call finds only nulls
    // and releases nothing twice.
    for (auto& entry : table.entries)
        if (SDL_GPUGraphicsPipeline* p = entry.exchange(nullptr)) SDL_ReleaseGPUGraphicsPipeline(device, p);
    // Without this reset, fillEntry would treat the emptied entries as already refused and return
    // null for them for good.
    for (auto& asked : table.asked) asked.store(false);
}
} // namespace

void releasePipelineSet(SDL_GPUDevice* device, PipelineSet& set) { releaseTable(device, set); }

void releasePipelineSet(SDL_GPUDevice* device, FixedPipelineSet& set) { releaseTable(device, set); }

// If one pipeline fails the exception leaves the function. The pipelines already stored in out
// then remain the caller's to release, while the cache's destructor releases the shaders.
void buildOcclusionPipelines(SDL_GPUDevice* device, const std::filesystem::path& folder,
                             std::array<SDL_GPUGraphicsPipeline*, kOcclusionPipelines>& out,
                             const DeviceFeatures& features) {
    ShaderCache shaders(device, folder);
    for (int i = 0; i < kOcclusionPipelines; ++i) {
        const PipelineDesc d = withFeatures(occlusionPipelineDesc(i), features);
        // The colour format and sample count are mere fillers, as every occlusion description
        // names its own target and none uses the swapchain.
        out[size_t(i)] = makePipeline(device, shaders.get(d.vertexShader), shaders.get(d.fragmentShader), d,
                                      SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM, 1);
    }
}

std::optional<PipelineDesc> PipelineSet::entryDesc(int i) const {
    return plain ? plainScenePipelineDesc(i) : pipelineDesc(kind, i);
}

// The set is const here although fill stores the result in it, so its entries and asked flags have
// to be mutable.
SDL_GPUGraphicsPipeline* PipelineSet::makeEntry(int i) const { return maker->fill(*this, i); }

SDL_GPUGraphicsPipeline* FixedPipelineSet::makeEntry(std::size_t i) const { return maker->fill(*this, i); }

PipelineMaker::PipelineMaker(SDL_GPUDevice* device, const std::filesystem::path& folder, int colorFormat,
                             const DeviceFeatures& features)
    : device_(device), colorFormat_(colorFormat), features_(features) {
    // A destructor doesn't run for an object whose constructor threw, so the shaders loaded before
    // the failure are released here and the error is passed on.
    try {
        for (const ShaderInfo& info : kShaders) shaders_.push_back(loadShader(device, folder, info));
    } catch (...) {
        for (SDL_GPUShader* shader : shaders_) SDL_ReleaseGPUShader(device_, shader);
        throw;
    }
}

// Finished pipelines don't depend on the shader objects any more, but tables that still point to
// this maker must not ask it for new entries afterwards.
PipelineMaker::~PipelineMaker() {
    for (SDL_GPUShader* shader : shaders_) SDL_ReleaseGPUShader(device_, shader);
}

// Creates a new pipeline on each call and gives it to the caller; fillEntry is what prevents
// duplicates. It throws for an unknown shader name or when the driver refuses.
SDL_GPUGraphicsPipeline* PipelineMaker::make(const PipelineDesc& given, int samples) const {
    const PipelineDesc d = withFeatures(given, features_);
    auto shader = [&](const char* name) {
        // The position in kShaders is also the position in shaders_, because the constructor loads
        // the table in order.
        for (std::size_t i = 0; i < kShaders.size(); ++i)
            if (name && std::string_view(name) == kShaders[i].name) return shaders_[i];
        SDL_SetError("unknown shader");
        // A null name gets a substitute here because gpuError builds a string from its argument.
        throw gpuError(name ? name : "shader");
    };
    SDL_GPUGraphicsPipeline* p = makePipeline(device_, shader(d.vertexShader), shader(d.fragmentShader), d,
                                              SDL_GPUTextureFormat(colorFormat_), samples);
    // Reached only after a successful creation, so failed attempts are not counted.
    ++made_;
    return p;
}

namespace {

// Entry i of a table, made under the maker's lock unless another thread made it meanwhile.
// Entries without a pipeline, and those the driver refused, are marked asked so that they are
// looked up once.
template <class Table, class Describe>
SDL_GPUGraphicsPipeline* fillEntry(const PipelineMaker& maker, std::mutex& mutex, Table& table, std::size_t i,
                                   const Describe& describe, int samples) {
    // The maker has a single mutex for all its tables, so pipelines are created one at a time and
    // a thread may wait here while another entry is built.
    const std::lock_guard lock(mutex);
    if (SDL_GPUGraphicsPipeline* p = table.entries[i].load(std::memory_order_acquire)) return p;
    // An empty entry that was already asked for has no description or failed earlier. Returning
    // now avoids a repeated and possibly slow attempt on each draw.
    if (table.asked[i].load()) return nullptr;
    SDL_GPUGraphicsPipeline* p = nullptr;
    // A missing description and a thrown error both leave p null. The exception stops here, so
    // callers must be ready to get no pipeline and skip the draw.
    if (const std::optional<PipelineDesc> d = describe()) try {
            p = maker.make(*d, samples);
        } catch (const std::exception& e) {
            log::warnOnce(e.what(), __FILE__, __LINE__);
        }
    // The release store pairs with an acquire load, so a thread that sees the pointer also sees
    // the finished pipeline. The entry is stored before the flag so that a reader who finds asked
    // set can't miss the pipeline.
    table.entries[i].store(p, std::memory_order_release);
    table.asked[i].store(true);
    return p;
}

} // namespace

// The index is used on the table's arrays before entryDesc can check it, so it must already lie
// within them.
SDL_GPUGraphicsPipeline* PipelineMaker::fill(const PipelineSet& set, int i) const {
    return fillEntry(
        *this, mutex_, set, std::size_t(i), [&] { return set.entryDesc(i); }, set.samples);
}

SDL_GPUGraphicsPipeline* PipelineMaker::fill(const FixedPipelineSet& set, std::size_t i) const {
    return fillEntry(
        *this, mutex_, set, i, [&] { return std::optional(fixedPipelineDesc(FixedPipeline(i))); }, 1);
}

} // namespace ts2::render
