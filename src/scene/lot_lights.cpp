/*
 * Turns one state of the lighting settings into an ObjectLighting block: the skylight becomes the
 * ambient term, and the named lights become unit directions with colours relative to it.
 */
#include "scene/lot_lights.hpp"

#include <cmath>
#include <string_view>

namespace ts2::scene {

ObjectLighting lightsFromSettings(const content::Lighting::State& state) {
    ObjectLighting block;
    const content::Lighting::Vector sky = state.skylight.value_or(content::Lighting::Vector{});
    block.ambient = {sky.x, sky.y, sky.z};
    block.scalar = 0;
    block.tint = {1, 1, 1};
    for (const std::string_view name : {"sun", "fill1", "sky", "simFill1", "simFill2"}) {
        const auto it = state.lights.find(std::string(name));
        if (it == state.lights.end()) continue;
        const auto& light = it->second;
        const auto& d = light.direction;
        const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // A direction of zero length, or one that is not a number, fails this test and drops the
        // light before the division.
        if (!(length > 0.0f)) continue;
        ObjectLight record;
        record.direction = {d.x / length, d.y / length, d.z / length};
        // With a sky of 0.4, a light of colour 0.9 and value 2 gives 1.0; a channel darker than
        // the sky comes out negative.
        record.color = {(light.color.x - sky.x) * light.value, (light.color.y - sky.y) * light.value,
                        (light.color.z - sky.z) * light.value};
        record.sun = name == "sun";
        (name.starts_with("sim") ? block.simLights : block.lights).push_back(record);
    }
    return block;
}

std::optional<ObjectLighting> dayLighting(const content::Lighting& lighting) {
    const auto* state = lighting.stateOf("day");
    if (state == nullptr) return std::nullopt;
    return lightsFromSettings(*state);
}

} // namespace ts2::scene
