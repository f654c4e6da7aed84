#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D occlusion;
layout(set = 2, binding = 1) uniform sampler2D depth;

void main()
{
    vec2 texel = 1.0 / vec2(textureSize(occlusion, 0));
    float center = texture(depth, inUv).r;
    float sum = 0.0;
    float total = 0.0;
    for (int y = -2; y <= 2; ++y)
        for (int x = -2; x <= 2; ++x) {
            vec2 uv = inUv + vec2(x, y) * texel;
            float w = 1.0 / (1.0 + abs(texture(depth, uv).r - center) * 100.0);
            sum += texture(occlusion, uv).r * w;
            total += w;
        }
    float ao = sum / max(total, 1e-6);
    outColor = vec4(ao, ao, ao, 1.0);
}
