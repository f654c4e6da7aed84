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

// The model rows (three vec4 each) of the instances drawn together by one draw.
layout(std430, set = 0, binding = 0) readonly buffer InstanceModels { vec4 instanceRows[]; };

layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outUv;
layout(location = 3) out vec2 outUv2;
layout(location = 4) out vec3 outLight;
layout(location = 5) out float outPartFloat;
layout(location = 6) out vec3 outTangent;
layout(location = 7) out vec3 outBitangent;

// A select rather than a branch: the software driver compiles a shader anew for every value of a
// block member a branch depends on. Every bound instance buffer holds at least one instance.
mat4 drawModel()
{
    bool instanced = dv.instanceFirst > 0;
    int base = (max(dv.instanceFirst - 1, 0) + gl_InstanceIndex) * 3;
    vec4 r0 = instanceRows[base], r1 = instanceRows[base + 1], r2 = instanceRows[base + 2];
    mat4 own = transpose(mat4(r0, r1, r2, vec4(0.0, 0.0, 0.0, 1.0)));
    return mat4(instanced ? own[0] : dv.model[0], instanced ? own[1] : dv.model[1], instanced ? own[2] : dv.model[2],
                instanced ? own[3] : dv.model[3]);
}

void main()
{
    mat4 model = drawModel();
    vec4 world = model * vec4(inPosition, 1.0);
    vec3 n = normalize(mat3(model) * inNormal + vec3(0.0, 0.0, 1e-6));
    outWorld = world.xyz;
    outNormal = n;
    outUv = inUv;
    outUv2 = inUv2;
    outLight = sceneLight(world.xyz, n);
    outPartFloat = inPartFloat;
    outTangent = mat3(model) * inTangent;
    outBitangent = mat3(model) * inBitangent;
    gl_Position = dv.viewProjection * world;
}
