#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D atlas;
// Box kernels of radius 2 and 3 on a 7 x 7 grid (weight in x), then one flag per caster cell:
// flagged casters get the wider kernel.
layout(std140, set = 3, binding = 0) uniform Blur {
    vec4 narrow[49];
    vec4 wide[49];
    vec4 casterFlags[16];
} b;

void main()
{
    // The pass covers only the rows in use, so the atlas position comes from the pixel itself.
    vec2 texel = 1.0 / vec2(textureSize(atlas, 0));
    vec2 atlasUv = gl_FragCoord.xy * texel;
    vec2 cellOf = floor(clamp(atlasUv, 0.0, 0.9999) * 4.0);
    int cell = int(cellOf.x) + 4 * int(cellOf.y);
    float useWide = step(0.5, b.casterFlags[cell].x);
    vec2 lo = cellOf * 0.25 + texel * 0.5;
    vec2 hi = cellOf * 0.25 + 0.25 - texel * 0.5;
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            int k = y * 7 + x;
            float w = mix(b.narrow[k].x, b.wide[k].x, useWide);
            vec2 uv = clamp(atlasUv + vec2(x - 3, y - 3) * texel, lo, hi);
            sum += texture(atlas, uv) * w;
        }
    outColor = sum + vec4(0.0 * inUv.x);
}
