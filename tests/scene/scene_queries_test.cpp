#include "scene/scene_queries.hpp"

#include <gtest/gtest.h>

using namespace ts2::scene;

namespace {

// A wall-like square standing in the plane y = 0, x and z from 0 to 1, and a box body between z 2 and 4.
Scene world() {
    Scene s;
    Mesh wall;
    MeshPart w;
    w.positions = {0, 0, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1};
    w.indices = {0, 1, 2, 0, 2, 3};
    wall.parts.push_back(w);
    s.meshes.push_back(wall);
    Mesh body;
    MeshPart bp;
    bp.positions = {-1, -1, 2, 1, 1, 4};
    body.parts.push_back(bp);
    s.meshes.push_back(body);
    const auto add = [&](int mesh, float y, std::int32_t id, std::uint8_t kind) {
        Instance i;
        i.mesh = mesh;
        i.placement = Transform::fromPositionYaw(0, y, 0, 0);
        i.objectId = id;
        i.kind = kind;
        s.instances.push_back(i);
    };
    add(0, 2, 7, 1);   // object 7
    add(0, 5, 0, 4);   // a wall
    add(0, 3, 0, 3);   // a roof: never traced
    add(1, -10, 9, 1); // the start object
    PlacedObject start;
    start.id = 9;
    start.instance = 3;
    start.slots.push_back({Transform::fromPositionYaw(0.25f, 0, 0.5f, 0), true});
    s.placedObjects.push_back(start);
    return s;
}

} // namespace

TEST(SceneQueries, PlacementsOfTargets) {
    const Scene s = world();
    SceneQueries q(s);
    const ScenePose pose;
    bool failed = false, notFound = false;
    const auto body = q.placementOf({9, 0, 0, {}, false}, pose, failed, notFound, true);
    ASSERT_TRUE(body);
    EXPECT_EQ(body->m[11], 3.0f); // (0 + 4) * 0.75: the box holds the origin
    EXPECT_EQ(body->m[7], -10.0f);
    EXPECT_FALSE(q.placementOf({9, 3, 4, {}, false}, pose, failed, notFound, true));
    EXPECT_TRUE(failed);
    failed = false;
    EXPECT_FALSE(q.placementOf({123, 0, 0, {}, false}, pose, failed, notFound, true));
    EXPECT_TRUE(notFound);
    const auto slot = q.placementOf({9, 3, 0, {}, false}, pose, failed = false, notFound = false, true);
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->m[3], 0.25f);
    Transform sheared;
    sheared.m[1] = 0.5f;
    sheared.m[5] = 2;
    const auto inverse = affineInverse(sheared);
    ASSERT_TRUE(inverse);
    const auto identity = sheared.compose(*inverse);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_NEAR(identity.m[i], Transform{}.m[i], 1e-6f);
    Transform flat;
    flat.m[10] = 0;
    EXPECT_FALSE(affineInverse(flat));
}

TEST(SceneQueries, TraceListsHitsInOrder) {
    const Scene s = world();
    SceneQueries q(s);
    TargetSpec from{9, 3, 0, {}, false};
    // 128 units along +y from (0.25, -10, 0.5): object 7 at y = 2, the roof at 3 is skipped, the wall at 5.
    const auto trace = q.traceSegment(from, std::nullopt, {}, {});
    ASSERT_EQ(trace.hits.size(), 2u);
    EXPECT_EQ(trace.hits[0].kind, 0);
    EXPECT_EQ(trace.hits[0].id, 7);
    EXPECT_FLOAT_EQ(trace.hits[0].t, 12.0f / 128.0f);
    EXPECT_EQ(trace.hits[1].kind, 2);
    EXPECT_FLOAT_EQ(trace.hits[1].t, 15.0f / 128.0f);
    // Hidden instances are passed over; an unknown target gives no hits.
    EXPECT_EQ(q.traceSegment(from, std::nullopt, {}, {1, 0, 1, 1}).hits.size(), 1u);
    const auto none = q.traceSegment({55, 0, 0, {}, false}, std::nullopt, {}, {});
    EXPECT_TRUE(none.notFound);
    EXPECT_TRUE(none.hits.empty());
}
