#version 450
layout(location = 0) in vec3 inWorld;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec4 inClip;
layout(location = 3) in vec3 inTint;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D reflection;
layout(set = 2, binding = 1) uniform sampler2D normals;

void main()
{
    // The reflection was drawn with x mirrored.
    vec2 screen = inClip.xy / inClip.w * vec2(-0.5, -0.5) + 0.5;
    vec2 ripple = texture(normals, inWorld.xy * 0.5).rg - 0.5;
    vec3 refl = texture(reflection, screen + ripple * 0.02).rgb;
    outColor = vec4(mix(vec3(0.2, 0.5, 0.7) * inTint, refl, 0.35), 0.6);
}
