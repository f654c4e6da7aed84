// Turn Body Towards on the real machine: targets per mode group, the clip's root rotation,
// start and end trees, and its stops.

#include "../vm_fixture.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/vm/vm_ray_trace.hpp"
#include "sim/walk/walk_turn.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr std::int32_t fx(float tiles) { return static_cast<std::int32_t>(tiles * 65536); }

// The mode is a 16-bit operand stored low byte first, so mode 26 becomes the bytes 26 and 0.
bhav::Instruction turn(std::uint16_t mode) { return op(22, T, F, {std::uint8_t(mode), std::uint8_t(mode >> 8)}); }

struct TurnFixture : VmFixture {
    // Grows by one entry for each run of the thread and is never cleared here, so index 0 is the
    // facing after the first run, counted from the fixture's creation.
    std::vector<float> facings; // the Sim's facing after each tick
    TurnFixture() {
        sim::installWalkingPrimitives(vm);
        sim->x = fx(5);
        sim->y = fx(5);
        sim->objectData[sim::od::direction] = 2; // +x
        obj->x = fx(5);
        obj->y = fx(3); // -y of the Sim: direction 0
        // Only names containing TurnInPlace have a length; any other clip reads as missing. The
        // 800 ms is what the tick count in the mode table is worked out from.
        world.animationLength = [](const std::string& name) -> std::optional<float> {
            if (name.find("TurnInPlace") == std::string::npos) return std::nullopt;
            return 800.0f;
        };
        // The root turns 0.0001 radians per ms of clip. That is far less than an eighth of a turn
        // over the whole clip, so a test can tell the rotation followed during the clip from the
        // exact facing set at its end.
        world.rootRotation = [](const sim::PlayedAnimation&, double clipTime) -> std::optional<float> {
            return static_cast<float>(clipTime / 10000.0);
        };
    }
    // Stores the instructions as tree 0x1000, starts the Sim's thread on it and runs it until it
    // does anything but sleep. Returns the number of runs that took, or -1 if it still sleeps
    // after 100. The clock moves 33 ms before each run, and `result` keeps the outcome of the last
    // one.
    int tick(std::vector<bhav::Instruction> instructions, sim::RunResult& result) {
        code.put(kSimGroup, 0x1000, tree("Turn", std::move(instructions)));
        startThread(code, *sim, 0x1000);
        // The stack object belongs to the frame that startThread has just made, so it can only be
        // set after that call.
        sim->thread.frames.back().stackObject = obj->id;
        for (int t = 1; t <= 100; ++t) {
            world.clockMs += 33.0;
            result = vm.runObjectThread(*sim);
            facings.push_back(sim::facingAngle(*sim));
            if (result.kind != sim::RunKind::sleeping) return t;
        }
        return -1;
    }
};

TEST(TurnBodyTowards, TurnsPerModeOverItsClip) {
    struct Row {
        std::uint16_t mode;
        std::int16_t startDirection, temp0;
        int direction; // the facing after the turn
        bool turns;
    };
    // Directions count eighths of a turn, with 2 as +x and 0 as -y. Modes 2 and 3 end facing the
    // object (0) and away from it (4). Mode 25 ends at the direction in temp 0, while mode 26 adds
    // temp 0 to the start and wraps at eight: 7 + 2 = 9 gives 1.
    const Row rows[] = {
        {0, 2, 0, 2, false}, {8, 2, 0, 4, true},  {2, 2, 0, 0, true},  {3, 2, 0, 4, true},  {12, 2, 0, 1, true},
        {18, 2, 0, 6, true}, {25, 2, 6, 6, true}, {26, 7, 2, 1, true}, {6, 2, 0, 2, false}, // already facing it
    };
    for (const auto& row : rows) {
        // A fresh fixture per row keeps the clock, the recorded facings and the second animation
        // of one mode out of the next.
        TurnFixture f;
        f.sim->objectData[sim::od::direction] = row.startDirection;
        f.sim->thread.temps[0] = row.temp0;
        sim::RunResult r;
        const int ticks = f.tick({turn(row.mode)}, r);
        EXPECT_EQ(r.kind, sim::RunKind::returnedTrue) << row.mode << " " << r.message;
        EXPECT_EQ(f.sim->objectData[sim::od::direction], row.direction) << row.mode;
        // The first run starts the clip. Eight more ticks give 264 ms, just short of 266.67, and
        // the ninth gives 297, so the tenth run ends the turn.
        if (row.turns) {
            // 800 ms at rate 1.6 less the blend-out: 266.67 ms of clip, the root rotation followed on the way.
            EXPECT_EQ(ticks, 10) << row.mode;
            // A missing kept facing must not pass by chance: 99 radians wraps to about -1.53,
            // which is 0.04 from the nearest eighth of a turn and far outside the tolerance.
            EXPECT_NEAR(sim::wrapAngle(f.sim->keptFacing.value_or(99) - sim::angleOfDirection(row.direction)), 0, 1e-4)
                << row.mode;
            const float start = sim::angleOfDirection(row.startDirection);
            // Index 1 is the second run, one tick after the clip began: 33 ms at rate 1.6 is 52.8
            // ms of clip, or 0.00528 radians. The absolute value covers turns in either direction.
            EXPECT_NEAR(std::fabs(f.facings[1] - start), 33 * 1.6f / 10000.0f, 1e-4) << row.mode;
            ASSERT_TRUE(f.sim->secondAnimation);
            EXPECT_NE(f.sim->secondAnimation->name.find("TurnInPlace"), std::string::npos);
        } else {
            EXPECT_EQ(ticks, 1) << row.mode;
        }
    }
}

TEST(TurnBodyTowards, TreesAndMissingPieces) {
    // A start tree that returns false: modes 1..3 false, the others true, without turning.
    for (const std::uint16_t mode : {2, 8}) {
        TurnFixture f;
        f.code.put(kSimGroup, 0x1100, tree("start", {expr(7, 0, 2, 7, 1)}, 9));
        // With 39 entries the last index is 38. Entry 37 holds the start tree here and entry 38
        // the end tree in the next block.
        sim::CodeSource::FunctionTable table(39);
        table[37].actionTree = 0x1100;
        // Function tables are found by group and the low 16 bits of the Sim's guid, so the key has
        // to be cut the same way.
        f.code.functions[{kSimGroup, static_cast<std::uint16_t>(kSimGuid & 0xFFFF)}] = table;
        sim::RunResult r;
        f.tick({turn(mode)}, r);
        EXPECT_EQ(r.kind, mode == 2 ? sim::RunKind::returnedFalse : sim::RunKind::returnedTrue);
        EXPECT_EQ(f.sim->objectData[sim::od::direction], 2);
        // No turn state may stay behind, or a later run would take it for a turn in progress.
        EXPECT_FALSE(f.sim->turn);
    }
    // The end tree runs after the clip; a vanished stack object makes the turn false.
    {
        TurnFixture f;
        f.code.put(kSimGroup, 0x1101, tree("end", {expr(6, 30, 3, 7, 1)}, 9));
        sim::CodeSource::FunctionTable table(39);
        table[38].actionTree = 0x1101;
        f.code.functions[{kSimGroup, static_cast<std::uint16_t>(kSimGuid & 0xFFFF)}] = table;
        sim::RunResult r;
        f.tick({turn(2)}, r);
        EXPECT_EQ(r.kind, sim::RunKind::returnedTrue);
        // Global 30 is the mark the end tree leaves, so it shows that the tree really ran and not
        // only that the turn returned true.
        EXPECT_EQ(f.vm.globals[30], 1);
        TurnFixture g;
        g.code.put(kSimGroup, 0x1101, tree("end", {expr(6, 30, 3, 7, 1)}, 9));
        g.code.functions[{kSimGroup, static_cast<std::uint16_t>(kSimGuid & 0xFFFF)}] = table;
        // This Sim is started by hand instead of through tick(), which would run the turn to its
        // end and leave no moment to remove the object halfway.
        g.code.put(kSimGroup, 0x1000, tree("Turn", {turn(2)}));
        startThread(g.code, *g.sim, 0x1000);
        g.sim->thread.frames.back().stackObject = g.obj->id;
        for (int t = 0; t < 3; ++t) {
            g.world.clockMs += 33;
            g.vm.runObjectThread(*g.sim);
        }
        g.obj->x = sim::kNoPlace;
        for (int t = 0; t < 20 && r.kind == sim::RunKind::sleeping; ++t) {
            g.world.clockMs += 33;
            r = g.vm.runObjectThread(*g.sim);
        }
        r = g.vm.runObjectThread(*g.sim);
        for (int t = 0; t < 20 && r.kind == sim::RunKind::sleeping; ++t) {
            g.world.clockMs += 33;
            r = g.vm.runObjectThread(*g.sim);
        }
        EXPECT_EQ(r.kind, sim::RunKind::returnedFalse);
    }
    // No turn clip: no turn; modes 1..3 false, the others true.
    for (const std::uint16_t mode : {2, 8}) {
        TurnFixture f;
        // An empty function gives the world no clip lengths at all, and the primitive then answers
        // within its first run.
        f.world.animationLength = nullptr;
        sim::RunResult r;
        EXPECT_EQ(f.tick({turn(mode)}, r), 1);
        EXPECT_EQ(r.kind, mode == 2 ? sim::RunKind::returnedFalse : sim::RunKind::returnedTrue);
        EXPECT_EQ(f.sim->objectData[sim::od::direction], 2);
    }
}

TEST(TurnBodyTowards, Stops) {
    struct Row {
        std::uint16_t mode;
        bool camera;
        std::string message, detail;
    };
    // Mode 27 is one past 26, the highest mode in the turn table above. Mode 1 stops because the
    // fixture sets no camera position; the case after the loop supplies one and the same mode
    // succeeds.
    const Row rows[] = {
        {27, false, "Turn Body Towards mode out of range", "27"},
        {1, false, "Turn Body Towards needs the camera", ""},
        {20, false, "Slot number out of range", "0"},
    };
    for (const auto& row : rows) {
        TurnFixture f;
        sim::RunResult r;
        f.tick({op(22, T, F, {std::uint8_t(row.mode), 0, 7, std::uint8_t(f.obj->id), 0, 0})}, r);
        EXPECT_EQ(r.message, row.message) << row.mode;
        EXPECT_EQ(r.detail, row.detail) << row.mode;
    }
    TurnFixture f;
    // The camera stands at +x of the Sim at (5, 5), which is direction 2. Starting from 6, the
    // opposite direction, makes the expected result impossible without a half turn.
    f.world.cameraPosition = [] { return std::optional<std::pair<float, float>>({9.0f, 5.0f}); };
    f.sim->objectData[sim::od::direction] = 6;
    sim::RunResult r;
    f.tick({turn(1)}, r);
    EXPECT_EQ(r.kind, sim::RunKind::returnedTrue);
    EXPECT_EQ(f.sim->objectData[sim::od::direction], 2);
    // Runs the tree that the tick() call above stored as 0x1000, this time with the plain object
    // as its owner, so this line depends on that call.
    auto res = f.vm.runTreeWithTemps(*f.obj, kSimGroup, 0x1000, f.obj->id, {}, false);
    EXPECT_EQ(res.message, "Turn Body Towards on an object that is not a person");
}

} // namespace
