#version 450
// One triangle that covers the whole target; full-screen passes bind no vertex buffer.
layout(location = 0) out vec2 outNdc;
layout(location = 1) out vec2 outUv;

void main()
{
    vec2 p = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    outUv = p;
    outNdc = vec2(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0);
    gl_Position = vec4(outNdc, 0.0, 1.0);
}
