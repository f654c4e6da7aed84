#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 0) out vec4 outClip;
layout(std140, set = 1, binding = 0) uniform Mirror {
    layout(row_major) mat4 viewProjection;
    layout(row_major) mat4 model;
} m;

void main()
{
    gl_Position = m.viewProjection * (m.model * vec4(inPosition, 1.0));
    outClip = gl_Position;
}
