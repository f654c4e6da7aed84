// The floors, the deck, the levelling, the dab, the stairs and the sledgehammer of the scripted
// build road, read again from the saved lot beside the lot as it was: the test that child-process
// road calls. ORVANE_BUILD_ROAD_INSTALL, ORVANE_BUILD_ROAD_BEFORE and ORVANE_BUILD_ROAD_AFTER name
// the install and the two lots; the plan comes in lot-plane corners (x y, the steps file's order):
//   ORVANE_BUILD_ROAD_FLOORS  "x0 y0 x1 y1 x2 y2 x3 y3 tiles": the room's tiles, the dragged
//                             ones, and how many tiles the steps floored and kept
//   ORVANE_BUILD_ROAD_DECK    "x0 y0 x1 y1 type column x y": the deck's tiles, its type, its
//                             column's GUID and the tile demolished from it
//   ORVANE_BUILD_ROAD_LEVEL   "x0 y0 x1 y1": the levelled tiles, dragged from their first corner
//   ORVANE_BUILD_ROAD_DAB     "x y": the dab's corner
//   ORVANE_BUILD_ROAD_SMASHED "x y": the floor tile the sledgehammer lifted, "none" for none
//   ORVANE_BUILD_ROAD_STAIRS  "landing placeholder step top bottom x y level dx dy steps": the
//                             stair kind's five GUIDs, the start tile on its stair level (the
//                             deck's top is 1), the run's unit step and its number of steps
//   ORVANE_BUILD_ROAD_COSTS   "deck demolish stairs dab level": what those steps logged
// A sample whose ground lies beyond the heights the terrain edit allows (28.125 either way)
// refuses every step that moves ground corners: the deck, its demolition, the stairs, the dab
// (code 103) and the levelling cost nothing and leave the lot as it was. Skipped without them.

#include "content/build_scripts.hpp"
#include "content/install_products.hpp"
#include "content/lot.hpp"
#include "content/lot_heights.hpp"
#include "content/lot_layer_queries.hpp"
#include "content/lot_reader.hpp"
#include "content/platform_area.hpp"
#include "formats/object_data.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/staircases.hpp"
#include "sim/world.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Doubles, so that a GUID among the numbers keeps all its bits.
std::vector<double> numbersOf(const char* text) {
    std::vector<double> out;
    std::istringstream words(text ? text : "");
    std::string word;
    while (words >> word) out.push_back(word == "none" ? NAN : std::stod(word, nullptr));
    return out;
}

struct Tiles {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // lot-plane tiles x0..x1 - 1, y0..y1 - 1
    bool contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The covering of each quarter of a lot-plane tile on a grid level (the grids keep the row first).
std::vector<std::string> quartersOf(const ts2::content::Lot& lot, int level, int x, int y) {
    std::vector<std::string> out;
    for (int q = 0; q < 4; ++q) out.push_back(ts2::content::floorCoveringAt(lot, level, y, x, q));
    return out;
}

bool covered(const ts2::content::Lot& lot, int level, int x, int y) {
    for (const auto& name : quartersOf(lot, level, x, y))
        if (name.empty()) return false;
    return true;
}

// The height of a lot-plane corner on a grid level.
float heightAt(const ts2::content::Lot& lot, int level, int x, int y) {
    return ts2::content::Heights::fromLot(lot).at(level, y, x);
}

std::vector<const ts2::sim::SimObject*> objectsOf(const ts2::sim::LotSimulation& simulation, std::uint32_t guid) {
    std::vector<std::int16_t> ids;
    simulation.world.objectIds(0, ids);
    std::vector<const ts2::sim::SimObject*> out;
    for (const std::int16_t id : ids)
        if (const auto* o = simulation.world.object(id); o && o->guid() == guid && !o->removed) out.push_back(o);
    return out;
}

// One stair piece as the saved lot keeps it: its GUID, its place in 16.16 tiles and its object
// level (1 the ground).
struct StairPieceAt {
    std::uint32_t guid = 0;
    std::int32_t x = 0, y = 0, level = 0;
    friend bool operator==(const StairPieceAt&, const StairPieceAt&) = default;
    friend std::ostream& operator<<(std::ostream& out, const StairPieceAt& p) {
        return out << std::hex << p.guid << std::dec << " at " << p.x / 65536.0 << " " << p.y / 65536.0 << " level "
                   << p.level;
    }
};

// The pieces of a straight run as the stair rules lay it, from the plan "landing placeholder
// step top bottom x y level dx dy steps": the start tile and its (stair) level, the run's unit
// step and its number of steps, going down one level. The top landing stands on the start
// tile's centre, the steps a quarter tile apart from three quarters past it (the first on the
// start's level), a placeholder over the third step of each tile, the bottom landing half a
// tile past the last step.
std::vector<StairPieceAt> plannedStairs(const std::vector<double>& plan) {
    const auto guid = [&](std::size_t k) { return static_cast<std::uint32_t>(plan[k]); };
    const double cx = plan[5] + 0.5, cy = plan[6] + 0.5, dx = plan[8], dy = plan[9];
    const int top = int(plan[7]) + 1, bottom = top - 1, steps = int(plan[10]);
    const auto at = [&](std::uint32_t id, double along, int level) {
        return StairPieceAt{id, std::int32_t(std::lround((cx + along * dx) * 65536)),
                            std::int32_t(std::lround((cy + along * dy) * 65536)), level};
    };
    std::vector<StairPieceAt> out{at(guid(0), 0, top)};
    for (int i = 0; i < steps; ++i) {
        const double along = 0.75 + 0.25 * i;
        out.push_back(at(i == 0 ? guid(3) : i == steps - 1 ? guid(4) : guid(2), along, i == 0 ? top : bottom));
        if (i % 4 == 2) out.push_back(at(guid(1), along, top));
    }
    out.push_back(at(guid(0), 0.75 + 0.25 * (steps - 1) + 0.5, bottom));
    return out;
}

TEST(BuildRoadPlatforms, TheSavedLotKeepsTheFloorsTheDeckTheGroundAndTheStairsAsPlanned) {
    const char* install = std::getenv("ORVANE_BUILD_ROAD_INSTALL");
    const char* before = std::getenv("ORVANE_BUILD_ROAD_BEFORE");
    const char* after = std::getenv("ORVANE_BUILD_ROAD_AFTER");
    const auto floors = numbersOf(std::getenv("ORVANE_BUILD_ROAD_FLOORS"));
    const auto deck = numbersOf(std::getenv("ORVANE_BUILD_ROAD_DECK"));
    const auto level = numbersOf(std::getenv("ORVANE_BUILD_ROAD_LEVEL"));
    const auto dab = numbersOf(std::getenv("ORVANE_BUILD_ROAD_DAB"));
    const auto smashed = numbersOf(std::getenv("ORVANE_BUILD_ROAD_SMASHED"));
    const auto costs = numbersOf(std::getenv("ORVANE_BUILD_ROAD_COSTS"));
    if (!install || !before || !after || floors.size() != 9 || deck.size() != 8 || level.size() != 4 ||
        dab.size() != 2 || smashed.empty() || costs.size() != 5)
        GTEST_SKIP() << "no saved lot or plan named";
    const ts2::content::Lot old = ts2::content::readLot(before);
    const ts2::content::Lot built = ts2::content::readLot(after);
    const int g = built.groundLevelIndex();
    const auto tiles = [](const std::vector<double>& v, std::size_t at) {
        return Tiles{int(v[at]), int(v[at + 1]), int(v[at + 2]), int(v[at + 3])};
    };

    // Floors: the room's floor, laid by the drag and the fill, on the ground; nothing outside
    // the room but the deck's own floor; the hammered tile lifted again.
    const Tiles room = tiles(floors, 0), dragged = tiles(floors, 4);
    const bool smash = smashed.size() == 2;
    const int smashX = smash ? int(smashed[0]) : -1, smashY = smash ? int(smashed[1]) : -1;
    int floored = 0;
    std::string covering;
    for (int x = room.x0; x < room.x1; ++x)
        for (int y = room.y0; y < room.y1; ++y) {
            EXPECT_FALSE(covered(old, g, x, y)) << "the sample's room had no floor at " << x << " " << y;
            if (x == smashX && y == smashY) {
                EXPECT_EQ(quartersOf(built, g, x, y), std::vector<std::string>(4)) << "the hammered tile has a floor";
                continue;
            }
            if (!covered(built, g, x, y)) continue;
            ++floored;
            const auto q = quartersOf(built, g, x, y);
            if (covering.empty()) covering = q[0];
            EXPECT_EQ(q, std::vector<std::string>(4, covering)) << "the room's tile " << x << " " << y;
        }
    for (int x = dragged.x0; x < dragged.x1; ++x)
        for (int y = dragged.y0; y < dragged.y1; ++y)
            if (x != smashX || y != smashY) {
                EXPECT_TRUE(covered(built, g, x, y)) << "dragged " << x << " " << y;
            }
    EXPECT_EQ(floored, int(floors[8])) << "tiles floored and kept in the room";
    EXPECT_FALSE(covering.empty());

    // Whether the ground may be moved at all.
    const float ground = heightAt(old, g, int(dab[0]), int(dab[1]));
    const bool movable = std::fabs(ground) <= 28.125f;
    const float deckCost = costs[0], demolishCost = costs[1], stairsCost = costs[2], dabCost = costs[3],
                levelCost = costs[4];
    ts2::sim::LotSimulation simulation(install, after, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    ts2::sim::LotSimulation oldSimulation(install, before, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    const auto column = static_cast<std::uint32_t>(deck[5]);
    if (!movable) {
        for (const float cost : costs) EXPECT_EQ(cost, 0) << "a refused step was paid for";
        EXPECT_TRUE(objectsOf(simulation, column).empty());
        EXPECT_EQ(simulation.world.staircases, oldSimulation.world.staircases);
        const auto* a = ts2::content::Heights::fromLot(old).grid();
        const auto* b = ts2::content::Heights::fromLot(built).grid();
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->cells, b->cells) << "the ground moved";
        for (int x = 0; x < 20; ++x)
            for (int y = 0; y < 20; ++y)
                for (int q = 0; q < 4; ++q) EXPECT_EQ(ts2::content::platformTypeAt(built, g, y, x, q), -1);
        return;
    }

    // The deck: its type in every quarter of its tiles but the demolished one, on the ground's
    // grid level; paid for, and the demolished tile refunded.
    EXPECT_GT(deckCost, 0);
    EXPECT_LT(demolishCost, 0);
    const Tiles deckTiles = tiles(deck, 0);
    const auto type = static_cast<std::int32_t>(deck[4]);
    const int goneX = int(deck[6]), goneY = int(deck[7]);
    for (int x = deckTiles.x0 - 1; x <= deckTiles.x1; ++x)
        for (int y = deckTiles.y0 - 1; y <= deckTiles.y1; ++y) {
            const bool on = deckTiles.contains(x, y) && !(x == goneX && y == goneY);
            for (int q = 0; q < 4; ++q) {
                EXPECT_EQ(ts2::content::platformTypeAt(old, g, y, x, q), -1) << x << " " << y << " quarter " << q;
                EXPECT_EQ(ts2::content::platformTypeAt(built, g, y, x, q), on ? type : -1)
                    << "the platform at " << x << " " << y << " quarter " << q;
            }
        }
    // Its floor one level up, on every quarter of the tiles left; the demolished tile's lifted.
    for (int x = deckTiles.x0; x < deckTiles.x1; ++x)
        for (int y = deckTiles.y0; y < deckTiles.y1; ++y) {
            EXPECT_FALSE(covered(old, g + 1, x, y)) << "the sample had a floor over " << x << " " << y;
            if (x == goneX && y == goneY)
                EXPECT_EQ(quartersOf(built, g + 1, x, y), std::vector<std::string>(4)) << "the demolished tile's floor";
            else EXPECT_TRUE(covered(built, g + 1, x, y)) << "the deck's floor on " << x << " " << y;
        }
    // The ground: the dab's corner raised, the levelled tiles' corners all at its height.
    EXPECT_GT(dabCost, 0);
    EXPECT_GT(levelCost, 0);
    const float raised = heightAt(built, g, int(dab[0]), int(dab[1]));
    EXPECT_GT(raised, ground) << "the dab raised nothing";
    const Tiles levelled = tiles(level, 0);
    for (int x = levelled.x0; x <= levelled.x1; ++x)
        for (int y = levelled.y0; y <= levelled.y1; ++y)
            EXPECT_EQ(heightAt(built, g, x, y), raised) << "the levelled corner " << x << " " << y;

    // A column stands under the middle of each deck tile that is left.
    std::set<std::pair<int, int>> columnTiles;
    for (const auto* o : objectsOf(simulation, column)) columnTiles.insert({o->x >> 16, o->y >> 16});
    std::set<std::pair<int, int>> deckLeft;
    for (int x = deckTiles.x0; x < deckTiles.x1; ++x)
        for (int y = deckTiles.y0; y < deckTiles.y1; ++y)
            if (x != goneX || y != goneY) deckLeft.insert({x, y});
    EXPECT_EQ(columnTiles, deckLeft) << "the columns under the deck";

    // The stairs, down from the deck's top onto the ground: each piece where the run lays it, the
    // steps paid at their own value, all of one staircase.
    const auto stairs = numbersOf(std::getenv("ORVANE_BUILD_ROAD_STAIRS"));
    ASSERT_EQ(stairs.size(), 11u) << "the stairs' plan";
    std::vector<StairPieceAt> planned = plannedStairs(stairs);
    std::vector<const ts2::sim::SimObject*> laid;
    for (std::size_t k = 0; k < 5; ++k) {
        const auto guid = static_cast<std::uint32_t>(stairs[k]);
        EXPECT_TRUE(objectsOf(oldSimulation, guid).empty()) << std::hex << guid;
        for (const auto* o : objectsOf(simulation, guid)) laid.push_back(o);
    }
    std::vector<StairPieceAt> found;
    for (const auto* o : laid) found.push_back({o->guid(), o->x, o->y, o->level});
    const auto order = [](const StairPieceAt& a, const StairPieceAt& b) {
        return std::tie(a.guid, a.x, a.y, a.level) < std::tie(b.guid, b.x, b.y, b.level);
    };
    std::sort(planned.begin(), planned.end(), order);
    std::sort(found.begin(), found.end(), order);
    EXPECT_EQ(found, planned) << "the stair pieces (GUID, x and y in 16.16 tiles, object level)";
    EXPECT_GT(stairsCost, 0);
    std::set<std::int32_t> groups;
    float paid = 0;
    for (const auto* o : laid) {
        groups.insert(o->staircase);
        const auto guid = o->guid();
        if (guid != static_cast<std::uint32_t>(stairs[0]) && guid != static_cast<std::uint32_t>(stairs[1])) {
            EXPECT_GT(o->objectData[ts2::xobj::od::price], 0) << "a step laid for nothing";
            paid += static_cast<float>(o->objectData[ts2::xobj::od::price]);
        }
    }
    EXPECT_EQ(paid, stairsCost) << "the steps' values against what the stairs cost";
    EXPECT_EQ(groups.size(), 1u) << "the pieces belong to more than one staircase";
    // The steps, in the order of the run, name the one before and the one after them (none at
    // the ends) in their first two attributes.
    std::vector<const ts2::sim::SimObject*> steps;
    for (const auto* o : laid)
        if (o->guid() != static_cast<std::uint32_t>(stairs[0]) && o->guid() != static_cast<std::uint32_t>(stairs[1]))
            steps.push_back(o);
    const auto along = [&](const ts2::sim::SimObject* o) {
        return double(o->x) * stairs[8] + double(o->y) * stairs[9];
    };
    std::sort(steps.begin(), steps.end(), [&](const auto* a, const auto* b) { return along(a) < along(b); });
    ASSERT_EQ(steps.size(), std::size_t(stairs[10]));
    for (std::size_t k = 0; k < steps.size(); ++k) {
        ASSERT_GE(steps[k]->attributes.size(), 2u);
        EXPECT_EQ(steps[k]->attributes[0], k == 0 ? -1 : steps[k - 1]->id) << "the step before step " << k;
        EXPECT_EQ(steps[k]->attributes[1], k + 1 == steps.size() ? -1 : steps[k + 1]->id) << "after step " << k;
    }
}

// The saved lot opened again ties the stair pieces the road laid into one staircase, as the stairs
// tool linked them: every piece of the lot's stair kinds in it once, the steps first from the top
// step down to the bottom one, each naming the steps beside it. ORVANE_BUILD_ROAD_INSTALL and
// ORVANE_BUILD_ROAD_AFTER as above; a lot without stair pieces has no staircase.
TEST(BuildRoadStairGroup, TheSavedLotOpenedAgainGivesItsStaircaseBackAsOne) {
    const char* install = std::getenv("ORVANE_BUILD_ROAD_INSTALL");
    const char* after = std::getenv("ORVANE_BUILD_ROAD_AFTER");
    if (!install || !after) GTEST_SKIP() << "no saved lot named";
    ts2::sim::LotSimulation simulation(install, after, nullptr, std::uint32_t{1}, std::int16_t{0}, nullptr);
    const auto catalog =
        ts2::content::readBuildCatalog(ts2::content::installProducts(std::filesystem::path(install).parent_path()));
    const auto kinds = ts2::sim::stairPieceKinds(catalog.modularStairs);
    auto& world = simulation.world;
    std::vector<std::int16_t> pieces;
    for (const auto& [id, o] : world.objects)
        if (!o->removed && (kinds.steps.contains(o->guid()) || kinds.others.contains(o->guid()))) pieces.push_back(id);
    ts2::sim::restoreStaircases(world, kinds);
    if (pieces.empty()) {
        EXPECT_TRUE(world.staircases.empty());
        return;
    }
    ASSERT_EQ(world.staircases.size(), 1u);
    const auto& [number, ids] = *world.staircases.begin();
    auto sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, pieces) << "the staircase holds every stair piece once";
    for (const std::int16_t id : pieces) EXPECT_EQ(world.object(id)->staircase, number) << id;
    std::vector<const ts2::sim::SimObject*> steps;
    for (const std::int16_t id : ids)
        if (const auto* o = world.object(id); o && kinds.steps.contains(o->guid())) steps.push_back(o);
    ASSERT_GE(steps.size(), 2u);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i]->id, ids[i]) << "the steps come first";
        EXPECT_EQ(steps[i]->previousPiece, i == 0 ? -1 : steps[i - 1]->id) << i;
        EXPECT_EQ(steps[i]->nextPiece, i + 1 == steps.size() ? -1 : steps[i + 1]->id) << i;
    }
    const auto& stair = catalog.modularStairs.begin()->second;
    EXPECT_EQ(steps.front()->guid(), stair.topstep);
    EXPECT_EQ(steps.back()->guid(), stair.bottomstep != 0 ? stair.bottomstep : stair.step);
}

} // namespace
