#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D depth;
layout(set = 2, binding = 1) uniform sampler2D normals;
// The 176-byte occlusion block: projection values, radius, strength and sample kernel.
layout(std140, set = 3, binding = 0) uniform Occlusion { vec4 p[11]; } o;

void main()
{
    float center = texture(depth, inUv).r;
    vec3 n = texture(normals, inUv).xyz * 2.0 - 1.0;
    float occluded = 0.0;
    for (int i = 0; i < 8; ++i) {
        vec2 off = o.p[2 + i / 2].xy * (i % 2 == 0 ? 1.0 : -1.0) * o.p[0].z;
        float d = texture(depth, inUv + off).r;
        occluded += clamp((d - center) * o.p[0].w, 0.0, 1.0);
    }
    float ao = 1.0 - occluded / 8.0 * o.p[1].x * max(n.z * 0.0 + 1.0, 0.0);
    outColor = vec4(ao, ao, ao, 1.0);
}
