/*
 * Fills one Settings from an environment's state and the lighting settings' global values.
 * readSettings finds the state by name and resolves each field through the small lookups above it:
 * where a field may be set per state, the state's value wins, then the global one, then a fixed
 * default. Those lookups only read their arguments, so their order matters just where one field is
 * copied from another. Fields not assigned here keep the defaults of the Settings struct.
 */
#include "scene/lot_lighting_settings.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace ts2::scene::lotlighting {

namespace {

using content::settingFloat;

float global(const content::Lighting& lighting, std::string_view name, float fallback) {
    return settingFloat(lighting, name, fallback);
}

// A light of the state with a direction, its direction made unit length; none otherwise.
std::optional<DirectionalLight> directional(const content::Lighting::State& state, const char* name) {
    const auto it = state.lights.find(name);
    if (it == state.lights.end()) return std::nullopt;
    const content::Lighting::Vector& d = it->second.direction;
    // Squaring in double keeps very large or very small float components from overflowing or
    // vanishing. Direction (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    // Written as a negation so that a NaN length is turned away along with zero; either would
    // spoil the division below.
    if (!(length > 0)) return std::nullopt;
    const content::Lighting::Vector& c = it->second.color;
    return DirectionalLight{
        {c.x, c.y, c.z}, it->second.value, {float(d.x / length), float(d.y / length), float(d.z / length)}};
}

Color colorOf(const content::Lighting::Vector& v) { return {v.x, v.y, v.z}; }

} // namespace

float settingValue(const content::Lighting& lighting, const content::Lighting::State& state, std::string_view name,
                   std::string_view globalName, float fallback) {
    const auto it = state.diffParams.find(std::string(name));
    // Only the first number counts, and a stored 0 is a real value that hides the global one.
    if (it != state.diffParams.end() && !it->second.empty()) return it->second[0];
    return global(lighting, globalName, fallback);
}

Color globalColor(const content::Lighting& lighting, std::string_view globalName) {
    Color color{1, 1, 1};
    const auto it = lighting.variables.find(std::string(globalName));
    if (it == lighting.variables.end()) return color;
    const std::string& text = it->second;
    const char* p = text.c_str();
    // For "(0.5, 0.25)" the bracket is skipped and 0.5 read, then the comma and space are skipped
    // and 0.25 read; the closing bracket ends the loop, so the third component stays 1.
    for (float& component : color) {
        while (*p == '(' || *p == ',' || std::isspace(static_cast<unsigned char>(*p))) ++p;
        if (*p == ')') break;
        char* end = nullptr;
        const float value = std::strtof(p, &end);
        // No number could be read here, so this component and the ones after it keep their 1.
        if (end == p) break;
        component = value;
        p = end;
    }
    return color;
}

Color settingColor(const content::Lighting& lighting, const content::Lighting::State& state, std::string_view name,
                   std::string_view globalName) {
    const auto it = state.diffParams.find(std::string(name));
    // A list with fewer than three numbers is passed over as a whole; its numbers are not mixed
    // with the global colour.
    if (it != state.diffParams.end() && it->second.size() >= 3) return {it->second[0], it->second[1], it->second[2]};
    return globalColor(lighting, globalName);
}

PortalSetting portalSettings(const content::Lighting::State& state, std::string_view name) {
    const auto it = state.modifiers.find(std::string(name));
    if (it == state.modifiers.end()) return kDefaultPortalSetting;
    const auto& m = it->second;
    // The state keeps both strengths before both falloff factors, while PortalSetting pairs them
    // by light: 0.5, 0.7, 2, 3 becomes 0.5, 2, 0.7, 3.
    return {m[0], m[2], m[1], m[3]};
}

RoomSettings readRoomSettings(const content::Lighting& lighting, std::string_view prefix) {
    RoomSettings room;
    // The bare value serves as the fallback for the prefixed one. With the prefix "sim:",
    // roomSpecular is taken from "sim:roomSpecular", then from "roomSpecular", then from the
    // struct's 0.8.
    const auto read = [&](std::string_view key, float fallback) {
        const float bare = global(lighting, key, fallback);
        return global(lighting, std::string(prefix) + std::string(key), bare);
    };
    // Converting a float outside the 32-bit range is undefined, so it is clamped first; 2147483520
    // is the largest float below 2^31. Fractions are cut off, so 3.7 becomes 3.
    room.roomLightingType = static_cast<std::int32_t>(
        std::clamp(read("roomLightingType", float(room.roomLightingType)), -2147483520.0f, 2147483520.0f));
    room.roomOverallStrength = read("roomOverallStrength", room.roomOverallStrength);
    room.roomBounceStrength = read("roomBounceStrength", room.roomBounceStrength);
    room.roomBounceCrossover = read("roomBounceCrossover", room.roomBounceCrossover);
    room.roomSideStrength = read("roomSideStrength", room.roomSideStrength);
    room.roomSideCrossover = read("roomSideCrossover", room.roomSideCrossover);
    room.roomSideSlope = read("roomSideSlope", room.roomSideSlope);
    room.roomSpecular = read("roomSpecular", room.roomSpecular);
    room.roomFromLightMapMix = read("roomFromLightMapMix", room.roomFromLightMapMix);
    room.roomFromLightMapStrength = read("roomFromLightMapStrength", room.roomFromLightMapStrength);
    room.roomDirectionalBoost = read("roomDirectionalBoost", room.roomDirectionalBoost);
    return room;
}

std::optional<Settings> readSettings(const content::Lighting& lighting, std::string_view environment) {
    const auto found = lighting.states.find(std::string(environment));
    if (found == lighting.states.end()) return std::nullopt;
    const content::Lighting::State& state = found->second;
    Settings s;
    s.insideFloorAmbient = settingValue(lighting, state, "insideFloorAmbient", "insideFloorAmbient", 0);
    s.outsideFloorAmbient = global(lighting, "outsideFloorAmbient", 0);
    s.insideWallAmbient = settingValue(lighting, state, "insideWallAmbient", "insideWallAmbient", 0);
    s.outsideWallAmbient = global(lighting, "outsideWallAmbient", 0);
    s.insideAmbientColor = settingColor(lighting, state, "insideAmbientColor", "insideDiffusionAmbientColor");
    s.outsideAmbientColor = globalColor(lighting, "outsideDiffusionAmbientColor");
    s.floorThreshold = settingValue(lighting, state, "floorThreshold", "floorDiffusionThreshold", 0.4f);
    s.wallThreshold = settingValue(lighting, state, "wallThreshold", "wallDiffusionThreshold", 0.4f);
    // Clamped before the conversion for the same reason as the room lighting type. A negative
    // count gets through, down to -1000000.
    s.wallPropagationSteps =
        static_cast<std::int32_t>(std::clamp(global(lighting, "wallPropagationSteps", 50), -1.0e6f, 1.0e6f));
    s.brightWallFloorContribution = global(lighting, "brightWallFloorContribution", 1.0f);
    s.darkWallFloorContribution = global(lighting, "darkWallFloorContribution", 0.5f);
    s.incidenceMapScale = global(lighting, "incidenceMapScale", 20.0f);
    s.incidenceMapHeightClamp = global(lighting, "incidenceMapHeightClamp", 1.0f);
    s.projectiveShadowStrength = state.projectiveShadowStrength;
    // With no sun in the state, or one without a direction, the sun stays black at intensity 0.
    if (const auto sun = directional(state, "sun")) {
        s.sunColor = sun->color;
        s.sunIntensity = sun->intensity;
        s.sunDirection = sun->direction;
    }
    s.skylightColor = state.skylight ? colorOf(*state.skylight) : Color{0, 0, 0};
    // Kept beside the colour because a missing skylight and a black one both read as 0, 0, 0.
    s.hasSkylight = state.skylight.has_value();
    s.portalSaturation = state.portalSaturation;
    s.outdoorStrength = global(lighting, "outdoorStrength", 1.0f);
    // The order is fixed but absent lights are skipped, so an entry's index doesn't tell which
    // light it is: without a sun, "sky" comes first.
    for (const char* name : {"sun", "sky", "fill1"})
        if (const auto light = directional(state, name)) s.incidenceLights.push_back(*light);
    s.skyColor = s.skylightColor;
    // A copy, so it must follow the loop that fills incidenceLights.
    s.lights = s.incidenceLights;
    s.terrainStrength = global(lighting, "terrainStrength", 1.0f);
    s.insidePortals = portalSettings(state, "insidePortals");
    s.outsidePortals = portalSettings(state, "outsidePortals");
    s.insidePortalSpills = portalSettings(state, "insidePortalSpills");
    s.outsidePortalSpills = portalSettings(state, "outsidePortalSpills");
    s.doorOrArchDirectMultiplier = global(lighting, "doorOrArchDirectMultiplier", 0);
    s.portalSuppressionRadius = global(lighting, "portalSuppressionRadius", 4.0f);
    s.portalSuppressionAmount = global(lighting, "portalSuppressionAmount", 0.2f);
    s.portalCornerSuppressionAmount = global(lighting, "portalCornerSuppressionAmount", 0.2f);
    s.roomSaturation = global(lighting, "roomSaturation", 0.5f);
    s.roomCeilingStrength = global(lighting, "roomCeilingStrength", 1.0f);
    s.roomPortalStrength = global(lighting, "roomPortalStrength", 0.75f);
    // Each of the three kinds starts from the same bare keys, so a bare value reaches all of them
    // unless a prefixed key replaces it.
    s.objectRoom = readRoomSettings(lighting, "object:");
    s.simRoom = readRoomSettings(lighting, "sim:");
    s.wallRoom = readRoomSettings(lighting, "wall:");
    // Without this entry the colour stays black and the threshold 0.
    if (state.unlitRoomColor) {
        s.unlitRoomColor = colorOf(state.unlitRoomColor->color);
        s.unlitRoomThreshold = state.unlitRoomColor->threshold;
    }
    return s;
}

} // namespace ts2::scene::lotlighting
