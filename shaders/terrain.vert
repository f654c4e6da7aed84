#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inCell;
layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec2 outCell;
layout(std140, set = 1, binding = 0) uniform View { layout(row_major) mat4 viewProjection; } v;

void main()
{
    outWorld = inPosition;
    outNormal = inNormal;
    outCell = inCell;
    gl_Position = v.viewProjection * vec4(inPosition, 1.0);
}
