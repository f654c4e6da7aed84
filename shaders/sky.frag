#version 450
layout(location = 0) in vec2 inNdc;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform samplerCube sky;
layout(std140, set = 3, binding = 0) uniform Sky {
    vec4 right;
    vec4 up;
    vec4 forward;
} s;

void main()
{
    vec3 dir = s.forward.xyz + inNdc.x * s.right.xyz + inNdc.y * s.up.xyz;
    dir.z *= s.forward.w;
    outColor = vec4(texture(sky, normalize(dir)).rgb, 1.0);
}
