#pragma once
// The light of each room from the six axis directions, gathered from its floors, its walls and
// its windows and doors (each tinted by the colour of the surface it comes from), and the room
// lighting of objects, Sims and walls derived from it: an ambient colour and a few directional
// lights.

#include "content/lot.hpp"
#include "scene/lot_lighting_settings.hpp"
#include "scene/wall_runs.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene::lotlighting {

// Faces in order +x, -x, +y, -y, +z (up), -z (down).
using Faces = std::array<Color, 6>;

struct RoomLightSum {
    Faces sums{};
    std::array<float, 6> weights{};
};

struct RoomDirectionalLight {
    Color color{0, 0, 0};
    std::array<float, 3> direction{0, 0, 0}; // not normalised
};

struct RoomLightOfKind {
    Color ambient{0, 0, 0};
    bool lightMapMix = false;
    std::vector<RoomDirectionalLight> lights; // at most 6
    float specular = 0;
};

struct Room {
    Faces faces{};
    std::optional<RoomLightOfKind> forObjects;
    std::optional<RoomLightOfKind> forSims;
    std::optional<RoomLightOfKind> forWalls;
    Color average{0, 0, 0};
    float unlitAmount = 0;
};

// A lit window or door: the room its light enters, the window's normal and its light for the room.
struct PortalSummary {
    std::int16_t room = 0;
    float normalX = 0, normalY = 0;
    Color light{0, 0, 0};
};

struct RoomLookups {
    std::function<std::int16_t(std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t quarter)> quarterRoom;
    std::function<std::int16_t(const wallruns::Key& key)> wallRoom;
    std::function<std::optional<Color>(bool isFloor, const std::string& name)> coveringColor;
    std::function<Color(std::int32_t level, float x, float y)> floorLight;
    std::function<Color(const wallruns::Key& key)> wallLight;
};

std::map<std::int16_t, RoomLightSum> gatherRoomLight(const content::Lot& lot, const RoomLookups& lookups,
                                                     const std::vector<PortalSummary>& portals, float roomSaturation,
                                                     float roomCeilingStrength, float roomPortalStrength);
Room roomOf(const RoomLightSum& sum, const Color& unlitColor, float unlitThreshold, bool lit,
            const RoomSettings& objectRoom, const RoomSettings& simRoom, const RoomSettings& wallRoom);
// Empty when the kind's lighting type lies outside 2..8.
std::optional<RoomLightOfKind> roomLightOfKind(const Faces& faces, const RoomSettings& settings);
float unlitAmount(const Faces& faces, const Color& unlitColor, float threshold, bool lit);

} // namespace ts2::scene::lotlighting
