#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D atlas;
// cell rectangle (x, y, width, height), brightness (rgba).
layout(std140, set = 3, binding = 0) uniform Cell { vec4 rect; vec4 brightness; } c;

void main()
{
    outColor = texture(atlas, c.rect.xy + fract(inUv) * c.rect.zw) * c.brightness;
}
