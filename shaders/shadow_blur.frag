#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D atlas;
// Tap offsets and weights of the blur, then the texel size.
layout(std140, set = 3, binding = 0) uniform Blur { vec4 taps[113]; vec4 texel; } b;

void main()
{
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 113; ++i)
        sum += texture(atlas, inUv + b.taps[i].xy * b.texel.xy) * b.taps[i].z;
    outColor = sum;
}
