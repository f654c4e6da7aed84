#version 450
layout(location = 0) in vec4 inClip;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D reflection;

void main()
{
    // The reflection was drawn with x mirrored, so a point of the mirror sits at -x there.
    vec2 screen = inClip.xy / inClip.w * vec2(-0.5, -0.5) + 0.5;
    outColor = vec4(texture(reflection, screen).rgb, 1.0);
}
