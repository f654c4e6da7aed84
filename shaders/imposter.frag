#version 450
layout(location = 0) in vec2 inUv;
layout(location = 1) in vec2 inExtra;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D picture;
// values (3), parameter A, parameter B, light tint (3), fade.
layout(std140, set = 3, binding = 0) uniform Imposter { vec4 a; vec4 b; vec4 c; } p;

void main()
{
    vec4 t = texture(picture, inUv);
    float cutoff = p.a.w;
    if (cutoff >= 0.0 && t.a < cutoff)
        discard;
    vec3 tint = vec3(p.b.y, p.b.z, p.b.w);
    outColor = vec4(t.rgb * tint, t.a * p.c.x);
}
