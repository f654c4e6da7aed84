// The scene's fragment shader, included by scene.frag (every part) and scene_plain.frag
// (SCENE_PLAIN defined: without the mask, Sim and object shadows, environment, detail, selection,
// caustics and normal-map parts). The renderer draws with the plain one only where the
// draw and the frame switch all of those parts off, so both give the same picture; the software
// Vulkan driver runs every part of a shader for every fragment, needed or not.
layout(location = 0) in vec3 inWorld;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in vec2 inUv2;
layout(location = 4) in vec3 inLight;
layout(location = 5) in float inPartFloat;
layout(location = 6) in vec3 inTangent;
layout(location = 7) in vec3 inBitangent;

layout(location = 0) out vec4 outColor;

layout(set = 2, binding = 0) uniform sampler2D baseTexture;
layout(set = 2, binding = 1) uniform sampler2D lightMap;
layout(set = 2, binding = 2) uniform sampler2D normalMap;
layout(set = 2, binding = 3) uniform sampler2D floorWallNormalMap;
layout(set = 2, binding = 4) uniform sampler2D previousLightMap;
layout(set = 2, binding = 5) uniform samplerCube environmentCube;
layout(set = 2, binding = 6) uniform sampler2D maskTexture;
layout(set = 2, binding = 7) uniform sampler2D detailTexture;
layout(set = 2, binding = 8) uniform sampler2D simShadowAtlas;
layout(set = 2, binding = 9) uniform sampler2D objectShadow0;
layout(set = 2, binding = 10) uniform sampler2D objectShadow1;
layout(set = 2, binding = 11) uniform sampler2D objectShadow2;
layout(set = 2, binding = 12) uniform sampler2D causticsPicture;
layout(set = 2, binding = 13) uniform sampler2D poolShadowPicture;
layout(set = 2, binding = 14) uniform sampler2D occlusion;
layout(set = 2, binding = 15) uniform sampler2D objectShadow3;
layout(std430, set = 2, binding = 16) readonly buffer LightBuffer { vec4 lightData[]; };
layout(std430, set = 2, binding = 17) readonly buffer TileBuffer { vec4 tileData[]; };

// The fragment part of the per-draw record; offsets count from its own start.
layout(std140, set = 3, binding = 0) uniform DrawFragment {
    layout(offset = 0) vec4 diffuse;
    layout(offset = 16) vec3 sunDirection;
    layout(offset = 32) float hasBase;
    layout(offset = 36) float alphaCutoff;
    layout(offset = 40) float unlit;
    layout(offset = 44) float replicateAlpha;
    layout(offset = 48) float lightScale;
    layout(offset = 52) float wallLit;
    layout(offset = 56) float levelLit;
    layout(offset = 60) float floorWallNormals;
    layout(offset = 64) vec4 pickedColors[3];
    layout(offset = 112) float pickedCount;
    layout(offset = 116) float hasNormalMap;
    layout(offset = 120) float simSkin;
    layout(offset = 124) float lightMapBlend;
    layout(offset = 128) vec3 environmentCoef;
    layout(offset = 140) float hasEnvironment;
    layout(offset = 144) vec3 environmentRight;
    layout(offset = 156) float environmentLocked;
    layout(offset = 160) vec3 environmentUp;
    layout(offset = 176) vec3 environmentForward;
    layout(offset = 192) vec3 emissive;
    layout(offset = 204) float isEmissive;
    layout(offset = 208) float tileScale;
    layout(offset = 212) float tileOne;
    layout(offset = 216) float tileOffset;
    layout(offset = 224) float levelLight;
    layout(offset = 228) float level;
    layout(offset = 232) float levelIsGround;
    layout(offset = 236) float floorNotLevelLit;
    layout(offset = 240) float causticsMode;
    layout(offset = 244) float causticsR;
    layout(offset = 248) float causticsG;
    layout(offset = 252) float causticsB;
    layout(offset = 268) float waterScale;
    layout(offset = 272) float hasMask;
    layout(offset = 276) float maskFlag;
    layout(offset = 288) float detailWanted;
    layout(offset = 292) float hasDetail;
    layout(offset = 296) float detailScale;
    layout(offset = 304) float listedNeighborhood;
    layout(offset = 308) float seaCausticsOff;
    layout(offset = 312) float tinted;
    layout(offset = 320) vec4 lightMapMapping[2];
    layout(offset = 352) float lightMapStrength;
    layout(offset = 368) float softSkin;
    layout(offset = 372) float skinMode2;
    layout(offset = 376) float shaderFlag;
    layout(offset = 384) float selection;
    layout(offset = 388) int selectionMode;
    layout(offset = 400) vec4 selectionColor0;
    layout(offset = 416) vec4 selectionColor1;
} df;

// The frame's light block: shadow casters, caustics, occlusion flags and terrain light.
layout(std140, set = 3, binding = 1) uniform FrameLight {
    layout(offset = 0, row_major) mat4 casterProjection[16];
    layout(offset = 1024) vec4 casterCell[16];
    layout(offset = 1280) vec3 sunValues;
    layout(offset = 1292) float casterCount;
    layout(offset = 1296) vec4 objectShadowA;
    layout(offset = 1312, row_major) mat4 causticsProjection;
    layout(offset = 1376, row_major) mat4 waterLocal;
    layout(offset = 1440) vec3 causticsDirection;
    layout(offset = 1456) float occlusionApplied;
    layout(offset = 1460) float occlusionZero;
    layout(offset = 1464) float bounceDrawn;
    layout(offset = 1472) vec4 hiddenAreas[32];
    layout(offset = 1984) float hiddenAreaCount;
    layout(offset = 2000) vec4 waterParams;
    layout(offset = 2016) vec4 gradientColors[64];
    layout(offset = 3040) vec4 objectShadowB[3];
    layout(offset = 3088) vec4 objectShadowC;
    layout(offset = 3104) float waterLevel;
    layout(offset = 3108) float gridSizeX;
    layout(offset = 3112) float gridSizeY;
    layout(offset = 3116) float lightLevel;
    layout(offset = 3120) vec4 gridPlacement;
    layout(offset = 3136) vec4 bounceParams[3];
    layout(offset = 3184) vec4 objectShadowD[4];
} fl;

#include "scene_cutout.glsl"

// The software Vulkan driver runs every branch under a lane mask, yet leaves a loop as soon as no
// lane is left in it. A loop of a fixed count would be unrolled into branches first, so the loops
// below take their counts through on() and stop at the last caster rather than running all slots.
float simShadow()
{
    float lit = 1.0;
    int count = clamp(int(on(fl.casterCount)), 0, 16);
    for (int i = 0; i < count; ++i) {
        vec4 p = fl.casterProjection[i] * vec4(inWorld, 1.0);
        float w = max(p.w, 1e-6);
        vec2 uv = p.xy / w * vec2(0.5, -0.5) + 0.5;
        float inside = step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0) * step(1e-6, p.w);
        float s = texture(simShadowAtlas, fl.casterCell[i].xy + clamp(uv, 0.0, 1.0) * 0.25).a;
        lit *= 1.0 - 0.5 * s * inside;
    }
    return lit;
}

// Objects' shadow pictures reaching this ground cell: up to eight casters per cell, each with its
// placement onto its picture, the picture's tile in the atlas and its ground rectangle. A cell's
// casters fill its slots in order, so the first empty slot ends the list.
float objectShadow()
{
    vec2 cell = floor(inWorld.xy) - fl.objectShadowA.xy;
    if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, fl.objectShadowA.zw)))
        return 1.0;
    float lit = 1.0;
    vec4 first = texelFetch(objectShadow2, ivec2(int(cell.x) * 2, int(cell.y)), 0);
    vec4 second = texelFetch(objectShadow2, ivec2(int(cell.x) * 2 + 1, int(cell.y)), 0);
    int slots = int(on(8.0));
    for (int n = 0; n < slots; ++n) {
        float slot = n < 4 ? first[n & 3] : second[n & 3];
        if (slot < 0.0)
            break;
        int caster = int(slot);
        vec4 r0 = texelFetch(objectShadow1, ivec2(0, caster), 0);
        vec4 r1 = texelFetch(objectShadow1, ivec2(1, caster), 0);
        vec4 tile = texelFetch(objectShadow1, ivec2(3, caster), 0);
        vec4 rect = texelFetch(objectShadow1, ivec2(4, caster), 0);
        vec4 world = vec4(inWorld, 1.0);
        vec2 uv = vec2(dot(r0, world), dot(r1, world));
        float inside = step(rect.x, inWorld.x) * step(inWorld.x, rect.y) * step(rect.z, inWorld.y) *
                       step(inWorld.y, rect.w) * step(0.0, uv.x) * step(uv.x, 1.0) * step(0.0, uv.y) * step(uv.y, 1.0);
        float s = texture(objectShadow0, tile.xy + clamp(uv, 0.0, 1.0) * tile.z).a;
        lit *= 1.0 - 0.5 * s * inside;
    }
    float masked = texture(objectShadow3, fract(inWorld.xy / 256.0)).r * 0.0;
    return lit + masked;
}

void main()
{
    fragmentOne = step(0.0, gl_FragCoord.w);
    vec2 uv = drawUv(inUv);
    vec4 color = df.diffuse;
    if (on(df.hasBase) > 0.5) {
        vec4 t = texture(baseTexture, uv);
        color *= t;
        if (on(df.replicateAlpha) > 0.5)
            color.rgb = vec3(t.a) * df.diffuse.rgb;
    }
#ifndef SCENE_PLAIN
    color.a = maskedAlpha(color.a, uv);
#endif
    if (color.a < df.alphaCutoff)
        discard;
    if (on(df.unlit) < 0.5) {
        vec3 light = inLight;
        if (on(df.levelLight) > 0.5 || on(df.lightScale) > 0.0) {
            vec3 lm = texture(lightMap, inUv2).rgb;
            vec3 prev = texture(previousLightMap, inUv2).rgb;
            lm = mix(prev, lm, df.lightMapBlend);
            light = light * 0.0 + lm * max(df.lightScale, 1.0);
        }
#ifndef SCENE_PLAIN
        if (on(fl.casterCount) > 0.5)
            light *= simShadow();
#endif
        float ao = texture(occlusion, gl_FragCoord.xy / vec2(textureSize(occlusion, 0))).r;
        light *= mix(1.0, ao, step(0.5, fl.occlusionApplied));
        color.rgb *= light;
    }
#ifndef SCENE_PLAIN
    if (on(df.hasEnvironment) > 0.5) {
        vec3 n = normalize(inNormal);
        color.rgb += texture(environmentCube, n).rgb * df.environmentCoef;
    }
#endif
    if (on(df.isEmissive) > 0.5)
        color.rgb += df.emissive;
#ifndef SCENE_PLAIN
    if (on(df.hasDetail) > 0.5)
        color.rgb *= texture(detailTexture, uv * df.detailScale).rgb * 2.0;
    if (on(df.selection) > 0.5) {
        // The selection's two rows map a world point to the highlight's coordinates, 0 to 1 over
        // the floor tile or the wall step under the tool: its picture is laid there alone, the
        // rest of the floor level or the wall drawn as it is.
        vec4 world = vec4(inWorld, 1.0);
        vec2 st = vec2(dot(df.selectionColor0, world), dot(df.selectionColor1, world));
        float inside = step(0.0, st.x) * step(st.x, 1.0) * step(0.0, st.y) * step(st.y, 1.0);
        vec4 picked = texture(detailTexture, clamp(st, 0.0, 1.0));
        color.rgb = mix(color.rgb, picked.rgb, picked.a * inside);
    }
    if (on(df.causticsMode) > 0.5) {
        // Lit through the water where the pool-shadow map sees nothing nearer the light.
        vec4 pc = fl.causticsProjection * vec4(inWorld, 1.0);
        vec2 suv = pc.xy / max(pc.w, 1e-6);
        float lit = step(pc.z / max(pc.w, 1e-6) - 0.01, texture(poolShadowPicture, suv).r);
        vec3 local = (fl.waterLocal * vec4(inWorld, 1.0)).xyz;
        vec3 caustic = texture(causticsPicture, local.xy * 0.3).rgb;
        color.rgb += caustic * vec3(df.causticsR, df.causticsG, df.causticsB) * lit * 0.4;
    }
    if (on(df.hasNormalMap) > 0.5 && on(df.floorWallNormals) > 0.5) {
        vec3 nm = texture(normalMap, uv).xyz + texture(floorWallNormalMap, inUv2).xyz;
        color.rgb *= 0.9 + 0.1 * clamp(nm.z, 0.0, 1.0);
    }
    if (on(fl.objectShadowA.z) > 0.5 && on(df.unlit) < 0.5)
        color.rgb *= objectShadow();
#endif
    color.rgb += vec3(0.0 * (lightData[0].x + tileData[0].x));
    outColor = color;
}
