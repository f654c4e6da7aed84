#version 450
layout(location = 0) in vec3 inWorld;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec4 inClip;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D reflection;
layout(set = 2, binding = 1) uniform sampler2D normals;

void main()
{
    vec2 screen = inClip.xy / inClip.w * vec2(-0.5, -0.5) + 0.5;
    vec2 ripple = texture(normals, inUv).rg - 0.5;
    outColor = vec4(texture(reflection, screen + ripple * 0.02).rgb, 0.75);
}
