#pragma once
// The light of a whole lot for one lighting environment: every level's floor light, the light on
// the walls and around the lot's edge, the light entering through every window and door, and one
// light record per room; worked out on fixed budgets from the lot, its lamps' area lights and its
// windows' and doors' lamps.

#include "content/lot.hpp"
#include "scene/lamp_lights.hpp"
#include "scene/light_grid.hpp"
#include "scene/lot_lighting_settings.hpp"
#include "scene/portal_records.hpp"
#include "scene/room_light.hpp"
#include "scene/wall_light.hpp"
#include "scene/wall_runs.hpp"
#include "scene/window_light.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::scene::lotlighting {

inline constexpr std::int32_t kLitLevelLimit = 16;
inline constexpr std::int32_t kEmptyRoomLimit = 4096;

struct Inputs {
    const content::Lot* lot = nullptr; // not owned; may be null
    std::vector<LightSource> lights;   // the lamps' area lights
    std::vector<portalrecords::PortalRecord> portals;
    std::function<bool(std::uint32_t type)> wallTypeFilter; // true: the wall blocks light
    // Quarter 0 lies towards -x, 1 towards +y, 2 towards +x, 3 towards -y; 0 outside every room.
    std::function<std::int16_t(std::int32_t level, std::int32_t x, std::int32_t y, std::int32_t quarter)> quarterRoom;
    std::function<std::int16_t(std::int32_t level, float x, float y)> roomAt; // may be empty
    std::function<std::optional<Color>(bool isFloor, const std::string& name)> coveringColor;
    std::int32_t roomCount = 0; // one more than the largest room id
};

struct Result {
    std::vector<LightGrid> levels; // entry i is level firstLevel + i
    std::int32_t firstLevel = 0;
    walllight::Walls wallLight;
    wallruns::Runs wallRuns;
    std::map<std::int16_t, Room> rooms;
    std::vector<PortalLight> portalLights;
    bool complete = true;
    LightGrid around;               // the ground level with a margin on every side, lit by all sources
    LightGrid aroundWithoutSources; // the same before its sources, spread without them

    // The grid of that level, or none.
    const LightGrid* levelGrid(std::int32_t level) const;
};

// Whether a floor stops light at a point of a level (relative to level 0, which stops all).
struct FloorStops {
    std::int32_t groundLevelIndex = 0;
    const lotrecords::LevelGrid* floors = nullptr;        // key 0, eight bytes a cell
    const lotrecords::LevelGrid* floorQuarters = nullptr; // key 21, four bytes a cell

    static FloorStops of(const content::Lot& lot);
    bool operator()(std::int32_t level, float x, float y) const;
};

Result compute(const Inputs& inputs, const Settings& settings);
// The margin in tiles of the grid around a lot of that size.
std::int32_t aroundMargin(std::int32_t width, std::int32_t height);
// The room recorded in the light grid of the level at the point; 0 without one.
std::int16_t roomInLevel(const Result& result, std::int32_t level, float x, float y);
// The floor light of the level's grid at the point; black without a grid.
Color floorLightAt(const Result& result, std::int32_t level, float x, float y);

} // namespace ts2::scene::lotlighting
