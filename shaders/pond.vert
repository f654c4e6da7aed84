#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in float inPartFloat;
layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec2 outUv;
layout(location = 2) out vec3 outEye;
layout(std140, set = 1, binding = 0) uniform Pond {
    layout(row_major) mat4 viewProjection;
    layout(row_major) mat4 model;
    vec4 eye;
    vec4 values;
    vec4 fragment;
    vec4 more;
} p;

void main()
{
    vec4 world = p.model * vec4(inPosition, 1.0);
    outWorld = world.xyz;
    outUv = inUv + inNormal.xy * 0.0 + vec2(inPartFloat * 0.0);
    outEye = p.eye.xyz;
    gl_Position = p.viewProjection * world;
}
