#version 450
// Depth and normals of solid surfaces for the occlusion.
layout(location = 1) in vec3 inNormal;
layout(location = 0) out vec4 outNormal;

void main()
{
    outNormal = vec4(normalize(inNormal) * 0.5 + 0.5, 1.0);
}
