// What the scene's fragment shader and the occlusion depth pass share, so that both read a draw's
// texture at the same place and cut it out the same way. The includer declares the per-draw
// block `df` (with tileScale, tileOffset, hasMask and maskFlag) and the sampler `maskTexture`
// before including this, and sets fragmentOne first thing in main().

// Branches read the block's values through on(): the software Vulkan driver (lavapipe) inlines
// block values that branches depend on alone and compiles a fresh copy of the shader for every
// draw, costing milliseconds and a JIT allocation per draw. A per-fragment factor (always 1)
// keeps the conditions its own.
float fragmentOne;
float on(float value)
{
    return value * fragmentOne;
}

// The texture coordinates of a draw: an animated texture shows one tile of its strip.
vec2 drawUv(vec2 uv)
{
    if (on(df.tileScale) > 0.0 && on(df.tileScale) < 1.0)
        uv.x = uv.x * df.tileScale + df.tileOffset;
    return uv;
}

// The alpha that a draw's cut-out mask leaves of `alpha` at uv. The mask's value, inverted when
// the draw's flag says so, opens a hole below one half, also in opaque draws whose alpha cutoff
// is 0: such a fragment is discarded. Above it, the value scales the alpha.
float maskedAlpha(float alpha, vec2 uv)
{
    if (on(df.hasMask) > 0.5) {
        float m = texture(maskTexture, uv).a;
        m = df.maskFlag > 0.5 ? 1.0 - m : m;
        if (m < 0.5)
            discard;
        alpha *= m;
    }
    return alpha;
}
