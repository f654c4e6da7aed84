/*
 * Checks the renderer's shader and pipeline tables against the compiled shaders and against fixed
 * expected values. The shader test runs the external spirv-cross tool on the .spv file of each
 * table entry, cuts the JSON reflection text into Resource records with plain string searches, and
 * compares sets, bindings, counts and block sizes. It needs a system with /proc, spirv-cross on
 * the PATH and a shaders folder beside the test binary. The other tests look descriptions up by
 * set and index, so their literal numbers pin the order of the tables as well as the contents. The
 * tests share no state and can run in any order.
 */
#include "render/renderer_pipelines.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ts2::render;

// Resolved from the running binary and not from the working directory, so the test can be started
// from anywhere.
std::filesystem::path shaderFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "shaders";
}

// Returns what the command prints to its standard output. The exit status is dropped, and a pipe
// that can't be opened gives an empty string, so callers must judge success by the text.
std::string run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe.get())) > 0) out.append(buffer, n);
    return out;
}

// A number stays -1 when the reflection entry lacks that key. Textures have no block size, and the
// comparison of the two scene shaders relies on that to tell them from uniform blocks.
struct Resource {
    int set = -1;
    int binding = -1;
    int blockSize = -1;
    std::string type;
};

// Reads the first match only. The skip of key.size() + 5 covers two quotes and the three
// characters of " : ", so for "set" the number starts 8 characters in. The leading quote keeps
// "set" from matching inside a longer key such as "offset".
int numberAfter(const std::string& text, const std::string& key) {
    auto p = text.find("\"" + key + "\" : ");
    return p == std::string::npos ? -1 : std::stoi(text.substr(p + key.size() + 5));
}

// Skips one character more than numberAfter, for the value's opening quote, and takes the text up
// to the next quote. A missing key gives an empty string.
std::string textAfter(const std::string& text, const std::string& key) {
    auto p = text.find("\"" + key + "\" : \"");
    if (p == std::string::npos) return {};
    p += key.size() + 6;
    return text.substr(p, text.find('"', p) - p);
}

// The entries of one top-level resource list of spirv-cross's reflection output.
std::vector<Resource> resources(const std::string& json, const std::string& list) {
    std::vector<Resource> out;
    // The search depends on the tool's indentation: four spaces before a top-level list, eight
    // before each of its entries. Arrays nested in an entry close further in, so they don't end
    // the list early. A shader without this kind of resource has no such list and yields an empty
    // vector.
    auto start = json.find("\n    \"" + list + "\" : [");
    if (start == std::string::npos) return out;
    auto end = json.find("\n    ]", start);
    std::string body = json.substr(start, end - start);
    size_t p = 0;
    while ((p = body.find("\n        {", p)) != std::string::npos) {
        auto q = body.find("\n        }", p);
        std::string entry = body.substr(p, q - p);
        out.push_back({numberAfter(entry, "set"), numberAfter(entry, "binding"), numberAfter(entry, "block_size"),
                       textAfter(entry, "type")});
        // Continues from the entry's closing brace. If no closing brace was found, p becomes npos,
        // the next find fails and the loop ends.
        p = q;
    }
    return out;
}

TEST(ShaderFiles, EveryShaderHasTheBindingsAndCountsItIsLoadedWith) {
    // The count is fixed, so adding or removing a shader means changing it here too.
    ASSERT_EQ(shaderTable().size(), 40u);
    // Shader name, then (set, binding). The loop files uniform blocks and textures here for the
    // checks after it. Those checks read with operator[], so an absent resource shows up as a
    // default one with -1 fields and fails the comparison.
    std::map<std::string, std::map<std::pair<int, int>, Resource>> all;
    for (const ShaderInfo& info : shaderTable()) {
        SCOPED_TRACE(info.name);
        const auto path = shaderFolder() / (std::string(info.name) + ".spv");
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        // The quotes keep a path with spaces in one piece. Sending stderr into the same text lets
        // the next assertion print the tool's own error message.
        std::string const json = run("spirv-cross '" + path.string() + "' --reflect 2>&1");
        ASSERT_NE(json.find("\"entryPoints\""), std::string::npos) << json.substr(0, 200);
        EXPECT_NE(json.find("\"name\" : \"main\""), std::string::npos);
        EXPECT_NE(json.find(info.stage == ShaderStage::Vertex ? "\"mode\" : \"vert\"" : "\"mode\" : \"frag\""),
                  std::string::npos);
        // SDL's GPU API expects vertex shaders to keep textures and buffers in set 0 and uniforms
        // in set 1, and fragment shaders to use sets 2 and 3. Uniforms are therefore always one
        // set above the other resources.
        const int resourceSet = info.stage == ShaderStage::Vertex ? 0 : 2;
        const auto textures = resources(json, "textures");
        const auto buffers = resources(json, "ssbos");
        const auto uniforms = resources(json, "ubos");
        // Textures must be combined with their samplers, so the lists of storage images and
        // separate images have to be empty.
        EXPECT_EQ(resources(json, "images").size(), 0u);
        EXPECT_EQ(resources(json, "separate_images").size(), 0u);
        std::set<int> textureBindings, bufferBindings, uniformBindings;
        for (const auto& r : textures) {
            EXPECT_EQ(r.set, resourceSet);
            textureBindings.insert(r.binding);
        }
        for (const auto& r : buffers) {
            EXPECT_EQ(r.set, resourceSet);
            bufferBindings.insert(r.binding);
        }
        for (const auto& r : uniforms) {
            EXPECT_EQ(r.set, resourceSet + 1);
            uniformBindings.insert(r.binding);
            all[info.name][{r.set, r.binding}] = r;
        }
        for (const auto& r : textures) all[info.name][{r.set, r.binding}] = r;
        // Bindings must run without gaps. Storage buffers share a set with the textures and are
        // numbered after them: with 2 samplers and 1 storage buffer, the textures take 0 and 1 and
        // the buffer takes 2. Comparing the sets finds gaps; comparing the list sizes as well
        // finds two resources on one binding, which a set would merge.
        std::set<int> wantTextures, wantBuffers, wantUniforms;
        for (uint32_t i = 0; i < info.samplers; ++i) wantTextures.insert(int(i));
        for (uint32_t i = 0; i < info.storageBuffers; ++i) wantBuffers.insert(int(info.samplers + i));
        for (uint32_t i = 0; i < info.uniformBuffers; ++i) wantUniforms.insert(int(i));
        EXPECT_EQ(textureBindings, wantTextures);
        EXPECT_EQ(textures.size(), info.samplers);
        EXPECT_EQ(bufferBindings, wantBuffers);
        EXPECT_EQ(buffers.size(), info.storageBuffers);
        EXPECT_EQ(uniformBindings, wantUniforms);
        EXPECT_EQ(uniforms.size(), info.uniformBuffers);
    }
    // The blocks the drawing fills byte by byte.
    EXPECT_EQ((all["scene.vert"][{1, 0}].blockSize), 720);
    EXPECT_EQ((all["scene_depth.vert"][{1, 0}].blockSize), 720);
    EXPECT_EQ((all["skinned.vert"][{1, 0}].blockSize), 752);
    EXPECT_EQ((all["scene.frag"][{3, 0}].blockSize), 432);
    EXPECT_EQ((all["scene.frag"][{3, 1}].blockSize), 3248);
    // The plain scene shader is bound in place of the full one, so it is declared alike.
    ASSERT_EQ(all["scene_plain.frag"].size(), all["scene.frag"].size());
    // The sizes are already equal, so a key that only one shader has appears here as a default
    // entry and fails.
    for (const auto& [key, r] : all["scene.frag"]) {
        const Resource& plain = all["scene_plain.frag"][key];
        EXPECT_EQ(std::tie(plain.set, plain.binding, plain.blockSize), std::tie(r.set, r.binding, r.blockSize));
        if (r.blockSize < 0) // a block's type is only the compiler's name for it
            EXPECT_EQ(plain.type, r.type);
    }
    EXPECT_EQ((all["sky.frag"][{3, 0}].blockSize), 48);
    EXPECT_EQ((all["object_blur.frag"][{3, 0}].blockSize), 416);
    EXPECT_EQ((all["scene.frag"][{2, 5}].type), "samplerCube");
    EXPECT_EQ((all["sky.frag"][{2, 0}].type), "samplerCube");
    EXPECT_EQ((all["scene.frag"][{2, 0}].type), "sampler2D");
    for (int i = 0; i < 4; ++i) EXPECT_EQ((all["terrain.frag"][{2, i}].type), "sampler2DArray") << i;
    EXPECT_EQ((all["road.frag"][{2, 0}].type), "sampler2DArray");
}

TEST(PipelineTables, SetsHoldTheirEntries) {
    std::map<SetKind, int> counts;
    // The loop steps one past both ends, so an out-of-range index that returned an entry would
    // raise a count.
    for (SetKind set : {SetKind::Window, SetKind::Multisample, SetKind::Picture, SetKind::Clipped})
        for (int i = -1; i <= kPipelineCount; ++i)
            if (pipelineDesc(set, i)) ++counts[set];
    // The 4 entries more than in Multisample are mode 5 in each combination of skinned and
    // two-sided.
    EXPECT_EQ(counts[SetKind::Window], 67);
    EXPECT_EQ(counts[SetKind::Multisample], 63); // no mode 5
    EXPECT_EQ(counts[SetKind::Picture], 41);     // scene without mode 5, and the pool
    // Four groups of eleven scene modes make 44, less mode 5 in each group leaves 40.
    EXPECT_EQ(counts[SetKind::Clipped], 40);
    for (bool skinned : {false, true})
        for (bool twoSided : {false, true}) {
            const int i = scenePipelineIndex(skinned, twoSided, 5);
            EXPECT_TRUE(pipelineDesc(SetKind::Window, i));
            EXPECT_FALSE(pipelineDesc(SetKind::Multisample, i));
            EXPECT_FALSE(pipelineDesc(SetKind::Picture, i));
            EXPECT_FALSE(pipelineDesc(SetKind::Clipped, i));
        }
}

// Scene indices come in groups of eleven modes, so the literal indices 0 to 10 below are also mode
// numbers in the first group.
TEST(PipelineTables, SceneModes) {
    const auto opaque = *pipelineDesc(SetKind::Window, scenePipelineIndex(false, false, 0));
    EXPECT_EQ(opaque.cull, CullMode::Back);
    EXPECT_TRUE(opaque.depthWrite);
    EXPECT_FALSE(opaque.depthClip);
    EXPECT_EQ(opaque.vertex, VertexKind::SceneStatic);
    const auto skinnedTwoSided = *pipelineDesc(SetKind::Window, scenePipelineIndex(true, true, 1));
    EXPECT_EQ(skinnedTwoSided.cull, CullMode::None);
    EXPECT_EQ(skinnedTwoSided.vertex, VertexKind::SceneSkinned);
    EXPECT_STREQ(skinnedTwoSided.vertexShader, "skinned.vert");
    EXPECT_FALSE(skinnedTwoSided.depthWrite);

    // Window blending keeps the destination alpha for additive modes; pictures blend alpha like colour.
    const auto windowBlend = pipelineDesc(SetKind::Window, 1)->blend;
    EXPECT_EQ(windowBlend.srcAlpha, BlendFactor::One);
    const auto pictureBlend = pipelineDesc(SetKind::Picture, 1)->blend;
    EXPECT_EQ(pictureBlend.srcAlpha, BlendFactor::SrcAlpha);
    EXPECT_EQ(pictureBlend.dstAlpha, BlendFactor::OneMinusSrcAlpha);
    EXPECT_EQ(pipelineDesc(SetKind::Picture, 6)->blend.srcAlpha, BlendFactor::One);
    EXPECT_EQ(pipelineDesc(SetKind::Picture, 6)->blend.dstAlpha, BlendFactor::SrcAlpha);

    // Fills the depth buffer without touching colour.
    const auto depthOnly = *pipelineDesc(SetKind::Window, 7);
    EXPECT_FALSE(depthOnly.blend.colorWrites);
    EXPECT_TRUE(depthOnly.depthWrite);
    const auto wire = *pipelineDesc(SetKind::Window, 8);
    EXPECT_TRUE(wire.lineFill);
    EXPECT_EQ(wire.cull, CullMode::None);
    EXPECT_FLOAT_EQ(wire.biasConstant, 2.0f);
    EXPECT_FLOAT_EQ(wire.biasSlope, 1.0f);
    // Both bias values have the opposite sign to mode 8's, so the two modes shift depth in
    // opposite directions.
    const auto behind = *pipelineDesc(SetKind::Window, 10);
    EXPECT_FLOAT_EQ(behind.biasConstant, -2.0f);
    EXPECT_FLOAT_EQ(behind.biasSlope, -1.0f);
    const auto decal = *pipelineDesc(SetKind::Window, 9);
    EXPECT_TRUE(decal.depthWrite);
    EXPECT_FLOAT_EQ(decal.biasSlope, 0.0f);
    // The same index has depthClip off in the Window set; the set alone makes the difference.
    EXPECT_TRUE(pipelineDesc(SetKind::Clipped, 0)->depthClip);
}

TEST(PipelineTables, OtherEntries) {
    // With the two products added, the result is dst * (src + 1 - alpha). Colour 0.5 with alpha 1
    // over 0.8 gives 0.4, while colour 0 with alpha 0 leaves 0.8 unchanged.
    const auto multiply = *pipelineDesc(SetKind::Window, 61);
    EXPECT_EQ(multiply.blend.srcColor, BlendFactor::DstColor);
    EXPECT_EQ(multiply.blend.dstColor, BlendFactor::OneMinusSrcAlpha);
    const auto opaqueImposter = *pipelineDesc(SetKind::Window, 64);
    EXPECT_FALSE(opaqueImposter.blend.enabled);
    EXPECT_EQ(opaqueImposter.cull, CullMode::None);
    EXPECT_TRUE(opaqueImposter.depthWrite);

    // Particle pipelines are found by their offset from kParticlePipelines, so their order is part
    // of what is checked.
    const auto lessParticles = *pipelineDesc(SetKind::Window, kParticlePipelines + 1);
    EXPECT_EQ(lessParticles.compare, DepthCompare::Less);
    EXPECT_FALSE(pipelineDesc(SetKind::Window, kParticlePipelines + 2)->depthTest);
    EXPECT_TRUE(pipelineDesc(SetKind::Window, kParticlePipelines + 3)->depthWrite);
    EXPECT_EQ(pipelineDesc(SetKind::Window, kParticlePipelines + 7)->blend.srcColor, BlendFactor::DstColor);

    // One index serves both sets, but the alpha factor follows the set, as it does for scene mode
    // 1.
    EXPECT_EQ(pipelineDesc(SetKind::Window, kPoolPipeline)->blend.srcAlpha, BlendFactor::One);
    EXPECT_EQ(pipelineDesc(SetKind::Picture, kPoolPipeline)->blend.srcAlpha, BlendFactor::SrcAlpha);
    EXPECT_EQ(pipelineDesc(SetKind::Window, kMirrorPipeline)->vertex, VertexKind::ScenePosition);
    // This kind has no vertex buffers, so the sky's vertex shader has to produce its positions
    // without vertex attributes.
    EXPECT_EQ(pipelineDesc(SetKind::Window, kSkyPipeline)->vertex, VertexKind::None);
    EXPECT_FALSE(pipelineDesc(SetKind::Window, kSkyPipeline)->depthTest);
    EXPECT_STREQ(pipelineDesc(SetKind::Window, kSeaPipeline)->context, "sea pipeline");
    EXPECT_EQ(fixedPipelineDesc(FixedPipeline::PoolShadowSkinned).compare, DepthCompare::Less);
    EXPECT_EQ(fixedPipelineDesc(FixedPipeline::PoolShadowStatic).target, ColorTarget::R32Float);
}

TEST(PipelineTables, VertexLayoutsAndSampleCounts) {
    const auto skinned = vertexLayout(VertexKind::SceneSkinned);
    EXPECT_EQ(skinned.bufferCount, 2u);
    EXPECT_EQ(skinned.attributeCount, 11u);
    EXPECT_EQ(skinned.strides[0], 68u);
    EXPECT_EQ(skinned.strides[1], 32u);
    EXPECT_FALSE(skinned.perInstance[0] || skinned.perInstance[1]);
    // The unskinned scene's seven vertex attributes, then three model rows per instance.
    const auto unskinned = vertexLayout(VertexKind::SceneStatic);
    EXPECT_EQ(unskinned.attributeCount, 10u);
    EXPECT_EQ(unskinned.bufferCount, 2u);
    // Three Float4 rows of 16 bytes each. This buffer steps once per instance, while the skinned
    // layout steps both of its buffers per vertex.
    EXPECT_EQ(unskinned.strides[1], 48u);
    EXPECT_FALSE(unskinned.perInstance[0]);
    EXPECT_TRUE(unskinned.perInstance[1]);
    // The model rows skip two locations after the vertex attributes: attribute 8 has location 10
    // and offset 16.
    for (uint32_t i = 7; i < 10; ++i) {
        EXPECT_EQ(unskinned.attributes[i].location, i + 2);
        EXPECT_EQ(unskinned.attributes[i].slot, 1u);
        EXPECT_EQ(unskinned.attributes[i].format, VertexFormat::Float4);
        EXPECT_EQ(unskinned.attributes[i].offset, 16 * (i - 7));
    }
    EXPECT_EQ(vertexLayout(VertexKind::SceneFirstFour).attributeCount, 4u);
    EXPECT_EQ(vertexLayout(VertexKind::SceneFirstTwo).attributeCount, 2u);
    // The stride stays that of the full scene vertex although fewer attributes are read, so the
    // same vertex data can be used without repacking.
    EXPECT_EQ(vertexLayout(VertexKind::ScenePosition).strides[0], 68u);
    EXPECT_EQ(vertexLayout(VertexKind::Particle).attributes[2].format, VertexFormat::UByte4Norm);
    EXPECT_EQ(vertexLayout(VertexKind::Imposter).strides[0], 28u);
    EXPECT_EQ(vertexLayout(VertexKind::None).bufferCount, 0u);
    // A request is rounded down to 1, 2, 4 or 8: 7 gives 4, 16 is capped at 8 and 0 is raised to
    // 1.
    for (auto [in, out] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 2}, {5, 4}, {7, 4}, {8, 8}, {16, 8}})
        EXPECT_EQ(sampleCountFor(in), out) << in;
}

} // namespace

// This test and those after it stand outside the unnamed namespace, yet the using-directive inside
// that namespace still makes the ts2::render names visible here.
TEST(PipelineTables, MissingDeviceFeaturesTurnTheirStateOff) {
    PipelineDesc wire;
    wire.lineFill = true;
    // Turning depth clipping off needs device support, so the fallback is to turn it on. Line fill
    // falls back the other way, to off.
    wire.depthClip = false;
    struct Case {
        DeviceFeatures features;
        bool lineFill, depthClip;
    } const cases[] = {
        {{true, true, true}, true, false},
        {{true, false, true}, false, false},
        {{false, true, true}, true, true},
        {{false, false, false}, false, true},
    };
    for (const auto& c : cases) {
        const auto d = withFeatures(wire, c.features);
        EXPECT_EQ(d.lineFill, c.lineFill);
        EXPECT_EQ(d.depthClip, c.depthClip);
    }
}

TEST(PipelineTables, PlainSceneTwinsDifferOnlyInTheirFragmentShader) {
    int twins = 0;
    for (int i = -1; i <= kScenePipelines; ++i) {
        SCOPED_TRACE(i);
        const auto plain = plainScenePipelineDesc(i);
        // The range test on the next line is needed as well as the mode: the index just past the
        // end, 44, also gives mode 0.
        const int mode = i % 11;
        const bool wanted = i >= 0 && i < kScenePipelines && (mode == 0 || mode == 1 || mode == 5);
        ASSERT_EQ(plain.has_value(), wanted);
        if (!plain) continue;
        ++twins;
        const auto full = *pipelineDesc(SetKind::Window, i);
        EXPECT_STREQ(plain->fragmentShader, "scene_plain.frag");
        EXPECT_STREQ(plain->vertexShader, full.vertexShader);
        EXPECT_EQ(plain->vertex, full.vertex);
        EXPECT_EQ(plain->blend.enabled, full.blend.enabled);
        EXPECT_EQ(plain->blend.srcColor, full.blend.srcColor);
        EXPECT_EQ(plain->blend.srcAlpha, full.blend.srcAlpha);
        EXPECT_EQ(plain->depthWrite, full.depthWrite);
        EXPECT_EQ(plain->cull, full.cull);
        EXPECT_EQ(plain->depthClip, full.depthClip);
    }
    // Three modes in each of the four groups. The count guards against a loop that skips its
    // comparisons.
    EXPECT_EQ(twins, 12);
}

// The twins must keep the sprite's shaders and vertex layout, so the same sprite data can be drawn
// with or without a depth target and with or without blending.
TEST(PipelineTables, SpriteTwinsDifferOnlyInDepthTargetAndBlending) {
    const auto sprite = *pipelineDesc(SetKind::Window, kSpritePipeline);
    EXPECT_TRUE(sprite.hasDepthTarget);
    EXPECT_TRUE(sprite.blend.enabled);
    struct Case {
        FixedPipeline which;
        bool depthTarget;
        bool blended;
    };
    for (auto c : {Case{FixedPipeline::SpriteWithoutDepth, false, true}, Case{FixedPipeline::OpaqueSprite, true, false},
                   Case{FixedPipeline::OpaqueSpriteWithoutDepth, false, false}}) {
        SCOPED_TRACE(int(c.which));
        const auto twin = fixedPipelineDesc(c.which);
        EXPECT_EQ(twin.hasDepthTarget, c.depthTarget);
        EXPECT_EQ(twin.blend.enabled, c.blended);
        EXPECT_TRUE(twin.blend.colorWrites);
        EXPECT_FALSE(twin.depthTest);
        EXPECT_EQ(twin.target, ColorTarget::Swapchain);
        EXPECT_STREQ(twin.vertexShader, sprite.vertexShader);
        EXPECT_STREQ(twin.fragmentShader, sprite.fragmentShader);
        EXPECT_EQ(twin.vertex, sprite.vertex);
        // Blend factors have no effect when blending is off, so they are compared only for the
        // blended twin.
        if (c.blended)
            EXPECT_EQ(
                std::tie(twin.blend.srcColor, twin.blend.dstColor, twin.blend.srcAlpha, twin.blend.dstAlpha),
                std::tie(sprite.blend.srcColor, sprite.blend.dstColor, sprite.blend.srcAlpha, sprite.blend.dstAlpha));
    }
}
