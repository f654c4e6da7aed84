#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D occlusion;
layout(set = 2, binding = 1) uniform sampler2D depth;

// A 5 x 5 depth-weighted blur. The taps are read four at a time (nine gathers of 2 x 2 texels
// over a 6 x 6 square whose last row and column weigh nothing): the software Vulkan driver pays
// for every read of every fragment, and a gather costs it about what one filtered read does.
void main()
{
    vec2 texel = 1.0 / vec2(textureSize(occlusion, 0));
    float center = texture(depth, inUv).r;
    float sum = 0.0;
    float total = 0.0;
    for (int y = -2; y <= 2; y += 2)
        for (int x = -2; x <= 2; x += 2) {
            // Texels (x, y) to (x + 1, y + 1) from this pixel's, in the gather's order:
            // (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y).
            vec2 uv = inUv + (vec2(x, y) + 0.5) * texel;
            vec4 d = textureGather(depth, uv, 0);
            vec4 a = textureGather(occlusion, uv, 0);
            vec4 w = 1.0 / (1.0 + abs(d - center) * 100.0);
            w *= vec4(step(float(y), 1.0), step(float(x), 1.0) * step(float(y), 1.0), step(float(x), 1.0), 1.0);
            sum += dot(a, w);
            total += dot(w, vec4(1.0));
        }
    float ao = sum / max(total, 1e-6);
    outColor = vec4(ao, ao, ao, 1.0);
}
