#version 450
layout(location = 1) in vec2 inUv;
layout(location = 0) out vec4 outColor;
layout(set = 2, binding = 0) uniform sampler2D picture;
// 25 weights of a 5 x 5 box, then the tile x, y and the picture size in pixels.
layout(std140, set = 3, binding = 0) uniform Blur { vec4 weights[25]; vec4 tile; } b;

void main()
{
    vec2 size = max(vec2(b.tile.z), vec2(1.0));
    vec4 sum = vec4(0.0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            sum += texture(picture, inUv + vec2(x - 2, y - 2) / size) * b.weights[y * 5 + x].x;
    outColor = sum;
}
