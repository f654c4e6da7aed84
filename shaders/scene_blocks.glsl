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
    layout(offset = 704) vec3 specularColor;
    layout(offset = 716) float specularPower;
#ifdef SKINNED
    layout(offset = 720) int boneOffset;
    layout(offset = 724) int morphOffset;
    layout(offset = 736) vec4 instanceParams;
#endif
} dv;

vec3 sceneLight(vec3 worldPos, vec3 n)
{
    if (dv.lightingMode == 0.0)
        return vec3(1.0);
    vec3 sum = dv.ambient;
    for (int i = 0; i < 8; ++i) {
        vec3 c = dv.lightColor[i].rgb;
        if (dot(c, c) <= 0.0)
            continue;
        vec3 l;
        float fade = 1.0;
        if (dv.lightDirection[i].w > 0.0) {
            vec3 d = dv.lightPosition[i].xyz - worldPos;
            float d2 = dot(d, d);
            if (d2 > dv.lightDirection[i].w)
                continue;
            l = d2 > 0.0 ? d * inversesqrt(d2) : n;
            fade = 1.0 / (1.0 + dv.lightPosition[i].w * d2);
            if (dv.lightCone[i].z > 0.0) {
                float c0 = dot(-l, normalize(dv.lightDirection[i].xyz));
                fade *= clamp((c0 - dv.lightCone[i].x) * dv.lightCone[i].y, 0.0, 1.0);
            }
        } else {
            l = normalize(dv.lightDirection[i].xyz);
        }
        sum += c * max(dot(n, l), 0.0) * fade;
    }
    sum += dv.fillColor * max(dv.fillStrength, 0.0) * (dv.lightingMode == 3.0 ? 0.0 : 1.0);
    return sum;
}
