#version 450
layout(location = 0) in vec3 inWorld;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inCell;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2DArray paintTextures;
layout(set = 2, binding = 1) uniform sampler2DArray paintWeights;
layout(set = 2, binding = 2) uniform sampler2DArray paintVariants;
layout(set = 2, binding = 3) uniform sampler2DArray lightMap;
layout(set = 2, binding = 4) uniform sampler2D underwaterGradient;
layout(std140, set = 3, binding = 0) uniform Terrain { vec4 p[4]; } t;

void main()
{
    // p[0]: cells across, detail scale, light-map cells, paint layer count.
    float cells = max(t.p[0].x, 1.0);
    vec2 mapUv = inCell / cells;
    vec2 detailUv = inCell * 16.0 / max(t.p[0].y, 1.0);
    // Painted layers blend over the first; layers past the count (at most 16) weigh nothing.
    vec3 color = texture(paintTextures, vec3(detailUv, 0.0)).rgb;
    for (int i = 1; i < 16; ++i) {
        float used = step(float(i) + 0.5, t.p[0].w);
        float w = texture(paintWeights, vec3(mapUv, float(i))).r * used;
        float variant = texture(paintVariants, vec3(mapUv, float(i))).r;
        color = mix(color, texture(paintTextures, vec3(detailUv + variant, float(i))).rgb, clamp(w, 0.0, 1.0));
    }
    vec3 light = texture(lightMap, vec3(mapUv, 0.0)).rgb;
    if (inWorld.z < t.p[1].x)
        color *= texture(underwaterGradient, vec2(clamp((t.p[1].x - inWorld.z) / 10.0, 0.0, 1.0), 0.5)).rgb;
    outColor = vec4(color * light * max(t.p[1].y, 0.0001) * dot(normalize(inNormal), vec3(0.0, 0.0, 1.0)), 1.0);
}
