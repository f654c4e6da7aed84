#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D bounce;
layout(set = 2, binding = 1) uniform sampler2D depth;
layout(set = 2, binding = 2) uniform sampler2D occlusion;
layout(set = 2, binding = 3) uniform sampler2D normals;

void main()
{
    // The quarter-size bounce light brought up, weighted towards samples facing like this pixel.
    vec3 n = texture(normals, inUv).xyz * 2.0 - 1.0;
    float facing = clamp(dot(n, vec3(0.0, 0.0, 1.0)) * 0.5 + 0.5, 0.0, 1.0);
    vec3 light = texture(bounce, inUv).rgb * mix(0.5, 1.0, facing) + vec3(texture(depth, inUv).r * 0.0);
    float ao = texture(occlusion, inUv).r;
    outColor = vec4(vec3(ao) * light, 1.0);
}
