#version 450
// Depth and normals of alpha-tested surfaces for the occlusion: cut out like the scene pass.
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in vec2 inUv2;
layout(location = 0) out vec4 outNormal;
layout(set = 2, binding = 0) uniform sampler2D baseTexture;
layout(set = 2, binding = 1) uniform sampler2D lightMap;
layout(std140, set = 3, binding = 0) uniform DrawFragment {
    layout(offset = 0) vec4 diffuse;
    layout(offset = 32) float hasBase;
    layout(offset = 36) float alphaCutoff;
} df;

void main()
{
    float alpha = df.diffuse.a * mix(1.0, texture(baseTexture, inUv).a, step(0.5, df.hasBase));
    if (alpha < df.alphaCutoff)
        discard;
    outNormal = vec4(normalize(inNormal) * 0.5 + 0.5 + texture(lightMap, inUv2).rgb * 0.0, 1.0);
}
