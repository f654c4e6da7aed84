/*
 * Runs the route hooks against a small lot with one walled room and checks what they answer, both
 * directly and through the World's callbacks. The fixture builds the lot, the placement grids, the
 * wall edges and three object definitions. A test then calls install(), which supplies the route
 * sources and so connects the World's callbacks; without it placement checks pass and routing
 * fails. The route world is built from the kept lot on first use and then reused, while its Sim
 * obstacles are refreshed by later requests. Slot requests also advance a shared counter that
 * seeds their choices.
 */
#include "sim/route/lot_route_hooks.hpp"

#include "../fake_code_source.hpp"
#include "../geometry_test_support.hpp"
#include "content/lot.hpp"
#include "sim/walk/slot_positions.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>

namespace ts2::sim {
namespace {

constexpr std::uint32_t kLamp = 0x5A3C0002;
constexpr std::uint32_t kSim = 0x5A3C0100;
constexpr std::uint32_t kSofa = 0x5A3C0200;

// Zero-filled square grid. The cell buffer must hold size * size * levels * bytes, so gridOf(4,
// 11, 2) takes 968 bytes.
lotrecords::LevelGrid gridOf(std::size_t bytes, std::uint32_t size, std::uint32_t levels) {
    lotrecords::LevelGrid grid;
    grid.sizeX = grid.sizeY = size;
    grid.levelCount = levels;
    grid.bytesPerCell = bytes;
    grid.cells.assign(static_cast<std::size_t>(size) * size * levels * bytes, std::byte{0});
    return grid;
}

// A 10 x 10 ground lot with floors everywhere and a walled room from (2, 2) to (6, 6).
content::Lot roomLot() {
    content::Lot lot;
    // The bounds are inclusive, so 0 to 9 is ten tiles a side, while the grids below have 11
    // entries a side.
    lot.worldBounds = content::WorldBounds{0, 0, 0, 9, 9, 1};
    lot.levelGrids[0] = gridOf(8, 11, 2);
    lot.levelGrids[1] = gridOf(4, 11, 2);
    lot.levelGrids[20] = gridOf(16, 11, 2);
    lot.levelGrids[21] = gridOf(4, 11, 2);
    for (int i = 0; i < 11; ++i)
        for (int j = 0; j < 11; ++j) {
            const float high = 3.0f;
            // Cells are raw bytes, so the float is copied in bytewise. Level index 1 gets height
            // 3, while level index 0 keeps the zeros from gridOf.
            std::memcpy(lot.levelGrids[1].mutableCell(1, i, j).data(), &high, 4);
            auto cell = lot.levelGrids[21].mutableCell(0, i, j);
            std::memset(cell.data(), 1, cell.size());
            auto floor = lot.levelGrids[0].mutableCell(0, i, j);
            std::memset(floor.data(), 1, floor.size());
        }
    lot.wallGraph = test::wallGraphOf(10, 10, test::squareWalls(2, 2, 6, 6, 1, 0));
    return lot;
}

// Members are initialised in declaration order, and this order matters: grids and walls are built
// from lot, and hooks is constructed with world and code, so those must stand before them.
struct Hooks : ::testing::Test {
    World world;
    test::FakeCodeSource code;
    content::Lot lot = roomLot();
    PlacementGrids grids = PlacementGrids::fromLot(lot);
    WallEdgeGrid walls = WallEdgeGrid::fromLot(lot);
    LotRouteHooks hooks{world, code, nullptr};

    void SetUp() override {
        // Word 9 is 4 for the lamp and the sofa but 2 for the Sim. Each definition has its own
        // group number, which is also the key for its function table and texts.
        std::vector<std::uint16_t> lamp(80, 0);
        lamp[9] = 4;
        code.define(kLamp, 0x7F000001, lamp);
        std::vector<std::uint16_t> sim(80, 0);
        sim[9] = 2;
        code.define(kSim, 0x7F000002, sim);
        std::vector<std::uint16_t> sofa(80, 0);
        sofa[9] = 4;
        sofa[10] = 1; // a part of a multi-tile group
        code.define(kSofa, 0x7F000003, sofa);
        // The hooks get the addresses of fixture members, not copies. The lot itself is handed
        // over as a separate heap copy, because building the route world uses it up.
        hooks.placementGrids = &grids;
        hooks.wallEdges = &walls;
        *hooks.routeLot = std::make_unique<content::Lot>(lot);
    }
    RouteModel lampModel;
    // Call this before using the World's callbacks, since mayStand is empty until the sources are
    // set. Only the lamp has a model, a box reaching 0.3 tiles each way; other objects get an
    // empty model name.
    void install() {
        lampModel.bounds = RouteRect{-0.3f, -0.3f, 0.3f, 0.3f};
        hooks.modelOf = [](const SimObject& object) {
            return object.type.guid() == kLamp ? std::string("samplefloorlamp") : std::string();
        };
        // The lookup returns a pointer to the fixture's lampModel, so a test can still add bones
        // to it after install().
        hooks.setRouteSources(RouteSources{
            {}, {}, [this](const std::string& name) { return name == "samplefloorlamp" ? &lampModel : nullptr; }});
    }
    // Makes an object that already stands on the lot. The fixed-point position and the tile must
    // agree: x = 4.5 gives 294912 and tile 4.
    SimObject& make(std::uint32_t guid, float x, float y) {
        auto* object = world.newObject(1, code.definition(guid)->type, 0);
        object->x = static_cast<std::int32_t>(x * 65536);
        object->y = static_cast<std::int32_t>(y * 65536);
        object->level = 1;
        object->tile = TilePlace{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 1};
        object->objectData[od::slotKinds] = 1;    // fits slot kind 1: may stand on a tile
        object->objectData[od::surfaceFlags] = 1; // stands where there is floor
        return *object;
    }
    // Makes a lamp that has not been put anywhere, so its position in a check comes from the
    // arguments alone.
    SimObject& lamp() {
        auto* object = world.newObject(1, code.definition(kLamp)->type, 0);
        object->objectData[od::slotKinds] = 1;
        object->objectData[od::surfaceFlags] = 1;
        return *object;
    }
};

TEST_F(Hooks, WithoutSourcesEverythingPasses) {
    auto& held = lamp();
    EXPECT_EQ(hooks.routeWorld(), nullptr);
    EXPECT_FALSE(world.mayStand);
    // x = 40.5 is far outside the ten-tile lot, yet nothing is refused while no sources are set.
    EXPECT_EQ(hooks.checkPlacement(held, 40.5f, 4.5f, 1, 0, false), std::nullopt);
}

TEST_F(Hooks, LampInTheRoomOnAWallAndOffTheLot) {
    install();
    auto& held = lamp();
    EXPECT_EQ(hooks.checkPlacement(held, 4.5f, 4.5f, 1, 0, false), std::nullopt);
    // The room's wall runs along x = 2 and the lamp's box would reach from 1.7 to 2.3, straight
    // across it. An empty result means allowed; a refusal carries a code, 8 for this wall and 2
    // off the lot.
    const auto onWall = hooks.checkPlacement(held, 2.0f, 4.5f, 1, 0, false);
    ASSERT_TRUE(onWall);
    EXPECT_EQ(onWall->code, 8);
    const auto offLot = hooks.checkPlacement(held, 40.5f, 4.5f, 1, 0, false);
    ASSERT_TRUE(offLot);
    EXPECT_EQ(offLot->code, 2);
    // The World's callbacks answer the same.
    EXPECT_TRUE(world.mayStand(held, 4.5f, 4.5f, 1, 0));
    EXPECT_FALSE(world.mayStand(held, 2.0f, 4.5f, 1, 0));
}

TEST_F(Hooks, ObjectsInTheWayAndTilesOfTheirOwn) {
    install();
    auto& standing = make(kLamp, 4.5f, 4.5f);
    auto& held = lamp();
    const auto taken = hooks.checkPlacement(held, 4.5f, 4.5f, 1, 0, false);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->code, 12);
    EXPECT_TRUE(world.spotBlocked(held, 4.5f, 4.5f, 1, 0));
    // The boxes do not meet here: the held lamp would cover 3.2 to 3.8 and the standing one covers
    // 4.2 to 4.8 on both axes.
    EXPECT_FALSE(world.spotBlocked(held, 3.5f, 3.5f, 1, 0));
    // Objects on different intersection layers pass through each other.
    standing.objectData[od::surfaceFlags] |= 0x1000;
    EXPECT_FALSE(world.spotBlocked(held, 4.5f, 4.5f, 1, 0));
    // Without slot kind 1 the object may not stand on a tile by itself.
    held.objectData[od::slotKinds] = 0;
    EXPECT_EQ(hooks.checkPlacement(held, 3.5f, 3.5f, 1, 0, false)->code, 25);
}

TEST_F(Hooks, MultiTileAtADiagonalIsRefusedFirst) {
    install();
    auto* sofa = world.newObject(1, code.definition(kSofa)->type, 0);
    for (std::int16_t facing : {1, 3, 5, 7}) {
        // The spot is off the lot as well, which alone would give code 2. Getting code 0 shows
        // that the diagonal facing is tested first.
        const auto refusal = hooks.checkPlacement(*sofa, 40.5f, 4.5f, 1, facing, false);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->code, 0) << facing;
    }
}

TEST_F(Hooks, SimsBlockWithinTheirRadius) {
    install();
    auto& walker = make(kSim, 4.5f, 4.5f);
    auto& other = make(kSim, 3.0f, 3.0f);
    // stepBlocker returns the id of whoever is in the way, or 0. The limit between two Sims lies
    // between 0.28 and 0.2831 tiles.
    EXPECT_EQ(world.stepBlocker(walker, 3.28f, 3.0f, 1), other.id);
    EXPECT_EQ(world.stepBlocker(walker, 3.2831f, 3.0f, 1), 0);
    EXPECT_TRUE(world.spotBlocked(walker, 3.1f, 3.0f, 1, 0));
    EXPECT_FALSE(world.spotBlocked(walker, 3.5f, 3.0f, 1, 0));
    // A Sim already overlapping someone may step on.
    walker.x = static_cast<std::int32_t>(3.1f * 65536);
    walker.y = 3 * 65536;
    // The walker starts 0.1 from the other Sim and this step brings it to 0.05, yet it is let
    // through. Otherwise two overlapping Sims could not move apart.
    EXPECT_EQ(world.stepBlocker(walker, 3.05f, 3.0f, 1), 0);
    // Objects stop a Sim through their route areas, not their collision rectangles.
    auto& standing = make(kLamp, 7.5f, 7.5f);
    // Moving the walker away from the other Sim ends the overlap, so the exception above no longer
    // applies to the checks that follow.
    walker.x = walker.y = static_cast<std::int32_t>(4.5f * 65536);
    EXPECT_TRUE(world.spotBlocked(walker, 7.5f, 7.5f, 1, 0));
    EXPECT_EQ(world.stepBlocker(walker, 7.5f, 7.5f, 1), standing.id);
    EXPECT_FALSE(world.spotBlocked(walker, 7.9f, 7.5f, 1, 0));
}

TEST_F(Hooks, IntersectionsNeedEntryFive) {
    install();
    auto& a = make(kLamp, 4.5f, 4.5f);
    auto& b = make(kLamp, 5.5f, 5.5f);
    // Five entries have indices 0 to 4, so entry 5 does not exist and the answer is no. Both lamps
    // share this table through their group.
    code.functionTables[0x7F000001] = std::vector<objf::FunctionEntry>(5, objf::FunctionEntry{1, 1});
    EXPECT_FALSE(hooks.intersectionsFor(a)(static_cast<std::uint32_t>(b.id)));
    // An id that belongs to no object also gives false.
    EXPECT_FALSE(hooks.intersectionsFor(a)(999));
}

TEST_F(Hooks, SavedBonesWithANaNAreNotUsed) {
    install();
    lampModel.bones["seat_bone"] = ModelBone{1.0f, 2.0f, 0.5f, 0.25f};
    auto& standing = make(kLamp, 4.5f, 4.5f);
    // The model stores the bone in lower case, so this lookup shows that case does not matter.
    auto rest = world.boneOf(standing.id, "Seat_Bone");
    ASSERT_TRUE(rest);
    EXPECT_FLOAT_EQ(rest->y, 2.0f);
    cobject::PosedJoint joint;
    joint.name = "SEAT_BONE";
    // The placement is kept as 32-bit words, hence the bit cast to store a NaN.
    joint.placement.fill(std::bit_cast<std::uint32_t>(std::numeric_limits<float>::quiet_NaN()));
    hooks.ownBones[standing.id] = {joint};
    hooks.ownGuids[standing.id] = kLamp;
    // The saved joint matches by name and object but holds NaNs, so the model's own bone is
    // returned, with x 1 and z 0.25.
    const auto saved = world.boneOf(standing.id, "seat_bone");
    ASSERT_TRUE(saved);
    EXPECT_FLOAT_EQ(saved->x, 1.0f);
    EXPECT_FLOAT_EQ(saved->z, 0.25f);
}

TEST_F(Hooks, BonesAndRouteWorld) {
    install();
    EXPECT_FALSE(world.boneOf(0, "bone"));
    EXPECT_FALSE(world.boneOf(-3, "bone"));
    auto& standing = make(kLamp, 4.5f, 4.5f);
    EXPECT_FALSE(world.boneOf(standing.id, "bone")); // no model name
    // The first call builds the route world and empties the kept lot. The second must return the
    // same pointer without adding grids or areas.
    auto* first = hooks.routeWorld();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(*hooks.routeLot);
    const auto grids = first->grids.size();
    const auto areas = first->grids[0].areas().size();
    EXPECT_EQ(hooks.routeWorld(), first);
    EXPECT_EQ(first->grids.size(), grids);
    EXPECT_EQ(first->grids[0].areas().size(), areas);
    // Without a kept lot nor a built world there is nothing to route over.
    LotRouteHooks bare{world, code, nullptr};
    bare.setRouteSources(RouteSources{});
    EXPECT_EQ(bare.routeWorld(), nullptr);
}

// Stand one tile straight ahead of the object.
slot::Entry aheadSlot() {
    slot::Entry e;
    e.kind = 3;
    e.flags = 0x1;
    e.float1 = e.float2 = e.float3 = e.float5 = 1;
    e.float4 = 0;
    return e;
}

TEST_F(Hooks, NoRouteWorldNoRoute) {
    auto& sim = make(kSim, 5.5f, 5.5f);
    auto& chair = make(kLamp, 3.5f, 4.5f);
    const auto route = hooks.routeToSlot(sim, chair, aheadSlot(), {});
    EXPECT_TRUE(route.points.empty());
    // Without a route world a request fails with code 6, no points and goal tag -1, whereas a
    // found route has failure 0.
    EXPECT_EQ(route.failure, 6);
    EXPECT_EQ(route.goalTag, -1);
    EXPECT_TRUE(hooks.placementSpots(sim, chair, aheadSlot(), {}).empty());
}

TEST_F(Hooks, RouteToASlotAheadOfTheChair) {
    install();
    auto& sim = make(kSim, 5.5f, 5.5f);
    auto& chair = make(kLamp, 3.5f, 4.5f);
    const auto route = world.slotRoute(sim, chair, aheadSlot(), {});
    EXPECT_EQ(route.failure, 0);
    ASSERT_GE(route.points.size(), 2u);
    // The chair faces towards smaller y, so one tile ahead of (3.5, 4.5) is (3.5, 3.5).
    EXPECT_NEAR(route.points.back().first, 3.5f, 0.01f);
    EXPECT_NEAR(route.points.back().second, 3.5f, 0.01f);
    ASSERT_TRUE(route.facing);
    EXPECT_EQ(*route.facing, 4); // turned back towards the chair
    EXPECT_EQ((*hooks.routeDraws)[1], 1);
    // The spot for placing uses the same goals, without wall tests.
    const auto spots = world.slotSpots(sim, chair, aheadSlot(), {});
    ASSERT_EQ(spots.size(), 1u);
    EXPECT_NEAR(spots[0].first, 3.5f, 0.01f);
    EXPECT_EQ((*hooks.routeDraws)[1], 2);
    // Other standing Sims become obstacles of the route world; the routing Sim does not.
    auto& other = make(kSim, 7.5f, 7.5f);
    // The route world already exists by now, so the new Sim can appear only because a request
    // refreshes the obstacles.
    world.slotRoute(sim, chair, aheadSlot(), {});
    EXPECT_EQ(hooks.routeWorld()->occupantIds(), std::vector<std::int16_t>{other.id});
    other.removed = 1;
    // The refresh replaces the earlier list, so a Sim marked as removed drops out of it.
    hooks.refreshSimObstacles(sim, chair.id);
    EXPECT_TRUE(hooks.routeWorld()->occupantIds().empty());
}

TEST_F(Hooks, SlotSeedsFollowTheRequestCounter) {
    install();
    auto& sim = make(kSim, 5.5f, 5.5f);
    auto& chair = make(kLamp, 3.5f, 4.5f);
    (*hooks.routeDraws)[1] = -1; // wraps to 0: the seed is 1
    hooks.placementSpots(sim, chair, aheadSlot(), {});
    EXPECT_EQ((*hooks.routeDraws)[1], 0);
}

TEST_F(Hooks, ARouteOverALevelLinkNotesItsEnds) {
    constexpr std::uint32_t kStairs = 0x5A3C0300, kStairsGroup = 0x7F000004;
    std::vector<std::uint16_t> words(80, 0);
    words[9] = 10;
    auto& stairs = code.define(kStairs, kStairsGroup, words);
    // The two slots differ in int4, which picks the name at that index in the slot name list: 0
    // gives st_bottom and 1 gives st_top.
    slot::Entry bottom;
    bottom.kind = 3;
    bottom.flags = 0x20000; // a bone slot
    bottom.int7 = 0x20000;
    bottom.int4 = 0;
    slot::Entry top = bottom;
    top.int4 = 1;
    stairs.kindThreeSlots = {bottom, top};
    code.texts[{kStairsGroup, kSlotNameList, 0}] = "st_bottom";
    code.texts[{kStairsGroup, kSlotNameList, 1}] = "st_top";
    // Entry 15 is the last of 16, so the table must be resized before it is written.
    code.functionTables[kStairsGroup].resize(16);
    code.functionTables[kStairsGroup][15].actionTree = 0x1000;
    // This must come before boneOf is replaced below, because afterwards the World looks bones up
    // through the callback set last.
    install();
    // The link's ends: one tile east of the link and two tiles west.
    world.boneOf = [](std::int16_t, const std::string& bone) -> std::optional<ModelBone> {
        // The link stands at x = 7.5, so its ends lie at 8.5, outside the room's wall at x = 6,
        // and at 5.5, inside it.
        if (bone == "st_bottom") return ModelBone{1.0f, 0, 0, 0};
        if (bone == "st_top") return ModelBone{-2.0f, 0, 0, 0};
        return std::nullopt;
    };
    // The Sim stands at the link's outer end: crossing it is shorter than walking around.
    auto& sim = make(kSim, 8.5f, 4.5f);
    auto& chair = make(kLamp, 3.5f, 4.5f);
    auto& link = make(kStairs, 7.5f, 4.5f);
    link.objectData[od::slotKinds] = 0;
    const auto route = hooks.routeToSlot(sim, chair, aheadSlot(), {});
    ASSERT_EQ(route.failure, 0);
    ASSERT_EQ(route.linkSteps.size(), 1u);
    const auto& step = route.linkSteps[0];
    // The step's point is an index into the route's points, so it is checked before it is used.
    ASSERT_LT(static_cast<std::size_t>(step.point), route.points.size());
    EXPECT_NEAR(route.points[static_cast<std::size_t>(step.point)].first, 8.5f, 0.01f); // stepped on at the outer end
    EXPECT_EQ(step.objectA, link.id);
    EXPECT_EQ(step.objectB, link.id);
    EXPECT_EQ(step.slotA, 0);
    EXPECT_EQ(step.slotB, 1);
    // Both ends are on level 1, yet the crossing is still noted as a link step.
    EXPECT_EQ(step.fromLevel, 1);
    EXPECT_EQ(step.toLevel, 1);
    EXPECT_TRUE(route.passageSteps.empty());
}

} // namespace
} // namespace ts2::sim
