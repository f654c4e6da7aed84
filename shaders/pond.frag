#version 450
layout(location = 0) in vec3 inWorld;
layout(location = 1) in vec2 inUv;
layout(location = 2) in vec3 inEye;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform samplerCube environment;
layout(set = 2, binding = 1) uniform sampler2D normals0;
layout(set = 2, binding = 2) uniform sampler2D normals1;
layout(std140, set = 3, binding = 0) uniform PondFragment { vec4 values; } f;

void main()
{
    vec3 n = normalize(texture(normals0, inUv + f.values.x).xyz + texture(normals1, inUv - f.values.x).xyz - 1.0);
    vec3 v = normalize(inWorld - inEye);
    vec3 c = texture(environment, reflect(v, n.xzy)).rgb;
    outColor = vec4(c * f.values.rgb * 0.7, 0.7);
}
