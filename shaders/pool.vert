#version 450
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 0) out vec3 outWorld;
layout(location = 1) out vec3 outNormal;
layout(location = 2) out vec4 outClip;
layout(location = 3) out vec3 outTint;
// View-projection, model, eye, two wave vectors, tilt, the first scene light's direction and
// colour (w of the colour: 1 when written), caustics brightness, clock.
layout(std140, set = 1, binding = 0) uniform Pool {
    layout(row_major) mat4 viewProjection;
    layout(row_major) mat4 model;
    vec4 eye;
    vec4 waveA;
    vec4 waveB;
    vec4 tilt;
    vec4 lightDirection;
    vec4 lightColor;
    vec4 caustics;
    vec4 clock;
    vec4 unused;
} p;

void main()
{
    vec4 world = p.model * vec4(inPosition, 1.0);
    outWorld = world.xyz;
    outNormal = mat3(p.model) * inNormal;
    gl_Position = p.viewProjection * world;
    outClip = gl_Position;
    outTint = mix(vec3(1.0), p.lightColor.rgb, p.lightColor.w) * (0.5 + 0.5 * p.caustics.rgb) +
              vec3(0.0 * (p.waveA.x + p.waveB.x + p.tilt.x + p.lightDirection.x + p.clock.x + p.unused.x + p.eye.x));
}
