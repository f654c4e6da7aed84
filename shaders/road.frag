#version 450
layout(location = 0) in vec3 inWorld;
layout(location = 1) in vec2 inUv;
layout(location = 2) in float inLayer;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2DArray roadTextures;
layout(set = 2, binding = 1) uniform sampler2DArray lightMap;
layout(std140, set = 3, binding = 0) uniform Road { vec4 extent; } r;

void main()
{
    vec4 c = texture(roadTextures, vec3(inUv, inLayer));
    vec3 light = texture(lightMap, vec3(inWorld.xy / max(r.extent.x, 1.0), 0.0)).rgb;
    outColor = vec4(c.rgb * light, c.a);
}
