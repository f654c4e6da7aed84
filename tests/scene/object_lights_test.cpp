// Lighting the things of a lit lot: lamps chosen by their strength at a box's corners (stable
// among equals, spots' cones, the range's edge, a window's one-sided spill), the room's record or
// the outdoor lighting to start from, Sims outdoors with their fill lights, the scene's shared
// lighting table, and the turned room light directions.

#include "scene/object_lights.hpp"
#include "scene/placed_shadow.hpp"
#include "scene/scene.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::scene;
using namespace ts2::scene::objectlights;

MeshPart boxPart(std::array<float, 3> lo, std::array<float, 3> hi) {
    MeshPart part;
    for (int i = 0; i < 8; ++i)
        part.positions.insert(part.positions.end(),
                              {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]});
    return part;
}

LampLight lamp(std::array<float, 3> at, float strength = 1, std::int16_t room = 0) {
    LampLight l;
    l.room = room;
    l.position = at;
    l.color = {strength, strength, strength};
    l.falloff = 1;
    return l;
}

ObjectLight directional(float c) {
    ObjectLight l;
    l.color = {c, c, c};
    return l;
}

Corners cornersAt(std::array<float, 3> lo, std::array<float, 3> hi) { return boxCorners(boxPart(lo, hi), Transform{}); }

TEST(ObjectLights, LampsChosenByTheirStrengthAtTheCorners) {
    // Nine equally strong lamps of other colours at one place, a brighter directional light: the
    // first seven lamps in lamp order stay, after the directional light.
    std::vector<LampLight> lamps;
    for (int i = 0; i < 9; ++i) {
        lamps.push_back(lamp({2, 0, 0.5f}));
        lamps.back().color = {std::cos(0.1f * float(i)), std::sin(0.1f * float(i)), 0};
    }
    const auto lights = localLights({}, lamps, 0.1f);
    ASSERT_EQ(lights.size(), 9u);
    ObjectLighting start;
    start.lights = {directional(1)};
    const auto corners = cornersAt({-0.1f, -0.1f, 0}, {0.1f, 0.1f, 1});
    const auto out = selectLights(start, lights, 0, corners);
    ASSERT_EQ(out.lights.size(), 8u);
    EXPECT_FALSE(out.lights[0].local);
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(out.lights[i].color, lamps[i - 1].color) << i;

    // A spot exactly at a corner is no candidate through it; a point lamp there counts fully.
    LampLight spot = lamp({0, 0, 0});
    spot.spot = true;
    spot.direction = {0, 0, 2};
    spot.coneAngle = 1;
    const auto only = [&](const LampLight& l, const Corners& c) {
        return selectLights(ObjectLighting{}, localLights({}, {l}, 0.275f), 0, c).lights.size();
    };
    const auto point = cornersAt({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(only(spot, point), 0u);
    EXPECT_EQ(only(lamp({0, 0, 0}), point), 1u);
    // The spot shines along its negative axis: down, not up.
    EXPECT_EQ(only(spot, cornersAt({0, 0, -1}, {0, 0, -1})), 1u);
    EXPECT_EQ(only(spot, cornersAt({0, 0, 1}, {0, 0, 1})), 0u);
    // The range's edge: a corner exactly at the radius does not count.
    const float radius = lightRange({1, 1, 1}, 1, 0.275f);
    EXPECT_FLOAT_EQ(radius, std::sqrt(std::sqrt(3.0f) / 0.275f - 1));
    EXPECT_EQ(only(lamp({radius, 0, 0}), point), 0u);
    EXPECT_EQ(only(lamp({radius * 0.99f, 0, 0}), point), 1u);
    // A lamp of another room is not a candidate.
    EXPECT_TRUE(
        selectLights(ObjectLighting{}, localLights({}, {lamp({0, 0, 0}, 1, 2)}, 0.275f), 0, point).lights.empty());
}

TEST(ObjectLights, AWindowsSpillLightsOnlyTheSideItFaces) {
    lotlighting::PortalLight portal;
    portal.lit = true;
    portal.room = 1;
    portal.lampPosition = {0, 0, 1};
    portal.light.directColor = {0, 0, 0}; // no direct light: only the spill
    portal.light.spillLit = true;
    portal.light.spillColor = {1, 1, 1};
    portal.light.spillValue = 1;
    portal.spillPoint = {0, 0, 1};
    portal.window.normal = {1, 0};
    const auto lights = localLights({portal}, {}, 0.275f);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_TRUE(lights[0].oneSided);
    EXPECT_EQ(selectLights({}, lights, 1, cornersAt({0.5f, 0, 0}, {1, 0.5f, 1})).lights.size(), 1u);
    EXPECT_TRUE(selectLights({}, lights, 1, cornersAt({-1, 0, 0}, {-0.5f, 0.5f, 1})).lights.empty());
}

struct LitScene {
    Scene scene;
    Rooms rooms;
    ObjectLighting outdoor;
    RoomAt roomAt = [](int, float x, float) -> std::int16_t { return x > 5 ? 1 : 0; };

    LitScene() {
        scene.meshes.push_back({"box", {boxPart({-0.2f, -0.2f, 0}, {0.2f, 0.2f, 1})}});
        outdoor.lights = {directional(1)};
        outdoor.simLights = {directional(0.5f), directional(0.7f)};
        lotlighting::Room room;
        room.average = {0.5f, 0.4f, 0.3f};
        room.forSims = lotlighting::RoomLightOfKind{{0.2f, 0.2f, 0.2f}, false, {{{1, 1, 1}, {0, 0, -1}}}, 0};
        rooms[1] = room;
    }
    Instance& add(float x, float y) {
        Instance& inst = scene.instances.emplace_back();
        inst.mesh = 0;
        inst.kind = instance_kind::object;
        inst.placement = Transform::fromPositionYaw(x, y, 0, 0);
        return inst;
    }
};

TEST(ObjectLights, RoomsOutdoorsSimsAndTheSharedTable) {
    LitScene s;
    const auto fn = thingLights(s.rooms, s.outdoor, {}, {lamp({1, 1, 0.5f})}, 0.275f, s.roomAt);
    const Mesh& mesh = s.scene.meshes[0];
    // Outdoors near a lamp: the outdoor light and the lamp; far from it: nothing at all.
    const auto near = fn(mesh, Transform::fromPositionYaw(1, 1.5f, 0, 0), 0, LightGroup::Objects);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(near[0].lights.size(), 2u);
    EXPECT_TRUE(fn(mesh, Transform::fromPositionYaw(1, 40, 0, 0), 0, LightGroup::Objects).empty());
    // A Sim outdoors takes its fill lights among its eight, brightest first.
    const auto sim = fn(mesh, Transform::fromPositionYaw(1, 1.5f, 0, 0), 0, LightGroup::Sims);
    ASSERT_EQ(sim.size(), 1u);
    ASSERT_EQ(sim[0].lights.size(), 4u);
    EXPECT_FALSE(sim[0].lights[1].local);
    EXPECT_FLOAT_EQ(sim[0].lights[1].color[0], 0.7f);
    // In room 1 objects have no record; Sims have the room's, tinted by its average, light turned.
    EXPECT_TRUE(fn(mesh, Transform::fromPositionYaw(6, 1, 0, 0), 0, LightGroup::Objects).empty());
    const auto inside = fn(mesh, Transform::fromPositionYaw(6, 1, 0, 0), 0, LightGroup::Sims);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].tint, (std::array<float, 3>{0.5f, 0.4f, 0.3f}));
    ASSERT_EQ(inside[0].lights.size(), 1u);
    EXPECT_EQ(inside[0].lights[0].direction, (std::array<float, 3>{0, 0, 1})); // towards the light
    EXPECT_FALSE(thingLights(s.rooms, s.outdoor, {}, {}, 0.275f, {}));

    // Two lamp-lit instances alike share one record; one far from any lamp keeps none.
    s.add(1, 1.5f);
    s.add(1, 1.5f);
    s.add(1, 40);
    lightSceneObjects(s.scene, s.rooms, s.outdoor, {}, {lamp({1, 1, 0.5f})}, 0.275f, s.roomAt, 0);
    EXPECT_EQ(s.scene.objectLightings.size(), 1u);
    EXPECT_EQ(s.scene.instances[0].lightingIndex, 0);
    EXPECT_EQ(s.scene.instances[1].lightingIndex, 0);
    EXPECT_TRUE(s.scene.instances[0].lightingIndexes.empty());
    EXPECT_EQ(s.scene.instances[2].lightingIndex, -1);
    std::vector<ObjectLighting> table;
    LightingTable shared(table);
    ObjectLighting a, b;
    b.simLights = {directional(3)};
    EXPECT_EQ(shared.internLighting(a), shared.internLighting(b));
    b.tint = {1, 1, 0.5f};
    EXPECT_EQ(shared.internLighting(b), 1);
}

TEST(ObjectLights, RoomLightTurnsAndLevels) {
    lotlighting::RoomLightOfKind record{
        {0.1f, 0.1f, 0.1f}, false, {{{1, 0, 0}, {0.6f, 0, -0.8f}}, {{1, 1, 1}, {0, 0, 1}}}, 0};
    const auto lighting = roomLighting(record);
    ASSERT_EQ(lighting.lights.size(), 2u);
    EXPECT_NEAR(lighting.lights[0].direction[0], -0.6f, 1e-6);
    EXPECT_NEAR(lighting.lights[0].direction[2], 0.8f, 1e-6);
    EXPECT_EQ(lighting.lights[1].direction, (std::array<float, 3>{0, 0, -1}));
    const auto floors = [](int level, float, float) { return 3.0f * float(level - 1); };
    EXPECT_EQ(levelOfPlacement(floors, Transform::fromPositionYaw(0, 0, 3.0f, 0), 0), 1);
    EXPECT_EQ(levelOfPlacement(floors, Transform::fromPositionYaw(0, 0, 2.9f, 0), 0), 0);
    EXPECT_EQ(levelOfPlacement({}, Transform::fromPositionYaw(0, 0, 9, 0), 0), 0);
}

} // namespace
