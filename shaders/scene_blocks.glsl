// The per-draw vertex record of the scene pipelines. Offsets are the byte layout the
// renderer fills on the CPU; the skinned pipelines read the four trailing members too.
layout(std140, set = 1, binding = 0) uniform DrawVertex {
    layout(offset = 0, row_major) mat4 viewProjection;
    layout(offset = 64, row_major) mat4 model;
    layout(offset = 128) vec3 ambient;
    layout(offset = 140) float lightingMode;
    layout(offset = 144) vec4 lightDirection[8];
    layout(offset = 272) vec4 lightColor[8];
    layout(offset = 400) vec4 lightPosition[8];
    layout(offset = 528) vec4 lightCone[8];
    layout(offset = 656) vec3 fillColor;
    layout(offset = 668) float fillStrength;
    layout(offset = 672) float pickedCount;
    layout(offset = 676) float picked0;
    layout(offset = 680) float picked1;
    layout(offset = 684) float picked2;
    layout(offset = 688) vec3 eye;
    // Above 0 for a draw of several instances of one part, whose model rows come per instance:
    // the first one's place among the frame's instance rows, plus one.
    layout(offset = 700) int instanceFirst;
    layout(offset = 704) vec3 specularColor;
    layout(offset = 716) float specularPower;
#ifdef SKINNED
    layout(offset = 720) int boneOffset;
    layout(offset = 724) int morphOffset;
    layout(offset = 736) vec4 instanceParams;
#endif
} dv;

// Loops here run a fixed count without branching on block values: the software Vulkan driver
// recompiles a shader for every draw whose loops depend on uniform values.
vec3 sceneLight(vec3 worldPos, vec3 n)
{
    vec3 sum = dv.ambient;
    for (int i = 0; i < 8; ++i) {
        vec3 c = dv.lightColor[i].rgb;
        vec4 dir = dv.lightDirection[i];
        vec3 toLight = dv.lightPosition[i].xyz - worldPos;
        float d2 = max(dot(toLight, toLight), 1e-12);
        float positional = step(1e-30, dir.w);
        vec3 lp = toLight * inversesqrt(d2);
        vec3 ld = normalize(dir.xyz + vec3(0.0, 0.0, 1e-12));
        vec3 l = mix(ld, lp, positional);
        float inRange = mix(1.0, step(d2, dir.w), positional);
        float fade = mix(1.0, 1.0 / (1.0 + dv.lightPosition[i].w * d2), positional);
        float cone = clamp((dot(-lp, ld) - dv.lightCone[i].x) * dv.lightCone[i].y, 0.0, 1.0);
        fade *= mix(1.0, cone, step(0.5, dv.lightCone[i].z) * positional);
        sum += c * max(dot(n, l), 0.0) * fade * inRange;
    }
    sum += dv.fillColor * max(dv.fillStrength, 0.0) * (1.0 - step(2.5, dv.lightingMode));
    return mix(vec3(1.0), sum, step(0.5, dv.lightingMode));
}
