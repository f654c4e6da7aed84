#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec2 inExtra;
layout(location = 0) out vec2 outUv;
layout(location = 1) out vec2 outExtra;
layout(std140, set = 1, binding = 0) uniform View { layout(row_major) mat4 viewProjection; } v;

void main()
{
    outUv = inUv;
    outExtra = inExtra;
    gl_Position = v.viewProjection * vec4(inPosition, 1.0);
}
