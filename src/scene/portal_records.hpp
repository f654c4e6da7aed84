#pragma once
// The lamps of doors and windows placed between two rooms: for every light a door or window
// carries, the level it shines on, the wall segment it shines through, the room it comes from and
// the room it lights, with what the lot lighting needs to light that opening.

#include "scene/lamp_lights.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace ts2::scene::portalrecords {

// A directed wall segment on a level.
struct Edge {
    float x0 = 0, y0 = 0;
    std::int32_t level = 0;
    float x1 = 0, y1 = 0;
};

// What placing a portal's lamps asks of the lot; the level queries come first.
struct PortalInputs : lamplights::LevelQueries {
    std::function<bool(float x, float y)> insideLot;
    std::function<bool(const Edge& edge)> isWall;
    std::function<std::int16_t(const Edge& edge)> roomBeside;
    std::function<bool(std::int16_t room)> roomLightsOn; // may be empty: every room is lit
};

// The diffusion light a portal lamp without one carries.
LightSource noDiffusion();

// The part of a record that the window light copies and shares as one block.
struct WindowPart {
    std::int16_t toRoom = 0;                  // the room beside the reversed segment, the side lit
    std::array<float, 2> normal{0, 0};        // unit, towards the side lit
    std::array<float, 4> segment{0, 0, 0, 0}; // x0, y0, x1, y1 on the lamp's level
    float level = 0;
    bool door = false;
    float intensity = 0;
    std::array<float, 3> color{1, 1, 1};
    float falloff = 1;
    LightSource diffusion = noDiffusion();
    float share = 1.0f;
};

struct PortalRecord {
    std::int16_t fromRoom = 0; // the room beside the segment, the lamp's side
    WindowPart window;
    std::array<float, 3> spillPoint{0, 0, 0};
    std::array<float, 3> lampPosition{0, 0, 0};
    std::array<float, 3> lampDirection{0, 0, 1};
    bool spot = false;
    float coneAngle = 0, conePenumbra = 0;
};

} // namespace ts2::scene::portalrecords

namespace ts2::scene::lotlightobjects {

// One light of a door or window.
struct PortalLamp {
    lamplights::Vec3 position{0, 0, 0};
    lamplights::Rotation rotation{0, 0, 0, 1};
    bool found = false; // the model has a light record of the light's name
    float intensity = 0;
    lamplights::Vec3 color{1, 1, 1};
    float falloff = 1;
    bool spot = false;
    float coneAngle = 0, conePenumbra = 0;
    lamplights::DiffusionSettings diffusion;
};

// A door or window with lights, and the wall segment it stands in.
struct LitPortal {
    portalrecords::Edge edge;
    bool door = false;
    std::vector<PortalLamp> lamps;
};

} // namespace ts2::scene::lotlightobjects

namespace ts2::scene::portalrecords {

inline constexpr int kLevelStepLimit = 64;

// At most one record per lamp, in lamp order.
std::vector<PortalRecord> makePortalRecords(const lotlightobjects::LitPortal& portal, const PortalInputs& inputs,
                                            float spillOffset);
float levelHeight(const PortalInputs& inputs, float x, float y, std::int32_t level);
// The right-hand unit normal (y1 - y0, -(x1 - x0)) / length; 0, 0 for a zero-length edge.
std::array<float, 2> edgeNormal(const Edge& edge);

} // namespace ts2::scene::portalrecords
