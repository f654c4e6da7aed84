#pragma once
// Byte offsets of the scene pipelines' uniform blocks, as the layout(offset = ...) qualifiers of
// shaders/scene_blocks.glsl (DrawVertex) and shaders/scene_main.glsl (DrawFragment, FrameLight)
// place them. A draw record keeps its vertex block and then its fragment block, so an offset into
// the record past the vertex block is a fragment offset plus the vertex block's size.

#include <cstdint>

namespace ts2::render {

namespace draw_vertex {
inline constexpr std::uint32_t viewProjection = 0; // mat4
inline constexpr std::uint32_t model = 64;         // mat4
inline constexpr std::uint32_t ambient = 128;      // vec3
inline constexpr std::uint32_t lightingMode = 140;
inline constexpr std::uint32_t lightDirection = 144; // vec4[8]; w the squared radius of a local light
inline constexpr std::uint32_t lightColor = 272;     // vec4[8]
inline constexpr std::uint32_t lightPosition = 400;  // vec4[8]; w the falloff
inline constexpr std::uint32_t lightCone = 528;      // vec4[8]
inline constexpr std::uint32_t lightStride = 16;     // one vec4 per light
inline constexpr std::uint32_t fillColor = 656;      // vec3
inline constexpr std::uint32_t fillStrength = 668;
inline constexpr std::uint32_t pickedCount = 672;
inline constexpr std::uint32_t picked0 = 676;       // picked0 to picked2, one float apart
inline constexpr std::uint32_t eye = 688;           // vec3
inline constexpr std::uint32_t instanceFirst = 700; // int; above 0 the draw's model rows come from the instance buffer
inline constexpr std::uint32_t specularColor = 704; // vec3
inline constexpr std::uint32_t specularPower = 716;
inline constexpr std::uint32_t boneOffset = 720;     // int; a part without bones pushes the block up to here
inline constexpr std::uint32_t morphOffset = 724;    // int
inline constexpr std::uint32_t instanceParams = 736; // vec4
inline constexpr std::uint32_t size = 752;
} // namespace draw_vertex

namespace draw_fragment {
inline constexpr std::uint32_t diffuse = 0;       // vec4
inline constexpr std::uint32_t sunDirection = 16; // vec3
inline constexpr std::uint32_t hasBase = 32;
inline constexpr std::uint32_t alphaCutoff = 36;
inline constexpr std::uint32_t unlit = 40;
inline constexpr std::uint32_t replicateAlpha = 44;
inline constexpr std::uint32_t lightScale = 48;
inline constexpr std::uint32_t wallLit = 52;
inline constexpr std::uint32_t levelLit = 56;
inline constexpr std::uint32_t floorWallNormals = 60;
inline constexpr std::uint32_t pickedColors = 64; // vec4[3]
inline constexpr std::uint32_t pickedCount = 112;
inline constexpr std::uint32_t hasNormalMap = 116;
inline constexpr std::uint32_t simSkin = 120;
inline constexpr std::uint32_t lightMapBlend = 124;
inline constexpr std::uint32_t environmentCoef = 128; // vec3
inline constexpr std::uint32_t hasEnvironment = 140;
inline constexpr std::uint32_t environmentRight = 144; // vec3
inline constexpr std::uint32_t environmentLocked = 156;
inline constexpr std::uint32_t environmentUp = 160;      // vec3
inline constexpr std::uint32_t environmentForward = 176; // vec3
inline constexpr std::uint32_t emissive = 192;           // vec3
inline constexpr std::uint32_t isEmissive = 204;
inline constexpr std::uint32_t tileScale = 208;
inline constexpr std::uint32_t tileOne = 212;
inline constexpr std::uint32_t tileOffset = 216;
inline constexpr std::uint32_t levelLight = 224;
inline constexpr std::uint32_t level = 228;
inline constexpr std::uint32_t levelIsGround = 232;
inline constexpr std::uint32_t floorNotLevelLit = 236;
inline constexpr std::uint32_t causticsMode = 240;
inline constexpr std::uint32_t causticsColor = 244; // causticsR, causticsG, causticsB
inline constexpr std::uint32_t waterScale = 268;
inline constexpr std::uint32_t hasMask = 272;
inline constexpr std::uint32_t maskFlag = 276;
inline constexpr std::uint32_t detailWanted = 288;
inline constexpr std::uint32_t hasDetail = 292;
inline constexpr std::uint32_t detailScale = 296;
inline constexpr std::uint32_t listedNeighborhood = 304;
inline constexpr std::uint32_t seaCausticsOff = 308;
inline constexpr std::uint32_t tinted = 312;
inline constexpr std::uint32_t lightMapMapping = 320; // vec4[2]
inline constexpr std::uint32_t lightMapStrength = 352;
inline constexpr std::uint32_t softSkin = 368;
inline constexpr std::uint32_t skinMode2 = 372;
inline constexpr std::uint32_t shaderFlag = 376;
inline constexpr std::uint32_t selection = 384;
inline constexpr std::uint32_t selectionMode = 388;   // int
inline constexpr std::uint32_t selectionColor0 = 400; // vec4
inline constexpr std::uint32_t selectionColor1 = 416; // vec4
inline constexpr std::uint32_t size = 432;
} // namespace draw_fragment

// A fragment-block offset as a draw record addresses it.
constexpr std::uint32_t inFragment(std::uint32_t offset) { return draw_vertex::size + offset; }

namespace frame_light {
inline constexpr std::uint32_t casterProjection = 0; // mat4[16]
inline constexpr std::uint32_t casterCell = 1024;    // vec4[16]
inline constexpr std::uint32_t sunValues = 1280;     // vec3
inline constexpr std::uint32_t casterCount = 1292;
inline constexpr std::uint32_t objectShadowA = 1296; // vec4; z switches the object shadows on
inline constexpr std::uint32_t objectShadowsOn = objectShadowA + 8;
inline constexpr std::uint32_t causticsProjection = 1312; // mat4
inline constexpr std::uint32_t waterLocal = 1376;         // mat4
inline constexpr std::uint32_t causticsDirection = 1440;  // vec3
inline constexpr std::uint32_t occlusionApplied = 1456;
inline constexpr std::uint32_t occlusionZero = 1460;
inline constexpr std::uint32_t bounceDrawn = 1464;
inline constexpr std::uint32_t hiddenAreas = 1472; // vec4[32]
inline constexpr std::uint32_t hiddenAreaCount = 1984;
inline constexpr std::uint32_t waterParams = 2000;    // vec4
inline constexpr std::uint32_t gradientColors = 2016; // vec4[64]
inline constexpr std::uint32_t objectShadowB = 3040;  // vec4[3]
inline constexpr std::uint32_t objectShadowC = 3088;  // vec4
inline constexpr std::uint32_t waterLevel = 3104;
inline constexpr std::uint32_t gridSizeX = 3108;
inline constexpr std::uint32_t gridSizeY = 3112;
inline constexpr std::uint32_t lightLevel = 3116;
inline constexpr std::uint32_t gridPlacement = 3120; // vec4
inline constexpr std::uint32_t bounceParams = 3136;  // vec4[3]
inline constexpr std::uint32_t objectShadowD = 3184; // vec4[4]
inline constexpr std::uint32_t size = 3248;
} // namespace frame_light

static_assert(draw_vertex::instanceParams + 16 == draw_vertex::size);
static_assert(draw_fragment::selectionColor1 + 16 == draw_fragment::size);
static_assert(frame_light::objectShadowD + 4 * 16 == frame_light::size);
static_assert(draw_vertex::lightDirection + 8 * draw_vertex::lightStride == draw_vertex::lightColor);
static_assert(frame_light::casterProjection + 16 * 64 == frame_light::casterCell);
static_assert(frame_light::hiddenAreas + 32 * 16 == frame_light::hiddenAreaCount);

} // namespace ts2::render
