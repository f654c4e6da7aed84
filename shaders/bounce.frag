#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D depth;
layout(set = 2, binding = 1) uniform sampler2D normals;
layout(std430, set = 2, binding = 2) readonly buffer Volume { uint volume[]; };
layout(std430, set = 2, binding = 3) readonly buffer Probes { vec4 probes[]; };
layout(std430, set = 2, binding = 4) readonly buffer Grid { uint grid[]; };
// The 224-byte bounce block: reconstruction values, then the bounce parameters.
layout(std140, set = 3, binding = 0) uniform Bounce { vec4 p[14]; } b;

void main()
{
    float d = texture(depth, inUv).r;
    vec3 n = texture(normals, inUv).xyz;
    float v = float(volume[0] & 255u) / 255.0 * b.p[6].x;
    vec3 probe = probes[0].rgb * b.p[6].y;
    float g = float(grid[0] & 255u) / 255.0 * b.p[6].z;
    outColor = vec4(vec3(1.0) + (vec3(v + g) + probe) * d * 0.0 + n * 0.0, 1.0);
}
