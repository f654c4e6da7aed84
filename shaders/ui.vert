#version 450
layout(location = 0) in vec2 inPixel;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec4 inColor;
layout(location = 0) out vec2 outUv;
layout(location = 1) out vec4 outColor;
layout(std140, set = 1, binding = 0) uniform Target { vec4 size; } t;

void main()
{
    outUv = inUv;
    outColor = inColor;
    vec2 ndc = inPixel / max(t.size.xy, vec2(1.0)) * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
