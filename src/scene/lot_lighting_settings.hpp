#pragma once
// The tuning of the lot lighting for one lighting environment: from the environment's own state
// (its named lights, skylight, diffusion values and modifiers) and from the lighting settings'
// global values, each with a fixed default.

#include "content/lighting.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace ts2::scene::lotlighting {

using Color = std::array<float, 3>;

struct DirectionalLight {
    Color color{0, 0, 0};
    float intensity = 0;
    std::array<float, 3> direction{0, 0, 1}; // towards the light, unit length
};

// The point light's strength and falloff factor, then the diffusion light's strength and falloff
// factor.
using PortalSetting = std::array<float, 4>;
inline constexpr PortalSetting kDefaultPortalSetting{0, 1, 0, 1};

// How one kind of lit thing (objects, Sims, walls) takes the light of its room.
struct RoomSettings {
    std::int32_t roomLightingType = 4;
    float roomOverallStrength = 0.4f;
    float roomBounceStrength = 0.25f;
    float roomBounceCrossover = 1.0f;
    float roomSideStrength = 1.2f;
    float roomSideCrossover = 1.0f;
    float roomSideSlope = 0.75f;
    float roomSpecular = 0.8f;
    float roomFromLightMapMix = 0.0f;
    float roomFromLightMapStrength = 1.0f;
    float roomDirectionalBoost = 1.0f;
};

struct Settings {
    float insideFloorAmbient = 0;
    float outsideFloorAmbient = 0;
    float insideWallAmbient = 0;
    float outsideWallAmbient = 0;
    Color insideAmbientColor{1, 1, 1};
    Color outsideAmbientColor{1, 1, 1};
    float floorThreshold = 0.4f;
    float wallThreshold = 0.4f;
    std::int32_t wallPropagationSteps = 50;
    float brightWallFloorContribution = 1.0f;
    float darkWallFloorContribution = 0.5f;
    bool outdoorSampleLessAmbient = true;
    Color sunColor{0, 0, 0};
    float sunIntensity = 0;
    std::array<float, 3> sunDirection{0, 0, 1};
    Color skylightColor{0, 0, 0};
    bool hasSkylight = true;
    float portalSaturation = 1.0f;
    std::vector<DirectionalLight> lights;
    float outdoorStrength = 1.0f;
    PortalSetting insidePortals = kDefaultPortalSetting;
    PortalSetting outsidePortals = kDefaultPortalSetting;
    PortalSetting insidePortalSpills = kDefaultPortalSetting;
    PortalSetting outsidePortalSpills = kDefaultPortalSetting;
    float doorOrArchDirectMultiplier = 0;
    bool portalShareScaling = true;
    float portalSuppressionRadius = 4.0f;
    float portalSuppressionAmount = 0.2f;
    float portalCornerSuppressionAmount = 0.2f;
    float roomSaturation = 0.5f;
    float roomCeilingStrength = 1.0f;
    float roomPortalStrength = 0.75f;
    RoomSettings objectRoom;
    RoomSettings simRoom;
    RoomSettings wallRoom;
    Color unlitRoomColor{0, 0, 0};
    float unlitRoomThreshold = 0;
    std::vector<DirectionalLight> incidenceLights;
    Color skyColor{0, 0, 0};
    float terrainStrength = 1.0f;
    float incidenceMapScale = 20.0f;
    float incidenceMapHeightClamp = 1.0f;
    float projectiveShadowStrength = 1.0f;
};

// The settings of the state of exactly that name (case-sensitive); none when there is none.
std::optional<Settings> readSettings(const content::Lighting& lighting, std::string_view environment);
// The state's diffusion value of that name when it has a number, else the global value.
float settingValue(const content::Lighting& lighting, const content::Lighting::State& state, std::string_view name,
                   std::string_view globalName, float fallback);
// The state's diffusion colour of that name when it has three numbers, else the global colour.
Color settingColor(const content::Lighting& lighting, const content::Lighting::State& state, std::string_view name,
                   std::string_view globalName);
// A global colour: up to three numbers from the text's start, each replacing one of 1, 1, 1.
Color globalColor(const content::Lighting& lighting, std::string_view globalName);
// The state's modifier of that name kept as a, c, b, d; the default without one.
PortalSetting portalSettings(const content::Lighting::State& state, std::string_view name);
// Each key from its bare global value, then from the prefixed one.
RoomSettings readRoomSettings(const content::Lighting& lighting, std::string_view prefix);

} // namespace ts2::scene::lotlighting
