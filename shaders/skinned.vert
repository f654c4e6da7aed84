#version 450
#extension GL_GOOGLE_include_directive : require
#define SKINNED
#include "scene_blocks.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in float inPartFloat;
layout(location = 4) in uvec4 inBones;
layout(location = 5) in vec4 inWeights;
layout(location = 6) in vec2 inUv2;
layout(location = 7) in vec3 inTangent;
layout(location = 8) in vec3 inBitangent;
layout(location = 9) in uint inMorphBlock;
layout(location = 10) in vec2 inSkinExtra;

// Bones (three rows of four floats each) and morph weights of every posed instance.
layout(std430, set = 0, binding = 0) readonly buffer FloatPool { vec4 pool[]; };
// Morph blocks of the mesh: eight position entries, then eight normal entries.
layout(std430, set = 0, binding = 1) readonly buffer Morphs { vec4 morphs[]; };

layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outUv;
layout(location = 3) out vec2 outUv2;
layout(location = 4) out vec3 outLight;
layout(location = 5) out float outPartFloat;
layout(location = 6) out vec3 outTangent;
layout(location = 7) out vec3 outBitangent;

mat4 bone(uint index)
{
    int base = (dv.boneOffset + int(index)) * 3;
    return transpose(mat4(pool[base], pool[base + 1], pool[base + 2], vec4(0.0, 0.0, 0.0, 1.0)));
}

float morphWeight(float id)
{
    if (dv.morphOffset < 0 || id < 0.0)
        return 0.0;
    int i = int(id);
    return pool[dv.morphOffset + i / 4][i % 4];
}

void main()
{
    vec3 position = inPosition;
    vec3 normal = inNormal;
    if (inMorphBlock != 0xFFFFFFFFu && dv.morphOffset >= 0) {
        int base = int(inMorphBlock) * 16;
        for (int s = 0; s < 8; ++s) {
            vec4 p = morphs[base + s];
            float w = morphWeight(p.w);
            position += p.xyz * w;
            normal += morphs[base + 8 + s].xyz * w;
        }
    }
    mat4 skin = mat4(0.0);
    float total = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (inWeights[k] > 0.0) {
            skin += bone(inBones[k]) * inWeights[k];
            total += inWeights[k];
        }
    }
    if (total <= 0.0)
        skin = mat4(1.0);
    vec4 local = skin * vec4(position, 1.0);
    vec4 world = dv.model * local;
    vec3 n = normalize(mat3(dv.model) * (mat3(skin) * normal) + vec3(0.0, 0.0, 1e-6));
    outWorld = world.xyz;
    outNormal = n;
    outUv = inUv + inSkinExtra * 0.0;
    outUv2 = inUv2;
    outLight = sceneLight(world.xyz, n);
    outPartFloat = inPartFloat + dv.instanceParams.x * 0.0;
    outTangent = mat3(dv.model) * (mat3(skin) * inTangent);
    outBitangent = mat3(dv.model) * (mat3(skin) * inBitangent);
    gl_Position = dv.viewProjection * world;
}
