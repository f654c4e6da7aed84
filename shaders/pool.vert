#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec4 outClip;
layout(std140, set = 1, binding = 0) uniform Pool {
    layout(row_major) mat4 viewProjection;
    layout(row_major) mat4 model;
    layout(row_major) mat4 reflection;
    vec4 eye;
    vec4 values[4];
} p;

void main()
{
    vec4 world = p.model * vec4(inPosition, 1.0);
    outWorld = world.xyz;
    outNormal = mat3(p.model) * inNormal;
    gl_Position = p.viewProjection * world;
    outClip = gl_Position;
}
