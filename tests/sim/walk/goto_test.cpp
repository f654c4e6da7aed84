// Go To Routing Slot and go to relative position on the real machine, over a fake route service.

#include "../vm_fixture.hpp"
#include "sim/route/route_facing.hpp"
#include "sim/vm/vm_ray_trace.hpp"
#include "sim/walk/goto_primitives.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <map>
#include <string_view>

using namespace ts2;
using namespace ts2::test;

namespace {

constexpr std::uint16_t T = bhav::kReturnTrue;
constexpr std::uint16_t F = bhav::kReturnFalse;
constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr std::int32_t fx(float tiles) { return static_cast<std::int32_t>(tiles * 65536); }

// Go To Routing Slot: slot number, mode, flag byte.
bhav::Instruction goToSlot(std::uint16_t slot, std::int16_t mode, std::uint8_t flags) {
    return op(45, T, F,
              {std::uint8_t(slot), std::uint8_t(slot >> 8), std::uint8_t(mode), std::uint8_t(std::uint16_t(mode) >> 8),
               flags});
}

struct GoToFixture : VmFixture {
    std::vector<std::pair<float, float>> goal{{5.5f, 3.5f}};
    std::int16_t failure = 0;
    int routeCalls = 0;
    slot::Entry lastEntry;

    GoToFixture() {
        sim::installWalkingPrimitives(vm);
        sim->x = fx(1.5f);
        sim->y = fx(3.5f);
        sim->objectData[sim::od::direction] = 2; // facing +x
        obj->x = fx(6.5f);
        obj->y = fx(3.5f);
        code.defs[kObjGuid]->kindThreeSlots.resize(2);
        world.slotRoute = [this](const sim::SimObject& s, const sim::SimObject&, const slot::Entry& entry,
                                 const std::vector<std::optional<sim::ModelBone>>&) {
            ++routeCalls;
            lastEntry = entry;
            sim::SlotRoute r;
            r.failure = failure;
            if (failure) return r;
            r.points.emplace_back(static_cast<float>(s.x) / 65536, static_cast<float>(s.y) / 65536);
            for (auto p : goal) r.points.push_back(p);
            r.facing = 4;
            r.goalSlot = 1;
            r.goalTag = 7;
            return r;
        };
        // Start (37), end (38) and approach (39) trees of the Sim: the end tree keeps its first
        // parameter in global 20, the approach tree counts its calls in global 21.
        code.put(kSimGroup, 0x1100, tree("start", {expr(6, 22, 3, 7, 1)}, 9));
        code.put(kSimGroup, 0x1101, tree("end", {expr(6, 20, 5, 9, 0, 1, 1), expr(6, 23, 2, 7, 0)}, 9));
        code.put(kSimGroup, 0x1102, tree("approach", {expr(6, 21, 3, 7, 1)}, 9));
        code.put(kGlobalGroup, 0x018E, tree("route failure", {expr(6, 24, 5, 9, 0)}, 9));
        sim::CodeSource::FunctionTable table(40);
        table[37].actionTree = 0x1100;
        table[38].actionTree = 0x1101;
        table[39].actionTree = 0x1102;
        code.functions[{kSimGroup, static_cast<std::uint16_t>(kSimGuid & 0xFFFF)}] = table;
    }

    // Runs the Sim's thread tick by tick (33 ms apart) until the tree ends; the ticks it took.
    // Each clip the Sim comes to show is added to `shown`, when given.
    int walk(std::vector<bhav::Instruction> instructions, sim::RunResult& result, int maxTicks = 400,
             std::vector<std::string>* shown = nullptr) {
        code.put(kSimGroup, 0x1000, tree("Go", std::move(instructions), 0, 0));
        startThread(code, *sim, 0x1000);
        sim->thread.frames.back().stackObject = obj->id;
        for (int tick = 1; tick <= maxTicks; ++tick) {
            world.clockMs += 33.0;
            result = vm.runObjectThread(*sim);
            if (shown && sim->mainAnimation && (shown->empty() || shown->back() != sim->mainAnimation->name))
                shown->push_back(sim->mainAnimation->name);
            if (result.kind != sim::RunKind::sleeping) return tick;
        }
        return -1;
    }
};

// Walk clips by name, answered through the World's clip look-up (and animation lengths).
struct ClipTable {
    std::map<std::string, sim::LocoClip> clips;

    void add(const std::string& name, float distance, float duration, float phase, float turn = 0, int kind = 0) {
        sim::LocoClip c;
        c.name = name;
        c.distance = distance;
        c.duration = duration;
        c.speed = distance / duration;
        c.phase = phase;
        c.turn = turn;
        c.kind = static_cast<std::int16_t>(kind);
        clips[name] = c;
    }
    std::optional<sim::LocoClip> find(const std::string& name) const {
        const auto it = clips.find(name);
        if (it == clips.end()) return std::nullopt;
        return it->second;
    }
    void install(sim::World& world, bool lengths = false) const {
        world.clipLookup = [this](const std::string& name) { return find(name); };
        if (lengths)
            world.animationLength = [this](const std::string& name) -> std::optional<float> {
                const auto clip = find(name);
                return clip ? std::optional<float>(clip->duration) : std::nullopt;
            };
    }
};

TEST(GoTo, WalksToTheSlotAndRunsTheEndTree) {
    struct Row {
        bool endTreeTrue;
        sim::RunKind result;
        std::int16_t code62;
    };
    for (const Row row : {Row{true, sim::RunKind::returnedTrue, 0}, Row{false, sim::RunKind::returnedFalse, 12}}) {
        GoToFixture f;
        f.vm.globals[23] = row.endTreeTrue ? 0 : 1; // the end tree returns global 23 == 0
        f.world.animationLength = [](const std::string& name) -> std::optional<float> {
            return name == "a-walkPose" ? std::optional<float>(500) : std::nullopt;
        };
        sim::RunResult r;
        const int ticks = f.walk({goToSlot(1, 1, 1)}, r);
        EXPECT_EQ(r.kind, row.result) << r.message;
        EXPECT_GT(ticks, 60); // four tiles at 1.75 tiles a second
        EXPECT_LT(ticks, 90);
        EXPECT_EQ(f.sim->x, fx(5.5f));
        EXPECT_EQ(f.sim->y, fx(3.5f));
        EXPECT_EQ(f.sim->objectData[sim::od::direction], 4); // the goal facing
        const std::int16_t* pd = f.sim->personData();
        EXPECT_EQ(pd[37], 1);
        EXPECT_EQ(pd[38], 1);
        EXPECT_EQ(pd[40], f.obj->id);
        EXPECT_EQ(pd[62], row.code62);
        EXPECT_EQ(f.vm.globals[22], 1); // start tree once
        EXPECT_EQ(f.vm.globals[21], 4); // approach before walking, then at 1, 2 and 3 tiles
        EXPECT_EQ(f.vm.globals[20], 7); // the goal's tag
        EXPECT_FALSE(f.sim->walk);
        EXPECT_FALSE(f.sim->pendingGoTo);
        EXPECT_TRUE(f.sim->endPose);
        ASSERT_TRUE(f.sim->mainAnimation); // no stop clip: the Sim stands in its walk pose
        EXPECT_EQ(f.sim->mainAnimation->name, "a-walkPose");
        EXPECT_EQ(f.routeCalls, 1);
        EXPECT_EQ(f.lastEntry.flags & 0xC000, 0u); // flag byte bit 0: no failure tree
    }
}

TEST(GoTo, FailuresAndEarlyAnswers) {
    // No route, failure tree wanted: the global route-failure tree runs, the go-to is false.
    {
        GoToFixture f;
        f.failure = 2;
        sim::RunResult r;
        EXPECT_EQ(f.walk({goToSlot(1, 1, 0)}, r), 1);
        EXPECT_EQ(r.kind, sim::RunKind::returnedFalse);
        EXPECT_EQ(f.sim->personData()[62], 2);
        EXPECT_EQ(f.vm.globals[24], 2); // the tree got the code
        EXPECT_EQ(f.lastEntry.flags & 0xC000, 0x4000u);
    }
    // Without the failure tree.
    {
        GoToFixture f;
        f.failure = 6;
        sim::RunResult r;
        f.walk({goToSlot(1, 1, 1)}, r);
        EXPECT_EQ(r.kind, sim::RunKind::returnedFalse);
        EXPECT_EQ(f.sim->personData()[62], 6);
        EXPECT_EQ(f.vm.globals[24], 0);
    }
    // A target that is not placed: false, person data untouched.
    {
        GoToFixture f;
        f.obj->x = sim::kNoPlace;
        f.sim->personData()[62] = 55;
        sim::RunResult r;
        f.walk({goToSlot(1, 1, 1)}, r);
        EXPECT_EQ(r.kind, sim::RunKind::returnedFalse);
        EXPECT_EQ(f.sim->personData()[62], 55);
        EXPECT_EQ(f.routeCalls, 0);
    }
    // Already at the goal, facing it: true at once without any tree.
    {
        GoToFixture f;
        f.goal.clear();
        f.sim->objectData[sim::od::direction] = 4;
        sim::RunResult r;
        EXPECT_EQ(f.walk({goToSlot(1, 1, 1)}, r), 1);
        EXPECT_EQ(r.kind, sim::RunKind::returnedTrue);
        EXPECT_EQ(f.vm.globals[22], 0);
        EXPECT_EQ(f.vm.globals[20], 0);
    }
    // At the goal facing 90 degrees off: it turns, then finishes true without trees.
    {
        GoToFixture f;
        f.goal.clear();
        sim::RunResult r;
        EXPECT_EQ(f.walk({goToSlot(1, 1, 1)}, r), 2);
        EXPECT_EQ(r.kind, sim::RunKind::returnedTrue);
        EXPECT_EQ(f.sim->objectData[sim::od::direction], 4);
        EXPECT_EQ(f.vm.globals[22], 0);
    }
    // Literal 1001 and mode 2 both name global slot 1.
    for (const auto& ins : {goToSlot(1001, 1, 1), goToSlot(1, 2, 1)}) {
        GoToFixture f;
        f.code.globalSlotsList.resize(2);
        f.code.globalSlotsList[1].int5 = 3;
        sim::RunResult r;
        f.walk({ins}, r);
        EXPECT_EQ(f.lastEntry.int5, 3);
        EXPECT_EQ(f.sim->personData()[37], 1001);
    }
    // An interaction waiting with a higher priority interrupts before planning.
    {
        GoToFixture f;
        sim::QueuedInteraction qi;
        qi.priority = 50;
        f.sim->queue.push_back(qi);
        sim::RunResult r;
        f.walk({goToSlot(1, 1, 1)}, r);
        EXPECT_EQ(r.kind, sim::RunKind::returnedFalse);
        EXPECT_EQ(f.sim->personData()[62], 3);
    }
}

TEST(GoTo, RelativePositionEntries) {
    struct Row {
        std::int8_t location, facing;
        std::uint8_t flags;
        std::optional<std::uint32_t> bits;
        float greatest;
        std::int32_t entryFacing;
    };
    const Row rows[] = {
        {0, 2, 0, 0x4001, 1, 2}, {2, -1, 2, 0x0004, 1, -3},     {3, -2, 4, 0xC014, 1, -2},
        {7, 0, 2, 0x0041, 1, 0}, {-2, 7, 2, 0x0000, 1, 7},      {-1, 0, 2, 0x0055, 2, 0},
        {9, 0, 2, 0x0055, 2, 0}, {0, 8, 0, std::nullopt, 0, 0}, {0, -3, 0, std::nullopt, 0, 0},
    };
    for (const auto& row : rows) {
        const auto in = op(27, T, F, {0, 0, std::uint8_t(row.location), std::uint8_t(row.facing), 0, 0, row.flags});
        const auto e = sim::relativePositionEntry(in);
        ASSERT_EQ(e.has_value(), row.bits.has_value()) << int(row.location) << " " << int(row.facing);
        if (!e) continue;
        EXPECT_EQ(e->flags, *row.bits) << int(row.location);
        EXPECT_EQ(e->float2, row.greatest);
        EXPECT_EQ(e->int5, row.entryFacing);
        EXPECT_EQ(e->kind, 3);
        EXPECT_EQ(e->float4, 0.1875f);
    }
    // Facing code 8 finishes false at once and plans nothing.
    GoToFixture f;
    sim::RunResult r;
    f.walk({op(27, T, F, {0, 0, 0, 8, 0, 0, 0})}, r);
    EXPECT_EQ(r.kind, sim::RunKind::returnedFalse);
    EXPECT_EQ(f.routeCalls, 0);
    // A relative go-to walks to the spot the service gives.
    GoToFixture g;
    g.walk({op(27, T, F, {0, 0, 2, 4, 0, 0, 2})}, r);
    EXPECT_EQ(r.kind, sim::RunKind::returnedTrue) << r.message;
    EXPECT_EQ(g.sim->x, fx(5.5f));
    EXPECT_EQ(g.lastEntry.flags, 0x4u);
    EXPECT_EQ(g.sim->personData()[37], 0); // only a routing slot go-to names its slot
}

TEST(GoTo, Stops) {
    struct Row {
        std::string what;
        bhav::Instruction in;
        sim::RunKind kind;
        std::string message, detail;
    };
    const Row rows[] = {
        {"mode 4", goToSlot(1, 4, 1), sim::RunKind::error, "invalid routing slot specified", "4"},
        {"slot past the list", goToSlot(5, 1, 1), sim::RunKind::error, "invalid routing slot specified", "5"},
        {"negative slot", goToSlot(0xFFFF, 1, 1), sim::RunKind::error, "invalid routing slot specified", "-1"},
        {"param", goToSlot(9, 0, 1), sim::RunKind::error, "param index out of range", "9"},
        {"local", goToSlot(3, 3, 1), sim::RunKind::error, "local index out of range", "3"},
    };
    for (const auto& row : rows) {
        GoToFixture f;
        sim::RunResult r;
        f.walk({row.in}, r);
        EXPECT_EQ(r.kind, row.kind) << row.what;
        EXPECT_EQ(r.message, row.message) << row.what;
        EXPECT_EQ(r.detail, row.detail) << row.what;
    }
    {
        GoToFixture f;
        f.world.slotRoute = nullptr;
        sim::RunResult r;
        f.walk({goToSlot(1, 1, 1)}, r);
        EXPECT_EQ(r.message, "routing needs the lot's route grid");
    }
    {
        GoToFixture f;
        f.code.functions[{kSimGroup, static_cast<std::uint16_t>(kSimGuid & 0xFFFF)}][37].actionTree = 0x1177;
        sim::RunResult r;
        f.walk({goToSlot(1, 1, 1)}, r);
        EXPECT_EQ(r.kind, sim::RunKind::missingCode);
        EXPECT_EQ(r.message, "BHAV not found");
        EXPECT_EQ(r.detail, "0x7F000020 0x1177");
    }
    {
        GoToFixture f;
        auto res = f.vm.runTreeWithTemps(*f.obj, kSimGroup, 0x1000, f.obj->id, {}, false);
        f.code.put(kSimGroup, 0x1000, tree("Go", {goToSlot(1, 1, 1)}));
        res = f.vm.runTreeWithTemps(*f.obj, kSimGroup, 0x1000, f.obj->id, {}, false);
        EXPECT_EQ(res.message, "Go To Routing Slot on an object that is not a person");
    }
}

} // namespace

namespace {

TEST(GoTo, ShowsStartCycleAndStopClips) {
    GoToFixture f;
    ClipTable clips;
    clips.add("a-male-walk-alt0-normal", 1.6f, 1000, 0);
    clips.add("a-male-walkShort-alt0-normal", 0.8f, 500, 0);
    clips.add("a-turnAndGo-alt-0", 0.8f, 700, 0.5f);
    clips.add("a-turnAndStop-alt-90", 0.8f, 700, 0.5f, -sim::kPi / 2);
    clips.install(f.world);
    std::vector<std::string> shown;
    sim::RunResult r;
    f.walk({goToSlot(1, 1, 1)}, r, 200, &shown);
    EXPECT_EQ(r.kind, sim::RunKind::returnedTrue) << r.message;
    // The walk runs along +x and stops turning to the goal facing, +y.
    EXPECT_EQ(shown,
              (std::vector<std::string>{"a-turnAndGo-alt-0", "a-male-walk-alt0-normal", "a-turnAndStop-alt-90"}));
    EXPECT_EQ(f.sim->objectData[sim::od::direction], 4);
    EXPECT_EQ(f.sim->x, fx(5.5f));
}

} // namespace

namespace {

// A Sim walking a straight line at 1.75 tiles a second from the given time.
void walkLine(sim::SimObject& s, MemoryCodeSource& code, float x0, float y0, float x1, float y1, double start) {
    s.x = fx(x0);
    s.y = fx(y0);
    startThread(code, s, 0x1000);
    auto w = sim::Owned<sim::Walking>::make();
    const auto& f = s.thread.frames.back();
    w->mark = {0, f.treeGroup, f.treeId, f.node};
    std::vector<sim::RoutePoint> pts(2);
    pts[0].x = x0;
    pts[0].y = y0;
    pts[1].x = x1;
    pts[1].y = y1;
    w->path = sim::buildWalkPath(pts, 0, 0, true);
    const float length = w->path.length();
    w->plan.length = length;
    w->plan.speeds = {{0.00175f, 0.00175f, length / 0.00175f}};
    w->walkStart = start;
    w->walkingStarted = true;
    s.walk = std::move(w);
}

TEST(GoTo, CollisionLookAhead) {
    // The window runs ten steps of 28 ms ahead: a reach of 0.98 tiles between two walkers.
    enum Other { headOn, standing, outOfChecks, movingApart, farAway };
    for (const Other other : {headOn, standing, outOfChecks, movingApart, farAway}) {
        GoToFixture f;
        f.code.put(kSimGroup, 0x1000, tree("Go", {goToSlot(1, 1, 1)}));
        auto* b = f.world.newObject(kSimGroup, f.code.definition(kSimGuid)->type, 0);
        walkLine(*f.sim, f.code, 1, 5, 6, 5, 0);
        switch (other) {
        case headOn: walkLine(*b, f.code, 2.5f, 5, 0, 5, 0); break;
        case standing: b->x = fx(2), b->y = fx(5); break;
        case outOfChecks: b->x = fx(2), b->y = fx(5), b->objectData[sim::od::flags] = 0x10; break;
        case movingApart: walkLine(*b, f.code, 0.9f, 5, -4, 5, 0); break;
        case farAway: b->x = fx(20), b->y = fx(5); break;
        }
        const std::int16_t want = other == headOn || other == standing ? b->id : 0;
        EXPECT_EQ(sim::vm_detail::findCollision(f.world, *f.sim, *f.sim->walk, 0), want) << other;
        // Checked up to now already: nothing new.
        f.sim->walk->lastCollisionCheck = f.sim->walk->walkStart + f.sim->walk->plan.rawDuration();
        EXPECT_EQ(sim::vm_detail::findCollision(f.world, *f.sim, *f.sim->walk, 0), 0) << other;
    }
    // The step of a check follows the walk's top speed.
    GoToFixture f;
    f.code.put(kSimGroup, 0x1000, tree("Go", {goToSlot(1, 1, 1)}));
    walkLine(*f.sim, f.code, 1, 5, 6, 5, 100);
    const auto pose = sim::vm_detail::walkerPoseAt(*f.sim, 100 + 1000);
    EXPECT_NEAR(pose.x, 2.75f, 0.01f);
    EXPECT_NEAR(pose.hx, 1, 1e-4);
    const auto before = sim::vm_detail::walkerPoseAt(*f.sim, 0);
    EXPECT_NEAR(before.x, 1, 1e-4);
}

// Two Sims on one line, each walking to where the other starts; the make-way destination object
// routes a Sim one tile aside.
struct HeadOnFixture : GoToFixture {
    static constexpr std::uint32_t kAsideGroup = 0x7F000040;
    sim::SimObject* other = nullptr;
    std::vector<std::string> events;

    explicit HeadOnFixture(bool makeWayObject = true) {
        other = world.newObject(kSimGroup, code.definition(kSimGuid)->type, 0);
        other->personData()[58] = 30;
        other->x = fx(5.5f);
        other->y = fx(3.5f);
        other->objectData[sim::od::direction] = 6;
        if (makeWayObject) {
            auto& aside = code.define(kAsideGroup, 0x000007C4, objectWords(), "make way");
            aside.type.words[7] = 0x81;
            auto table = std::make_shared<ttab::InteractionTable>();
            table->interactions = {tableEntry(3, 0x2000, 0, 0x8000)};
            code.tables[{kAsideGroup, 0x81}] = table;
        }
        world.slotRoute = [this](const sim::SimObject& s, const sim::SimObject& target, const slot::Entry&,
                                 const std::vector<std::optional<sim::ModelBone>>&) {
            ++routeCalls;
            sim::SlotRoute r;
            const float x = static_cast<float>(s.x) / 65536, y = static_cast<float>(s.y) / 65536;
            r.points.emplace_back(x, y);
            if (target.guid() == 0x000007C4) {
                r.points.emplace_back(x, y + 1.0f);
                return r;
            }
            r.points.emplace_back(s.id == sim->id ? 5.5f : 1.5f, 3.5f);
            r.facing = s.id == sim->id ? 2 : 6;
            return r;
        };
        world.routeReport = [this](std::int16_t id, const std::string& text) {
            events.push_back(fmt::format("{}: {}", id == sim->id ? "A" : "B", text));
        };
        // The global waiting tree counts its calls in global 25; "CT - Route Blocked" counts in
        // global 27 and answers global 28 != 0; the failure tree keeps its value in global 26.
        code.put(kGlobalGroup, 0x01BB, tree("wait", {expr(6, 25, 3, 7, 1)}, 9));
        code.put(kGlobalGroup, 0x01C0,
                 tree("CT - Route Blocked", {expr(6, 27, 3, 7, 1), expr(6, 28, 1, 7, 0, F, T)}, 9));
        code.put(kGlobalGroup, 0x018E, tree("route failure", {expr(6, 24, 5, 9, 0, 1, 1), expr(6, 26, 5, 9, 1)}, 9));
    }

    // Runs both Sims' go-tos tick by tick; each Sim's final answer.
    std::pair<sim::RunKind, sim::RunKind> run(std::uint8_t flags, bool otherWalks, int maxTicks = 600) {
        code.put(kSimGroup, 0x1000, tree("Go", {goToSlot(1, 1, flags)}, 0, 0));
        code.put(kSimGroup, 0x1001, tree("Stand", {op(0x00, T, F, {})}, 0, 0));
        startThread(code, *sim, 0x1000);
        sim->thread.frames.back().stackObject = obj->id;
        if (otherWalks) {
            startThread(code, *other, 0x1000);
            other->thread.frames.back().stackObject = obj->id;
        }
        std::optional<sim::RunKind> a, b;
        if (!otherWalks) b = sim::RunKind::returnedTrue;
        for (int tick = 1; tick <= maxTicks && (!a || !b); ++tick) {
            world.clockMs += 33.0;
            world.tickCount += 1;
            if (!a) {
                const auto r = vm.runObjectThread(*sim);
                if (r.kind != sim::RunKind::sleeping) a = r.kind;
            }
            if (!b) {
                const auto r = vm.runObjectThread(*other);
                if (r.kind != sim::RunKind::sleeping) b = r.kind;
            }
        }
        return {a.value_or(sim::RunKind::sleeping), b.value_or(sim::RunKind::sleeping)};
    }

    bool saw(std::string_view text) const {
        return std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e == text; });
    }
    std::string log() const {
        std::string out;
        for (const auto& e : events) out += e + "\n";
        return out;
    }
};

std::size_t makeWayObjects(const sim::World& world) {
    std::size_t n = 0;
    for (const auto& [id, o] : world.objects)
        if (o && !o->removed && o->guid() == 0x000007C4) ++n;
    return n;
}

TEST(GoTo, TwoSimsHeadOn) {
    // A sees B coming and waits through tree 443; B, blocked by A which is blocked by B, steps
    // aside to a make-way destination and then walks on; both arrive.
    HeadOnFixture f;
    const auto [a, b] = f.run(1, true);
    EXPECT_EQ(a, sim::RunKind::returnedTrue) << f.log();
    EXPECT_EQ(b, sim::RunKind::returnedTrue) << f.log();
    EXPECT_TRUE(f.saw("A: blocked by 3 (1 in a row)")) << f.log();
    EXPECT_TRUE(f.saw("A: calls the wait tree 0x01BB")) << f.log();
    EXPECT_TRUE(f.saw("B: makes way for 2")) << f.log();
    EXPECT_EQ(f.vm.globals[25], 1);
    EXPECT_EQ(f.vm.globals[27], 0); // nobody needed "CT - Route Blocked"
    EXPECT_EQ(f.sim->x, fx(5.5f));
    EXPECT_EQ(f.other->x, fx(1.5f));
    EXPECT_EQ(f.other->y, fx(3.5f));
    // The detour's destination went with the detour.
    EXPECT_EQ(makeWayObjects(f.world), 0u);
    EXPECT_TRUE(f.other->routeAids.empty());
}

TEST(GoTo, BlockedRouteGivesUpThroughTheTrees) {
    struct Row {
        const char* name;
        bool makeWayObject;
        std::int16_t routeBlockedAnswer; // global 28
        bool stepBlockedByObject;
        std::int16_t code;
        bool asked;
        std::int16_t routeBlockedCalls;
    };
    const Row rows[] = {
        // A standing Sim is asked to make way (interaction 3 of the destination); tree 444 is
        // missing, so A decides again and runs "CT - Route Blocked", which says no.
        {"asked, then route blocked says no", true, 0, false, 14, true, 1},
        // Nobody can be asked and nobody can step aside: "CT - Route Blocked" says go on, the
        // next meeting cannot run it a second time and the route fails.
        {"route blocked once per route", false, 1, false, 14, false, 1},
        // Something that is not a person in the way fails at once.
        {"object in the way", false, 0, true, 15, false, 0},
    };
    for (const Row& row : rows) {
        HeadOnFixture f(row.makeWayObject);
        f.other->x = fx(3.5f);
        f.vm.globals[28] = row.routeBlockedAnswer;
        std::int16_t blocker = f.other->id;
        if (row.stepBlockedByObject) {
            f.other->x = fx(20);
            blocker = f.obj->id;
            f.world.stepBlocker = [&](const sim::SimObject&, float x, float, int) -> std::int16_t {
                return x > 2.5f ? f.obj->id : 0;
            };
        }
        const auto [a, b] = f.run(0, false);
        EXPECT_EQ(a, sim::RunKind::returnedFalse) << row.name << "\n" << f.log();
        EXPECT_EQ(f.sim->personData()[62], row.code) << row.name;
        EXPECT_EQ(f.vm.globals[24], row.code) << row.name; // the failure tree got code and blocker
        EXPECT_EQ(f.vm.globals[26], blocker) << row.name;
        EXPECT_EQ(f.vm.globals[27], row.routeBlockedCalls) << row.name;
        EXPECT_EQ(f.saw("A: asks 3 to make way"), row.asked) << row.name << "\n" << f.log();
        EXPECT_FALSE(f.sim->walk) << row.name;
        EXPECT_FALSE(f.sim->pendingGoTo) << row.name;
        // Giving up withdraws the request; the destination stays on B's list for B's own clean-up.
        EXPECT_TRUE(f.other->queue.empty()) << row.name;
        EXPECT_EQ(f.other->routeAids.size(), row.asked ? 1u : 0u) << row.name;
    }
}

TEST(GoTo, WaitsForTheSimAskedToMakeWay) {
    // B stands still after being asked: tree 444 once, tree 445 at most once a tick (with the
    // repeat count and the closeness), until the wait limit sends A back to deciding, which
    // ends in "CT - Route Blocked" saying no.
    for (const bool slowSim : {false, true}) {
        HeadOnFixture f;
        f.other->x = fx(3.5f);
        if (slowSim) f.other->objectData[sim::od::flags] = 0x40;
        f.code.put(kGlobalGroup, 0x01BC, tree("make way first", {expr(6, 29, 3, 7, 1)}, 9));
        f.code.put(
            kGlobalGroup, 0x01BD,
            tree("make way again", {expr(6, 30, 3, 7, 1, 1, 1), expr(6, 31, 5, 9, 0, 2, 2), expr(6, 32, 5, 9, 1)}, 9));
        const auto [a, b] = f.run(0, false, 1000);
        EXPECT_EQ(a, sim::RunKind::returnedFalse) << f.log();
        EXPECT_TRUE(f.saw("A: asks 3 to make way")) << f.log();
        EXPECT_EQ(f.vm.globals[29], 1);
        const std::int16_t limit = slowSim ? 420 : 126;
        EXPECT_EQ(f.vm.globals[30], limit) << slowSim;
        EXPECT_EQ(f.vm.globals[31], limit - 1); // the repeat count before the last call
        EXPECT_GE(f.vm.globals[32], 1);
        EXPECT_EQ(f.vm.globals[27], 1);
        EXPECT_EQ(f.sim->personData()[62], 14);
    }
}

TEST(GoTo, MakeWayDestinationListDropsStaleIds) {
    // Sixteen listed ids that name no live make-way object do not stop B stepping aside, and
    // only make-way objects are ever removed for them.
    HeadOnFixture f;
    for (int i = 0; i < 15; ++i) f.other->routeAids.push_back(static_cast<std::int16_t>(900 + i));
    f.other->routeAids.push_back(f.obj->id);
    const auto [a, b] = f.run(1, true);
    EXPECT_EQ(a, sim::RunKind::returnedTrue) << f.log();
    EXPECT_EQ(b, sim::RunKind::returnedTrue) << f.log();
    EXPECT_TRUE(f.saw("B: makes way for 2")) << f.log();
    EXPECT_TRUE(f.other->routeAids.empty());
    EXPECT_FALSE(f.obj->removed);
    EXPECT_EQ(makeWayObjects(f.world), 0u);
}

} // namespace

namespace {

struct TickRecord {
    int tick;
    std::int32_t x, y;
    std::int16_t direction;
    const char* clip;
    friend bool operator==(const TickRecord& a, const TickRecord& b) {
        return a.tick == b.tick && a.x == b.x && a.y == b.y && a.direction == b.direction &&
               std::string_view(a.clip) == b.clip;
    }
};

std::vector<TickRecord> recordWalk(std::vector<std::string>& names) {
    GoToFixture f;
    ClipTable clips;
    clips.add("a-male-walk-alt0-normal", 1.6f, 1000, 0, 0, 100);
    clips.add("a-male-walkShort-alt0-normal", 0.8f, 500, 0, 0, 100);
    clips.add("a-turnAndGo-alt-0", 0.8f, 700, 0.5f, 0, 6);
    clips.add("a-turnAndStop-alt-90", 0.8f, 700, 0.5f, -sim::kPi / 2, 7);
    clips.install(f.world);
    f.goal = {{3.5f, 4.5f}, {5.5f, 3.5f}};
    f.code.put(kSimGroup, 0x1000, tree("Go", {goToSlot(1, 1, 1)}));
    startThread(f.code, *f.sim, 0x1000);
    f.sim->thread.frames.back().stackObject = f.obj->id;
    std::vector<TickRecord> out;
    for (int tick = 1; tick <= 200; ++tick) {
        f.world.clockMs += 33.0;
        const auto r = f.vm.runObjectThread(*f.sim);
        if (tick % 8 == 0 || r.kind != sim::RunKind::sleeping) {
            names.push_back(f.sim->mainAnimation ? f.sim->mainAnimation->name : "");
            out.push_back({tick, f.sim->x, f.sim->y, f.sim->objectData[sim::od::direction], names.back().c_str()});
        }
        if (r.kind != sim::RunKind::sleeping) break;
    }
    for (std::size_t i = 0; i < out.size(); ++i) out[i].clip = names[i].c_str();
    return out;
}

TEST(GoTo, WalkDeterminism) {
    std::vector<std::string> namesA, namesB;
    namesA.reserve(64);
    namesB.reserve(64);
    const auto first = recordWalk(namesA);
    const auto second = recordWalk(namesB);
    EXPECT_EQ(first, second);
    const std::vector<TickRecord> recorded = {
        {8, 115526, 229874, 3, "a-turnAndGo-alt-0"},        {16, 132703, 239670, 3, "a-turnAndGo-alt-0"},
        {24, 150959, 250102, 3, "a-male-walk-alt0-normal"}, {32, 173352, 262898, 3, "a-male-walk-alt0-normal"},
        {40, 196323, 276024, 3, "a-male-walk-alt0-normal"}, {48, 219876, 289473, 3, "a-male-walk-alt0-normal"},
        {56, 245478, 286861, 1, "a-male-walk-alt0-normal"}, {64, 269563, 274818, 1, "a-male-walk-alt0-normal"},
        {72, 293053, 263073, 1, "a-male-walk-alt0-normal"}, {80, 315613, 251793, 1, "a-turnAndStop-alt-90"},
        {88, 333299, 242951, 1, "a-turnAndStop-alt-90"},    {96, 350640, 233484, 1, "a-turnAndStop-alt-90"},
        {98, 360448, 229376, 4, "a-turnAndStop-alt-90"},
    };
    EXPECT_EQ(first, recorded);
    if (first != recorded)
        for (const auto& r : first)
            std::printf("    {%d, %d, %d, %d, \"%s\"},\n", r.tick, r.x, r.y, r.direction, r.clip);
}

} // namespace

namespace {

// A route of two legs joined by stairs: the first leg ends where the stairs are entered, the
// stairs' portal tree (their function 15) runs with the link's values, and the second leg walks
// on from there to the goal. A portal tree that says no ends the go-to with code 16.
TEST(GoTo, TwoLegsOverStairsThroughThePortalTree) {
    constexpr std::uint32_t kStairsGroup = 0x7F000050, kStairsGuid = 0x5A3C0300;
    for (const bool refuses : {false, true}) {
        GoToFixture f;
        auto& stairs = f.code.define(kStairsGroup, kStairsGuid, objectWords(), "stairs");
        auto* s = f.world.newObject(kStairsGroup, stairs.type, 0);
        s->x = fx(3.5f);
        s->y = fx(4.5f);
        // The portal tree keeps the far level (parameter 3), object A (4) and word A (6) in globals
        // 40 to 42, and says yes while global 43 is 0.
        f.code.put(kStairsGroup, 0x1000,
                   tree("stairs portal",
                        {expr(6, 40, 5, 9, 3, 1, 1), expr(6, 41, 5, 9, 4, 2, 2), expr(6, 42, 5, 9, 6, 3, 3),
                         expr(6, 43, 2, 7, 0, T, F)},
                        9));
        sim::CodeSource::FunctionTable table(16);
        table[15].actionTree = 0x1000;
        f.code.functions[{kStairsGroup, static_cast<std::uint16_t>(kStairsGuid & 0xFFFF)}] = table;
        f.vm.globals[43] = refuses ? 1 : 0;
        f.world.slotRoute = [&](const sim::SimObject& who, const sim::SimObject&, const slot::Entry&,
                                const std::vector<std::optional<sim::ModelBone>>&) {
            ++f.routeCalls;
            sim::SlotRoute r;
            r.points = {{static_cast<float>(who.x) / 65536, static_cast<float>(who.y) / 65536},
                        {3.5f, 3.5f},
                        {3.5f, 3.5f},
                        {5.5f, 3.5f}};
            sim::RoutePassage link;
            link.point = 1;
            link.objectA = link.objectB = s->id;
            link.slotA = 7;
            link.fromLevel = 1;
            link.toLevel = 2;
            link.facingWord = 0x10002; // facing +x at the stairs
            r.linkSteps = {link};
            r.facing = 4;
            return r;
        };
        std::vector<std::string> events;
        f.world.routeReport = [&](std::int16_t, const std::string& text) { events.push_back(text); };
        sim::RunResult r;
        f.walk({goToSlot(1, 1, 1)}, r);
        const bool portalCalled =
            std::find(events.begin(), events.end(), "calls the portal tree 0x1000") != events.end();
        EXPECT_TRUE(portalCalled) << refuses;
        EXPECT_EQ(f.vm.globals[40], 2);
        EXPECT_EQ(f.vm.globals[41], s->id);
        EXPECT_EQ(f.vm.globals[42], 7);
        EXPECT_EQ(f.routeCalls, 1);
        EXPECT_FALSE(f.sim->walk);
        if (refuses) {
            EXPECT_EQ(r.kind, sim::RunKind::returnedFalse);
            EXPECT_EQ(f.sim->personData()[62], 16);
            EXPECT_EQ(f.sim->x, fx(3.5f)); // it stopped at the stairs
            continue;
        }
        EXPECT_EQ(r.kind, sim::RunKind::returnedTrue) << r.message;
        EXPECT_EQ(f.sim->x, fx(5.5f));
        EXPECT_EQ(f.sim->y, fx(3.5f));
        EXPECT_EQ(f.sim->objectData[sim::od::direction], 4);
        EXPECT_EQ(f.sim->personData()[62], 0);
    }
}

// A pushed walk style picks the walk's clips: its texts name the pose, walk cycles and turns,
// found with the Sim's age and gender; without a pushed style the Sim's own walk clips play.
TEST(GoTo, PushedWalkStylesPickTheClips) {
    for (const bool pushed : {false, true}) {
        GoToFixture f;
        ClipTable clips;
        clips.add("a-male-walk-alt0-normal", 1.6f, 1000, 0, 0, 100);
        clips.add("a-male-walkShort-alt0-normal", 0.8f, 500, 0, 0, 100);
        clips.add("a-male-sneakShort", 0.6f, 600, 0, 0, 100);
        clips.add("a-male-sneak", 1.2f, 1200, 0, 0, 100);
        clips.add("a-sneakPose", 0, 800, 0, 0, 1);
        clips.add("a-walkPose", 0, 500, 0, 0, 1);
        clips.install(f.world, true);
        f.code.texts[{kSimGroup, 132}] = {"sneakPose", "sneakShort, sneak", "", "", "", ""};
        std::vector<bhav::Instruction> go;
        if (pushed) go.push_back(op(114, 1, 1, {2, 0, 0}));
        go.push_back(goToSlot(1, 1, 1));
        std::vector<std::string> shown;
        sim::RunResult r;
        f.walk(go, r, 300, &shown);
        EXPECT_EQ(r.kind, sim::RunKind::returnedTrue) << r.message;
        EXPECT_EQ(f.sim->x, fx(5.5f));
        const std::vector<std::string> want = pushed
                                                  ? std::vector<std::string>{"a-male-sneak", "a-sneakPose"}
                                                  : std::vector<std::string>{"a-male-walk-alt0-normal", "a-walkPose"};
        EXPECT_EQ(shown, want) << pushed;
    }
}

} // namespace
