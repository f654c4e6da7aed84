#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D halfOcclusion;
layout(set = 2, binding = 1) uniform sampler2D halfDepth;
layout(set = 2, binding = 2) uniform sampler2D fullDepth;

void main()
{
    float d = texture(fullDepth, inUv).r;
    float hd = texture(halfDepth, inUv).r;
    float w = 1.0 / (1.0 + abs(hd - d) * 100.0);
    float ao = mix(1.0, texture(halfOcclusion, inUv).r, w);
    outColor = vec4(ao, ao, ao, 1.0);
}
