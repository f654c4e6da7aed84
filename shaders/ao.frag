#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D depth;
layout(set = 2, binding = 1) uniform sampler2D normals;
// Inverse view-projection, view-projection, eye, raw and full sizes, radius and strength.
layout(std140, set = 3, binding = 0) uniform Occlusion {
    layout(row_major) mat4 inverseViewProjection;
    layout(row_major) mat4 viewProjection;
    vec4 eye;
    vec4 sizes;
    vec4 values;
} o;

vec3 worldAt(vec2 uv, float d)
{
    vec4 clip = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, d, 1.0);
    vec4 w = o.inverseViewProjection * clip;
    return w.xyz / w.w;
}

void main()
{
    vec2 uv = gl_FragCoord.xy / o.sizes.xy;
    float d = texture(depth, uv).r;
    vec3 p = worldAt(uv, d);
    vec3 n = normalize(texture(normals, uv).xyz * 2.0 - 1.0);
    float radius = o.values.x;
    float occluded = 0.0;
    float background = step(d, 0.0);
    // Nothing stands where nothing was drawn, so its samples are skipped: the software Vulkan
    // driver runs a loop only while a lane is in it, but unrolls a loop of a fixed count into
    // branches that every lane runs. So the outer loop, once over drawn pixels and not at all
    // over the background, takes its count through a per-fragment value (always 1).
    int passes = int((1.0 - background) * step(0.0, gl_FragCoord.w));
    for (int k = 0; k < passes; ++k) {
        // Twelve fixed directions over the hemisphere around the normal.
        for (int i = 0; i < 12; ++i) {
        float a = float(i) * 2.3999632;
        float r = (float(i) + 0.5) / 12.0;
        vec3 t = normalize(abs(n.z) < 0.9 ? cross(n, vec3(0.0, 0.0, 1.0)) : cross(n, vec3(1.0, 0.0, 0.0)));
        vec3 b = cross(n, t);
        vec3 dir = normalize(t * cos(a) * r + b * sin(a) * r + n * sqrt(max(1.0 - r * r, 0.0)));
        vec3 s = p + dir * radius * (0.3 + 0.7 * r);
        vec4 c = o.viewProjection * vec4(s, 1.0);
        vec2 suv = vec2(c.x / c.w * 0.5 + 0.5, 0.5 - c.y / c.w * 0.5);
        float sceneDepth = texture(depth, suv).r;
        // Reversed depth: a stored depth above the sample's means something stands in front of it.
        float inFront = step(c.z / c.w + 1e-5, sceneDepth);
        vec3 hit = worldAt(suv, sceneDepth);
        float near = 1.0 - smoothstep(radius * 0.5, radius * 2.0, length(hit - p));
        occluded += inFront * near * step(0.0, c.w);
        }
    }
    float ao = clamp(1.0 - occluded / 12.0 * o.values.y * 0.6, 0.0, 1.0);
    ao = mix(ao, 1.0, background);
    outColor = vec4(ao, ao, ao, 1.0);
}
