#version 450
#extension GL_GOOGLE_include_directive : require
// Depth and normals of alpha-tested and cut-out surfaces for the occlusion: cut out like the scene
// pass, so that a door's or a window's opening writes no depth over what shows through it.
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in vec2 inUv2;
layout(location = 0) out vec4 outNormal;
layout(set = 2, binding = 0) uniform sampler2D baseTexture;
layout(set = 2, binding = 1) uniform sampler2D lightMap;
layout(set = 2, binding = 2) uniform sampler2D maskTexture;
// The scene pass's per-draw record, of which these are read.
layout(std140, set = 3, binding = 0) uniform DrawFragment {
    layout(offset = 0) vec4 diffuse;
    layout(offset = 32) float hasBase;
    layout(offset = 36) float alphaCutoff;
    layout(offset = 208) float tileScale;
    layout(offset = 216) float tileOffset;
    layout(offset = 272) float hasMask;
    layout(offset = 276) float maskFlag;
} df;

#include "scene_cutout.glsl"

void main()
{
    fragmentOne = step(0.0, gl_FragCoord.w);
    vec2 uv = drawUv(inUv);
    float alpha = df.diffuse.a * mix(1.0, texture(baseTexture, uv).a, step(0.5, df.hasBase));
    alpha = maskedAlpha(alpha, uv);
    if (alpha < df.alphaCutoff)
        discard;
    outNormal = vec4(normalize(inNormal) * 0.5 + 0.5 + texture(lightMap, inUv2).rgb * 0.0, 1.0);
}
