// The unskinned scene vertex shader, included by scene.vert (every output) and scene_depth.vert
// (SCENE_DEPTH defined: the normal and texture coordinates alone, for the occlusion's depth and
// normals pass; the software Vulkan driver would work out the lights of every vertex for
// nothing, on the one thread that shades all vertices).
#include "scene_blocks.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in float inPartFloat;
layout(location = 6) in vec2 inUv2;
layout(location = 7) in vec3 inTangent;
layout(location = 8) in vec3 inBitangent;

// The model rows of this instance, in a draw of several instances of one part.
layout(location = 9) in vec4 inModel0;
layout(location = 10) in vec4 inModel1;
layout(location = 11) in vec4 inModel2;

layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outUv;
layout(location = 3) out vec2 outUv2;
#ifndef SCENE_DEPTH
layout(location = 0) out vec3 outWorld;
layout(location = 4) out vec3 outLight;
layout(location = 5) out float outPartFloat;
layout(location = 6) out vec3 outTangent;
layout(location = 7) out vec3 outBitangent;
#endif
// Bit for bit the same in both, as the main pass tests its depth against the occlusion pass's.
invariant gl_Position;

// The model of this vertex's instance: its rows in a draw of several instances, else the
// record's. A select rather than a branch: the software Vulkan driver compiles a shader anew for
// every value of a block member that a branch depends on alone.
mat4 drawModel()
{
    bvec4 instanced = bvec4(dv.instanceFirst > 0);
    mat4 own = transpose(mat4(inModel0, inModel1, inModel2, vec4(0.0, 0.0, 0.0, 1.0)));
    return mat4(mix(dv.model[0], own[0], instanced), mix(dv.model[1], own[1], instanced),
                mix(dv.model[2], own[2], instanced), mix(dv.model[3], own[3], instanced));
}

void main()
{
    mat4 model = drawModel();
    vec4 world = model * vec4(inPosition, 1.0);
    vec3 n = normalize(mat3(model) * inNormal + vec3(0.0, 0.0, 1e-6));
    outNormal = n;
    outUv = inUv;
    outUv2 = inUv2;
#ifndef SCENE_DEPTH
    outWorld = world.xyz;
    outLight = sceneLight(world.xyz, n);
    outPartFloat = inPartFloat;
    outTangent = mat3(model) * inTangent;
    outBitangent = mat3(model) * inBitangent;
#endif
    gl_Position = dv.viewProjection * world;
}
