#version 450
layout(location = 0) in vec3 inWorld;
layout(location = 1) in vec2 inCell;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D reflection;
layout(set = 2, binding = 1) uniform sampler2D waterTexture;
// colour (4), target width and height, reflection strength, values, clock.
layout(std140, set = 3, binding = 0) uniform Sea { vec4 a; vec4 b; vec4 c; } s;

void main()
{
    vec2 screen = gl_FragCoord.xy / max(s.b.xy, vec2(1.0));
    screen.x = 1.0 - screen.x;  // the reflection was drawn with x mirrored
    vec2 ripple = texture(waterTexture, inCell * 0.25 + vec2(s.c.y * 0.01)).rg - 0.5;
    vec3 refl = texture(reflection, screen + ripple * 0.02).rgb;
    outColor = vec4(mix(s.a.rgb, refl, s.b.z), s.a.a);
}
