#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in float inPartFloat;
layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec2 outUv;
layout(location = 2) out vec4 outClip;
layout(std140, set = 1, binding = 0) uniform Surface {
    layout(row_major) mat4 viewProjection;
    layout(row_major) mat4 model;
    vec4 eye;
    vec4 values[3];
} s;

void main()
{
    vec4 world = s.model * vec4(inPosition, 1.0);
    outWorld = world.xyz;
    outUv = inUv + inNormal.xy * 0.0 + vec2(inPartFloat * 0.0) + s.values[0].xy * s.values[0].z;
    gl_Position = s.viewProjection * world;
    outClip = gl_Position;
}
