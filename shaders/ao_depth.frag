#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D depth;
layout(set = 2, binding = 1) uniform sampler2D normals;
layout(std140, set = 3, binding = 0) uniform Params { vec4 p[4]; } u;

void main()
{
    float d = texture(depth, inUv).r;
    float z = u.p[0].x / max(d * u.p[0].y + u.p[0].z, 1e-6);
    outColor = vec4(z, texture(normals, inUv).xy, 1.0);
}
