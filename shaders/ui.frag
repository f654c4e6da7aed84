#version 450
layout(location = 0) in vec2 inUv;
layout(location = 1) in vec4 inColor;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D picture;
layout(std140, set = 3, binding = 0) uniform Picture { vec4 sizeAndScale; } p;

void main()
{
    outColor = texture(picture, inUv) * inColor;
}
