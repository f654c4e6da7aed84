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
    // p[0]: paint map size, detail scale, variant cell size, layer count;
    // p[1]: variant map width and height, light-map cells, water shade A;
    // p[2]: water shade B, reflection switch; p[3]: water mode, water level, light level.
    vec2 mapUv = inCell / max(t.p[1].z, 1.0);
    vec2 detailUv = inWorld.xy / max(t.p[0].y, 0.001);
    vec3 color = texture(paintTextures, vec3(detailUv, 0.0)).rgb;
    // Painted layers blend over the first; layers past the count (at most 16) weigh nothing.
    for (int i = 1; i < 16; ++i) {
        float used = step(float(i) + 0.5, t.p[0].w);
        float w = texture(paintWeights, vec3(mapUv, float(i))).r * used;
        float variant = texture(paintVariants, vec3(mapUv, float(i))).r;
        color = mix(color, texture(paintTextures, vec3(detailUv + variant, float(i))).rgb, clamp(w, 0.0, 1.0));
    }
    vec3 light = texture(lightMap, vec3(mapUv, 0.0)).rgb * t.p[3].z;
    float under = step(0.5, t.p[3].x) * step(inWorld.z, t.p[3].y);
    vec3 deep = texture(underwaterGradient, vec2(0.5, clamp((t.p[3].y - inWorld.z) / 10.0, 0.0, 1.0))).rgb;
    color = mix(color, color * deep, under);
    float facing = clamp(dot(normalize(inNormal), vec3(0.0, 0.0, 1.0)), 0.0, 1.0);
    outColor = vec4(color * light * (0.5 + 0.5 * facing), 1.0);
}
