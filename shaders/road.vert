#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 2) in float inLayer;
layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec2 outUv;
layout(location = 2) out float outLayer;
layout(std140, set = 1, binding = 0) uniform View { layout(row_major) mat4 viewProjection; } v;

void main()
{
    outWorld = inPosition;
    outUv = inUv;
    outLayer = inLayer;
    gl_Position = v.viewProjection * vec4(inPosition, 1.0);
}
