#version 450
#extension GL_GOOGLE_include_directive : require
#include "scene_blocks.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in float inPartFloat;
layout(location = 6) in vec2 inUv2;
layout(location = 7) in vec3 inTangent;
layout(location = 8) in vec3 inBitangent;

layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outUv;
layout(location = 3) out vec2 outUv2;
layout(location = 4) out vec3 outLight;
layout(location = 5) out float outPartFloat;
layout(location = 6) out vec3 outTangent;
layout(location = 7) out vec3 outBitangent;

void main()
{
    vec4 world = dv.model * vec4(inPosition, 1.0);
    vec3 n = normalize(mat3(dv.model) * inNormal + vec3(0.0, 0.0, 1e-6));
    outWorld = world.xyz;
    outNormal = n;
    outUv = inUv;
    outUv2 = inUv2;
    outLight = sceneLight(world.xyz, n);
    outPartFloat = inPartFloat;
    outTangent = mat3(dv.model) * inTangent;
    outBitangent = mat3(dv.model) * inBitangent;
    gl_Position = dv.viewProjection * world;
}
