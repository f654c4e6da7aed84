#pragma once
// The objects of a lot that give light: each lamp's lights placed from its model, as point and spot
// lights for lighting objects and as area lights for the floors and walls; each door's and
// window's lights as portal records between the rooms it joins.

#include "content/lighting.hpp"
#include "content/lot.hpp"
#include "formats/scenegraph_light.hpp"
#include "formats/scenegraph_node.hpp"
#include "scene/lamp_lights.hpp"
#include "scene/portal_records.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace ts2::scene {
class Assets;
}

namespace ts2::scene::objectlights {

// A point or spot light of a lamp, as the object lighting takes it.
struct LampLight {
    std::int16_t room = 0;
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> direction{0, 0, 1};
    std::array<float, 3> color{0, 0, 0}; // times intensity, the modifier's strength and the lamp level
    float falloff = 0;
    bool spot = false;
    float coneAngle = 0, conePenumbra = 0; // radians
};

} // namespace ts2::scene::objectlights

namespace ts2::scene::lotlightobjects {

inline constexpr std::uint32_t kObjectRecordType = 0xFA1C39F7;
inline constexpr std::uint32_t kModelType = 0xE519C933;
inline constexpr std::uint32_t kFirstLightType = 0xC9C81B00;
inline constexpr std::uint32_t kLastLightType = 0xC9C81BFF;

struct Found {
    std::vector<LightSource> sources;
    std::vector<portalrecords::PortalRecord> portals;
    std::vector<objectlights::LampLight> lamps;
};

struct Queries {
    std::function<std::int16_t(std::int32_t level, float x, float y)> roomAt; // empty: all outside
    std::function<float(std::uint32_t objectId)> lampLevel;                   // empty: 1.0
    std::function<bool(std::int16_t room)> roomLightsOn;                      // empty: all lit
};

struct ModelLights {
    scenegraph::ResourceNode model;
    std::map<std::string, scenegraph::Light> lights; // by lower-cased name
};
// One gathering's models by name (exact); none for a model that can't be read.
using ModelLightCache = std::map<std::string, std::optional<ModelLights>>;

// Every unit segment of every wall, once in each direction: (level, xa, ya, xb, yb).
using WallSegments = std::set<std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t>>;

// Throws when the lot package can't be opened.
Found gather(Assets& assets, const content::Lot& lot, const std::filesystem::path& lotPackage,
             const content::Lighting::State& state, const Queries& queries);
const ModelLights* modelLights(Assets& assets, ModelLightCache& cache, const std::string& name);
WallSegments wallSegments(const content::Lot& lot);

} // namespace ts2::scene::lotlightobjects
