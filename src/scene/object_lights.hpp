#pragma once
// The lighting of the things on a lit lot: each object and Sim gets an ambient colour and up to
// eight lights chosen for it from its room's light, the lamps and the lights of windows and doors
// near it, or, outdoors, the lot's outdoor lighting; and reducing such a record to what one draw
// uses.

#include "scene/lot_light_objects.hpp"
#include "scene/object_lighting.hpp"
#include "scene/room_light.hpp"
#include "scene/transform.hpp"
#include "scene/window_light.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ts2::scene {

struct Scene;
struct Mesh;
struct MeshPart;
struct Instance;

struct PickedLights {
    std::array<std::size_t, 3> indexes{0, 0, 0};
    std::size_t count = 0;
};

// Up to three lights among the first `first` lights of `lighting.lights`: directional lights in
// order, then at most one positional light (an all-round one before a cone).
PickedLights pickLights(const ObjectLighting& lighting, std::size_t first);

namespace objectlights {

using Rooms = std::map<std::int16_t, lotlighting::Room>;
using RoomAt = std::function<std::int16_t(int level, float x, float y)>;
using LightingFunction = std::function<std::vector<ObjectLighting>(const Mesh&, const Transform&, int, LightGroup)>;
using Corners = std::array<std::array<float, 3>, 8>;

// A lamp or a window's or door's light, prepared once per lot light.
struct LocalLight {
    std::int16_t room = 0;
    ObjectLight light;
    float score = 0; // a quarter of the length of the light's colour
    bool oneSided = false;
    std::array<float, 2> planePoint{0, 0};
    float spillHeight = 0;
    std::array<float, 2> planeNormal{0, 0};
};

// Both light lists joined, stably sorted by brightness (largest first) and cut to eight.
ObjectLighting keepBrightest(const ObjectLighting& gathered);

// The distance at which |colour| / (1 + k d²) falls to the cutoff.
float lightRange(const std::array<float, 3>& colour, float falloff, float cutoff);
std::vector<LocalLight> localLights(const std::vector<lotlighting::PortalLight>& portals,
                                    const std::vector<LampLight>& lamps, float cutoff);
ObjectLighting roomLighting(const lotlighting::RoomLightOfKind& record);
Corners boxCorners(const MeshPart& part, const Transform& placement);
ObjectLighting selectLights(const ObjectLighting& start, const std::vector<LocalLight>& lights, std::int16_t room,
                            const Corners& corners);

// Empty when `roomAt` is empty. Keeps its own copies: it stays valid after the light is gone.
LightingFunction thingLights(Rooms rooms, ObjectLighting outdoor, const std::vector<lotlighting::PortalLight>& portals,
                             const std::vector<LampLight>& lamps, float cutoff, RoomAt roomAt);

// An instance lit as a whole: one record per part of its mesh, or none.
std::vector<ObjectLighting> lightObject(const Scene& scene, const Instance& instance, int level, const Rooms& rooms,
                                        const ObjectLighting& outdoor, const std::vector<LocalLight>& lights,
                                        const RoomAt& roomAt);
// An instance lit part by part: one optional record per part, or none.
std::vector<std::optional<ObjectLighting>> lightObjectParts(const Scene& scene, const Instance& instance, int level,
                                                            const Rooms& rooms, const ObjectLighting& outdoor,
                                                            const std::vector<LocalLight>& lights,
                                                            const RoomAt& roomAt);

// Equal records share one entry of a lighting table.
class LightingTable {
public:
    explicit LightingTable(std::vector<ObjectLighting>& table) : table_(table) {}
    std::int32_t internLighting(const ObjectLighting& lighting);

private:
    std::vector<ObjectLighting>& table_;
    std::map<std::vector<float>, std::int32_t> index_;
};

// Lights every object instance of the scene and fills its lighting table.
void lightSceneObjects(Scene& scene, const Rooms& rooms, const ObjectLighting& outdoor,
                       const std::vector<lotlighting::PortalLight>& portals, const std::vector<LampLight>& lamps,
                       float cutoff, const RoomAt& roomAt, int groundLevelIndex);

} // namespace objectlights
} // namespace ts2::scene
