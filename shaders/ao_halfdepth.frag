#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D depth;

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(depth, 0));
    float a = texture(depth, inUv + texel * vec2(-0.5, -0.5)).r;
    float b = texture(depth, inUv + texel * vec2(0.5, -0.5)).r;
    float c = texture(depth, inUv + texel * vec2(-0.5, 0.5)).r;
    float d = texture(depth, inUv + texel * vec2(0.5, 0.5)).r;
    outColor = vec4(max(max(a, b), max(c, d)));
}
