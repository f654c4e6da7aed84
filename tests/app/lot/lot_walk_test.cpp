// The sample lot's walk: the wife steps outside, west of the door, and the person template's walk
// interaction sends her with Go To Routing Slot to the dining chair over the install's route
// sources and walk clips. Her position, facing and clip, the route events and the person data the
// go-to writes equal what is recorded here, on every run. ORVANE_SAMPLE_MAKER names the sample
// maker (the test is skipped without it).

#include "app/lot/animation_queries.hpp"
#include "app/lot/route_sources.hpp"
#include "scene/assets.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/walk/snap.hpp"
#include "support/sample_install.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kPersonTemplateGuid = 0x7FD96B54;
constexpr std::uint16_t kGoToChairTree = 0x1113;
constexpr std::int16_t kChair = 1, kWife = 5;

using Sample = ts2::test::FreshSample;

struct Step {
    int tick;
    std::int32_t x, y; // 16.16 tiles
    int facing;
    std::string clip;
    friend bool operator==(const Step&, const Step&) = default;
};

struct WalkRun {
    std::vector<Step> steps;                  // every 6th tick of the walk, its start and end, every change of clip
    std::vector<std::string> events;          // the wife's route events with their ticks
    std::array<std::int16_t, 4> personData{}; // 37, 38, 40 and 62
    std::array<std::int16_t, 2> temps{};      // the route trees' temps: walks begun, approach calls
};

WalkRun walk(const Sample& sample) {
    WalkRun run;
    ts2::sim::LotSimulation simulation(sample.install, sample.lot, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    auto assets = std::make_shared<ts2::scene::Assets>(sample.install);
    app::installRouteSources(simulation, assets, sample.lot);
    app::installAnimationQueries(simulation.world, *assets);
    auto& world = simulation.world;
    world.routeReport = [&](std::int16_t id, const std::string& text) {
        if (id == kWife) run.events.push_back(std::to_string(world.tickCount) + " " + text);
    };
    auto* wife = world.object(kWife);
    const auto* person = simulation.codeSource.definition(kPersonTemplateGuid);
    if (!wife || !world.object(kChair) || !person) return run;
    ts2::sim::SnapTarget outside;
    outside.x = static_cast<std::int32_t>(5.5 * 65536);
    outside.y = static_cast<std::int32_t>(9.5 * 65536);
    outside.level = wife->level;
    world.moveObject(*wife, outside);
    wife->objectData[ts2::sim::od::direction] = 2;
    ts2::sim::QueuedInteraction go;
    go.target = kChair;
    go.codeGroup = person->group;
    go.actionTree = kGoToChairTree;
    go.priority = 50;
    go.source = 1;
    go.name = "Go To Chair";
    // The walk the saved lot queues for her gives way to the person template's own, which starts at
    // once, on the first tick.
    wife->queue.clear();
    wife->pushInteraction(go);
    std::string shown;
    bool walked = false;
    for (int tick = 1; tick <= 600; ++tick) {
        simulation.tick();
        const std::string clip = wife->mainAnimation ? wife->mainAnimation->name : std::string();
        const bool walking = static_cast<bool>(wife->walk);
        if ((walking && tick % 6 == 0) || walking != walked || clip != shown || tick == 600)
            run.steps.push_back({tick, wife->x, wife->y, wife->objectData[ts2::sim::od::direction], clip});
        shown = clip;
        walked = walking;
    }
    const std::int16_t* pd = wife->personData();
    run.personData = {pd[37], pd[38], pd[40], pd[62]};
    for (std::size_t i = 0; i < run.temps.size(); ++i) run.temps[i] = wife->thread.temps[i];
    return run;
}

TEST(LotWalk, TheWifeWalksThroughTheDoorToTheChair) {
    const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
    if (!maker) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker);
    ASSERT_TRUE(sample.made);
    const WalkRun first = walk(sample);
    const WalkRun second = walk(sample);
    EXPECT_EQ(first.steps, second.steps);
    EXPECT_EQ(first.events, second.events);

    // The route through the door: planned once, the start tree, the approach tree before walking
    // and at every whole tile, the door's passage tree (its function 15, "Door - Pass"), arrival
    // on the goal facing its facing, the end tree.
    const std::vector<std::string> events = {
        "0 route to object 1 slot 0: 14 points, 4.29 tiles",
        "0 calls the start tree 0x1110",
        "0 calls the approach tree 0x1112",
        "20 calls the approach tree 0x1112",
        "32 calls the passage tree 0x1000",
        "36 calls the approach tree 0x1112",
        "51 calls the approach tree 0x1112",
        "69 calls the approach tree 0x1112",
        "72 arrived at (9.50, 8.50) facing 4",
        "72 calls the end tree 0x1111",
    };
    EXPECT_EQ(first.events, events);
    // Slot 0 asked; the chair's first slot is a direction slot, whose goals name no slot index;
    // the chair is the target; no failure.
    EXPECT_EQ(first.personData, (std::array<std::int16_t, 4>{0, -1, kChair, 0}));
    EXPECT_EQ(first.temps, (std::array<std::int16_t, 2>{1, 5}));

    // A turn-and-go start clip, the walk cycle, the turn-and-stop clip she ends standing in.
    const std::vector<Step> recorded = {
        {1, 360448, 622592, 2, "a-turnAndGo-alt-0"},        {6, 376161, 622541, 2, "a-turnAndGo-alt-0"},
        {12, 395019, 622454, 2, "a-turnAndGo-alt-0"},       {18, 414160, 622378, 2, "a-male-walk-alt0-normal"},
        {24, 438749, 622280, 2, "a-male-walk-alt0-normal"}, {30, 464153, 622179, 2, "a-male-walk-alt0-normal"},
        {36, 490341, 622072, 2, "a-male-walk-alt0-normal"}, {42, 516726, 621376, 2, "a-male-walk-alt0-normal"},
        {48, 541326, 612561, 1, "a-male-walk-alt0-normal"}, {54, 563163, 598229, 1, "a-male-walk-alt0-normal"},
        {59, 580176, 586471, 1, "a-turnAndStop-alt-90"},    {60, 582828, 584633, 1, "a-turnAndStop-alt-90"},
        {66, 598325, 573886, 1, "a-turnAndStop-alt-90"},    {72, 613176, 562309, 1, "a-turnAndStop-alt-90"},
        {73, 622592, 557056, 4, "a-turnAndStop-alt-90"},    {600, 622592, 557056, 4, "a-turnAndStop-alt-90"},
    };
    EXPECT_EQ(first.steps, recorded);
    if (first.steps != recorded)
        for (const auto& s : first.steps)
            std::printf("        {%d, %d, %d, %d, \"%s\"},\n", s.tick, s.x, s.y, s.facing, s.clip.c_str());
}

} // namespace
