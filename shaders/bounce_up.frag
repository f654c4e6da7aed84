#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D bounceHalf;
layout(set = 2, binding = 1) uniform sampler2D occlusion;
layout(set = 2, binding = 2) uniform sampler2D halfDepth;
layout(set = 2, binding = 3) uniform sampler2D fullDepth;

void main()
{
    float w = 1.0 / (1.0 + abs(texture(halfDepth, inUv).r - texture(fullDepth, inUv).r) * 100.0);
    vec3 bounce = mix(vec3(1.0), texture(bounceHalf, inUv).rgb, w);
    outColor = vec4(bounce * texture(occlusion, inUv).r, 1.0);
}
