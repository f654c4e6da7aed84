// The simulation's questions about the drawn scene once lot life is traced into it: rays between
// drawn objects (seeing what the simulation has just moved), the Sims' drawn size and the camera;
// and the Sims' heads turned towards what their look controllers look at, and back.

#include "lot_life_fixture.hpp"
#include "support/box_mesh.hpp"

#include "scene/rig.hpp"
#include "sim/route/ray_trace.hpp"
#include "sim/walk/look_at.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace app {
namespace {

using test::Lot;
using ts2::scene::Scene;
using ts2::scene::ScenePose;
using ts2::scene::Transform;

constexpr std::int32_t kOne = 65536;
constexpr std::int16_t kFacingAlongX = 2; // facing 2 turns by nothing: ahead is the scene's +y

// Drawn boxes of lamps on a flat lot, lot life traced into the scene.
struct Queries : ::testing::Test {
    Lot lot;
    Scene scene;
    ScenePose pose;
    std::vector<std::uint8_t> shown;

    void SetUp() override {
        test::flatFloors(scene);
        scene.meshes.push_back(ts2::test::standingBox());
    }
    // A lamp drawn as a box at the lot point, as the simulation has it.
    std::int16_t drawnBox(float x, float y) {
        const std::int16_t id = lot.add(ts2::test::kLampGuid);
        auto& object = lot.object(id);
        object.x = static_cast<std::int32_t>(x * kOne);
        object.y = static_cast<std::int32_t>(y * kOne);
        object.level = 1;
        object.objectData[ts2::sim::od::direction] = kFacingAlongX;
        const auto instance = test::placeInScene(scene, id);
        scene.instances[instance].mesh = 0;
        scene.instances[instance].placement = Transform::fromPositionYaw(y, x, 0, 0); // lot x is the scene's y
        return id;
    }
    ts2::sim::World& world() { return lot.world(); }
    ts2::sim::RayAnswer ray(std::int16_t from, std::optional<std::int16_t> to) {
        ts2::sim::RayRequest request;
        request.from.object = from;
        if (to) request.target = ts2::sim::RayEndpoint{*to, 0, 0};
        const auto answer = world().rayTrace(request);
        EXPECT_TRUE(answer) << "the ray's answer is always there";
        return answer.value_or(ts2::sim::RayAnswer{});
    }
};

std::vector<std::int16_t> hitObjects(const ts2::sim::RayAnswer& answer) {
    std::vector<std::int16_t> ids;
    for (const auto& hit : answer.hits) ids.push_back(hit.object);
    return ids;
}

bool hits(const ts2::sim::RayAnswer& answer, std::int16_t id) {
    const auto ids = hitObjects(answer);
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST_F(Queries, ARayHitsWhatLiesOnItsWayInOrderAndSeesWhatTheSimulationJustMoved) {
    const std::int16_t from = drawnBox(1.5f, 1.5f), target = drawnBox(1.5f, 5.5f), blocker = drawnBox(6.5f, 3.5f);
    lot.life->traceIn(scene, pose, shown);

    // A clear line: the target is hit, nothing else but the box the ray leaves.
    auto answer = ray(from, target);
    EXPECT_TRUE(hits(answer, target));
    EXPECT_FALSE(hits(answer, blocker));
    EXPECT_FALSE(answer.notDrawn);
    EXPECT_FALSE(answer.slotOutOfRange);
    for (const auto& hit : answer.hits) {
        EXPECT_EQ(hit.kind, 0) << "objects are kind 0";
        EXPECT_GE(hit.fraction, 0.0);
        EXPECT_LE(hit.fraction, 1.0);
    }

    // Ahead of the first box (no target): 128 tiles along the scene's +y, past nothing.
    answer = ray(from, std::nullopt);
    EXPECT_FALSE(hits(answer, target));
    EXPECT_FALSE(hits(answer, blocker));

    // The simulation moves the blocker between them; no frame is drawn before it asks again.
    lot.object(blocker).x = static_cast<std::int32_t>(1.5 * kOne);
    answer = ray(from, target);
    ASSERT_TRUE(hits(answer, blocker)) << "the ray sees the simulation's latest places";
    const auto ids = hitObjects(answer);
    const auto firstBlocker = std::find(ids.begin(), ids.end(), blocker) - ids.begin();
    const auto firstTarget = std::find(ids.begin(), ids.end(), target) - ids.begin();
    EXPECT_LT(firstBlocker, firstTarget) << "hits come nearest first";
    for (std::size_t i = 1; i < answer.hits.size(); ++i)
        EXPECT_LE(answer.hits[i - 1].fraction, answer.hits[i].fraction);
    const auto& moved = scene.instances[scene.placedObjects[2].instance].placement;
    EXPECT_FLOAT_EQ(moved.m[3], 3.5f);
    EXPECT_FLOAT_EQ(moved.m[7], 1.5f);
}

// A ray asked again on a lot that did not change goes over nothing again; every change the
// simulation makes between two rays is still seen by the second.
TEST_F(Queries, EveryChangeBetweenTwoRaysIsSeenByTheSecond) {
    const std::int16_t from = drawnBox(1.5f, 1.5f), target = drawnBox(1.5f, 5.5f);
    lot.life->traceIn(scene, pose, shown);
    const auto zero = [](const Transform& t) {
        return std::all_of(t.m.begin(), t.m.end(), [](float v) { return v == 0; });
    };
    struct Case {
        const char* what;
        std::function<void(ts2::sim::SimObject&)> change;
        std::function<bool(const ts2::scene::Instance&)> seen;
    };
    const Case cases[] = {
        {"moved along the lot", [](auto& o) { o.x = static_cast<std::int32_t>(7.5 * kOne); },
         [](const auto& i) { return i.placement.m[7] == 7.5f; }},
        {"taken up a storey", [](auto& o) { o.level = 2; },
         [](const auto& i) { return i.level == 1 && i.placement.m[11] == 3.0f; }},
        {"turned", [](auto& o) { o.objectData[ts2::sim::od::direction] = kFacingAlongX + 2; },
         [](const auto& i) { return std::abs(i.placement.m[0]) < 1e-4f; }},
        {"put in the first box's slots",
         [from](auto& o) {
             o.objectData[ts2::sim::od::container] = from;
             o.objectData[ts2::sim::od::containerSlot] = -1;
         },
         [](const auto& i) { return i.placement.m[3] == 1.5f && i.placement.m[7] == 1.5f; }},
        {"removed", [this](auto& o) { world().markRemoved(o); }, [&](const auto& i) { return zero(i.placement); }},
        {"held back", [this](auto& o) { world().holdBack(o); }, [&](const auto& i) { return zero(i.placement); }},
    };
    for (const auto& c : cases) {
        const std::int16_t box = drawnBox(6.5f, 3.5f);
        const std::uint64_t instance = scene.placedObjects.back().instance;
        ray(from, target);
        const Transform before = scene.instances[instance].placement;
        ray(from, target);
        EXPECT_EQ(scene.instances[instance].placement.m, before.m) << c.what << ": nothing changed, nothing moves";
        c.change(lot.object(box));
        ray(from, target);
        EXPECT_TRUE(c.seen(scene.instances[instance])) << c.what;
    }
}

TEST_F(Queries, RaysAnswerForUndrawnEndsBadSlotsAndInstancesNotShown) {
    const std::int16_t from = drawnBox(1.5f, 1.5f), target = drawnBox(1.5f, 5.5f);
    lot.life->traceIn(scene, pose, shown);
    struct Case {
        const char* what;
        ts2::sim::RayEndpoint from;
        std::optional<ts2::sim::RayEndpoint> target;
        bool notDrawn, slotOutOfRange, hitsTarget;
    };
    const Case cases[] = {
        {"an undrawn target", {from, 0, 0}, ts2::sim::RayEndpoint{999, 0, 0}, true, false, false},
        {"an undrawn start", {999, 0, 0}, ts2::sim::RayEndpoint{target, 0, 0}, true, false, false},
        {"a slot the start lacks", {from, 3, 4}, ts2::sim::RayEndpoint{target, 0, 0}, false, true, false},
        {"a slot the target lacks", {from, 0, 0}, ts2::sim::RayEndpoint{target, 3, 0}, false, true, false},
        {"a slot number of another kind", {from, 2, 4}, ts2::sim::RayEndpoint{target, 0, 0}, false, false, true},
    };
    for (const auto& c : cases) {
        ts2::sim::RayRequest request;
        request.from = c.from;
        request.target = c.target;
        const auto answer = world().rayTrace(request);
        ASSERT_TRUE(answer) << c.what;
        EXPECT_EQ(answer->notDrawn, c.notDrawn) << c.what;
        EXPECT_EQ(answer->slotOutOfRange, c.slotOutOfRange) << c.what;
        EXPECT_EQ(hits(*answer, target), c.hitsTarget) << c.what;
        if (c.notDrawn || c.slotOutOfRange) {
            EXPECT_TRUE(answer->hits.empty()) << c.what;
        }
    }
    // A wall across the way is hit as kind 2, a floor as kind 1, both of no object; roofs never.
    for (const auto& [kind, answered] :
         {std::pair{ts2::scene::instance_kind::wallPiece, 2}, std::pair{ts2::scene::instance_kind::floor, 1},
          std::pair{ts2::scene::instance_kind::roof, -1}}) {
        ts2::scene::Instance wall;
        wall.mesh = 0;
        wall.kind = kind;
        wall.placement = Transform::fromPositionYaw(3.5f, 1.5f, 0, 0);
        scene.instances.push_back(wall);
        const auto answer = ray(from, target);
        const bool found = std::any_of(answer.hits.begin(), answer.hits.end(), [&](const ts2::sim::RayHit& hit) {
            return hit.kind == answered && hit.object == 0;
        });
        EXPECT_EQ(found, answered >= 0) << int(kind);
        EXPECT_TRUE(hits(answer, target)) << "a ray goes on past walls";
        scene.instances.pop_back();
    }

    // Instances the frame does not show are passed through.
    shown.assign(scene.instances.size(), 1);
    shown[scene.placedObjects[1].instance] = 0;
    EXPECT_FALSE(hits(ray(from, target), target));
    shown.assign(scene.instances.size(), 1);
    EXPECT_TRUE(hits(ray(from, target), target));
}

TEST_F(Queries, TheSimsDrawnSizeTheCameraAndTheLotsPlacement) {
    // Without a Sim actor the lot's placement is the first placed object's.
    drawnBox(1.5f, 1.5f);
    const Transform lotPlace = Transform::fromPositionYaw(10, 20, 0, 0);
    scene.placedObjects[0].placement = lotPlace;
    lot.life->traceIn(scene, pose, shown);
    EXPECT_EQ(lot.life->lotTransform, lotPlace);
    EXPECT_FLOAT_EQ(world().sizeScale(lot.sim), 1.0f) << "a Sim not drawn is of size 1";

    // The first Sim actor's lot frame wins over placed objects.
    ts2::scene::Actor actor;
    actor.id = static_cast<std::uint32_t>(lot.sim);
    actor.modelFrame = Transform::fromPositionYaw(2, 3, 0, 0);
    auto rig = std::make_shared<ts2::scene::Rig>();
    rig->stretch = 1.25f;
    actor.rig = rig;
    scene.actors.push_back(actor);
    lot.life->traceIn(scene, pose, shown);
    EXPECT_EQ(lot.life->lotTransform, actor.modelFrame);
    EXPECT_FLOAT_EQ(world().sizeScale(lot.sim), 1.25f);
    scene.actors[0].rig = nullptr;
    EXPECT_FLOAT_EQ(world().sizeScale(lot.sim), 1.0f) << "an actor without a rig";

    // No eye point before the controller writes one; then the eye in lot-plane coordinates.
    EXPECT_FALSE(world().cameraPosition());
    lot.life->eyePoint = std::array<float, 3>{7, 5, 9};
    const auto eye = world().cameraPosition();
    ASSERT_TRUE(eye);
    EXPECT_FLOAT_EQ(eye->first, 5 - 3) << "the lot's x runs along the scene's y";
    EXPECT_FLOAT_EQ(eye->second, 7 - 2);
}

// A Sim actor at `at` with a look controller turning towards look target 7, on `object`.
struct HeadLooks : Queries {
    static constexpr std::int32_t kTarget = 7;
    std::array<float, 3> at{10, 0, 0};

    void SetUp() override {
        Queries::SetUp();
        ts2::scene::Actor actor;
        actor.id = static_cast<std::uint32_t>(lot.sim);
        actor.rig = std::make_shared<ts2::scene::Rig>();
        actor.placement = Transform::fromPositionYaw(at[0], at[1], at[2], 0);
        scene.actors.push_back(actor);
    }
    void lookAt(std::int16_t object, std::uint8_t kind = 0, double timeLimit = 400) {
        auto& sim = lot.object(lot.sim);
        ts2::sim::LookRequest request;
        request.id = kTarget;
        request.object = object;
        request.first = kind;
        sim.lookTargets = {request};
        ts2::sim::LookController::Target target;
        target.id = kTarget;
        target.startTime = world().clockMs;
        target.turnInSpeed = target.turnOutSpeed = 3.0f;
        target.timeLimit = static_cast<float>(timeLimit);
        sim.lookAt.setSecondTarget(target);
    }
    ts2::scene::Actor& actor() { return scene.actors[0]; }
    // One frame: heads turned at `time`, the head asked where it looks.
    std::optional<ts2::scene::HeadLook> frame(double time) {
        lot.life->lookHeads(scene, time);
        if (!actor().headLook) return std::nullopt;
        ts2::content::HeadPlace place; // the head at the actor's origin, looking along +z
        place.gripOffset = {0, 0.1f, 0};
        return actor().headLook(place);
    }
    std::vector<std::int32_t> toldStates() {
        std::vector<std::int32_t> states;
        for (const auto& change : lot.life->lookChanges[lot.sim]) states.push_back(change.state);
        return states;
    }
};

TEST_F(HeadLooks, TheHeadTurnsToTheObjectHoldsAndComesBack) {
    // A box in front of the head (+z of the actor's space), the actor 10 along the scene's x.
    const std::int16_t target = drawnBox(0.1f, 10.5f);
    scene.instances[scene.placedObjects[0].instance].placement = Transform::fromPositionYaw(10.5f, 0.1f, 5, 0);
    const std::array<float, 3> inActor{0.5f, 0.1f, 5.75f}; // the box's point, three quarters up
    lot.life->traceIn(scene, pose, shown);
    lookAt(target);

    bool looked = false, held = false;
    std::vector<std::int32_t> states;
    double time = world().clockMs;
    for (int i = 0; i < 200; ++i, time += 16) {
        const auto look = frame(time);
        const auto told = toldStates();
        states.insert(states.end(), told.begin(), told.end());
        if (!look) continue;
        looked = true;
        EXPECT_GT(look->weight, 0.0f);
        if (std::find(states.begin(), states.end(), 9902) != states.end() &&
            std::find(states.begin(), states.end(), 9903) == states.end()) {
            held = true;
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(look->target[c], inActor[c], 1e-3) << "looks at the box";
        }
    }
    EXPECT_TRUE(looked);
    EXPECT_TRUE(held);
    // Turning in, holding, turning back when the time is up and done.
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), 9901);
    for (const std::int32_t state : {9902, 9903, 9905})
        EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
    EXPECT_FALSE(frame(time)) << "a head back at rest looks at nothing";
    EXPECT_FALSE(actor().headLook) << "a controller without targets gets no head look";
}

TEST_F(HeadLooks, TheCameraIsLookedAtOnceThereIsAnEyePoint) {
    lot.life->traceIn(scene, pose, shown);
    lookAt(-1, 0, 5000);
    const double start = world().clockMs;
    // Before the first frame's eye point the look is let go at once.
    frame(start);
    auto states = toldStates();
    EXPECT_NE(std::find(states.begin(), states.end(), 9904), states.end());

    lookAt(-1, 0, 5000);
    lot.life->eyePoint = std::array<float, 3>{at[0] + 1, at[1] + 0.1f, at[2] + 6};
    std::optional<ts2::scene::HeadLook> look;
    for (double time = start + 16; time < start + 2000; time += 16) look = frame(time);
    ASSERT_TRUE(look);
    EXPECT_NEAR(look->target[0], 1, 1e-3) << "the eye in the actor's space";
    EXPECT_NEAR(look->target[1], 0.1f, 1e-3);
    EXPECT_NEAR(look->target[2], 6, 1e-3);
}

TEST_F(HeadLooks, ChangesOfAFrameAreToldAtTheNextAndTheMapEmptied) {
    const std::int16_t target = drawnBox(0.1f, 10.5f);
    scene.instances[scene.placedObjects[0].instance].placement = Transform::fromPositionYaw(10.5f, 0.1f, 5, 0);
    lot.life->traceIn(scene, pose, shown);
    lookAt(target);
    frame(world().clockMs);
    EXPECT_FALSE(toldStates().empty());
    lot.life->lookHeads(scene, world().clockMs + 16);
    EXPECT_TRUE(lot.life->lookChanges.empty()) << "the next frame tells them to the simulation";
}

TEST_F(HeadLooks, NoHeadLookWithoutARigAnObjectATargetOrATrace) {
    const std::int16_t target = drawnBox(0.1f, 10.5f);
    lookAt(target);
    frame(world().clockMs);
    EXPECT_FALSE(actor().headLook) << "not traced in yet";
    lot.life->traceIn(scene, pose, shown);
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"an actor without a rig", [&] { actor().rig = nullptr; }},
        {"an actor of no object", [&] { actor().id = 999; }},
        {"an actor that is no Sim", [&] { actor().id = static_cast<std::uint32_t>(target); }},
        {"a Sim looking at nothing", [&] { lot.object(lot.sim).lookAt = ts2::sim::LookController{}; }},
    };
    for (const auto& c : cases) {
        const auto kept = actor();
        lookAt(target);
        c.change();
        EXPECT_FALSE(frame(world().clockMs)) << c.what;
        EXPECT_FALSE(actor().headLook) << c.what;
        actor() = kept;
    }
    // A Sim the World lost since the frame was posed.
    lookAt(target);
    lot.life->lookHeads(scene, world().clockMs);
    ASSERT_TRUE(actor().headLook);
    const auto look = actor().headLook;
    lot.object(lot.sim).removed = true;
    EXPECT_FALSE(look(ts2::content::HeadPlace{}));
}

TEST_F(HeadLooks, APartOfAGroupIsLookedAtThroughItsLeadAndASlotWithoutABoneLetsGo) {
    const std::int16_t lead = drawnBox(0.1f, 10.5f), part = drawnBox(0.1f, 11.5f);
    lot.object(part).objectData[ts2::sim::od::lead] = lead;
    lot.object(lead).objectData[ts2::sim::od::lead] = lead;
    lot.life->traceIn(scene, pose, shown);
    lookAt(part);
    EXPECT_EQ(lot.life->lookTargetOf(scene, lot.object(lot.sim)).object, lead);
    lot.object(part).objectData[ts2::sim::od::lead] = 999; // a lead that is gone
    EXPECT_EQ(lot.life->lookTargetOf(scene, lot.object(lot.sim)).object, part);

    // A slot of an object whose definition names no bone: nothing to look at, so the look goes.
    lookAt(lead, 1);
    const auto slot = lot.life->lookTargetOf(scene, lot.object(lot.sim));
    EXPECT_TRUE(slot.onObject);
    EXPECT_FALSE(slot.bonePlacement);
    frame(world().clockMs);
    const auto states = toldStates();
    EXPECT_NE(std::find(states.begin(), states.end(), 9904), states.end());

    // A look target without a request of that id is no target.
    lot.object(lot.sim).lookTargets.clear();
    const auto none = lot.life->lookTargetOf(scene, lot.object(lot.sim));
    EXPECT_EQ(none.target, 0);
    EXPECT_FALSE(none.onObject);
}

} // namespace
} // namespace app
