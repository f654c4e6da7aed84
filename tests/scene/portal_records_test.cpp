#include "scene/portal_records.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace ts2::scene;
using portalrecords::Edge;
using portalrecords::makePortalRecords;
using portalrecords::PortalInputs;

// A lot of 10 x 10 tiles, floors 3.0 apart on levels 0..2, walls everywhere, room 1 at y < 5 and
// room 2 beyond.
PortalInputs inputsOf() {
    PortalInputs in;
    in.lowestLevel = 0;
    in.highestLevel = 2;
    in.heightAt = [](int level, float, float) { return 3.0f * float(level); };
    in.inside = [](int x, int y, int level) { return x >= 0 && x < 10 && y >= 0 && y < 10 && level >= 0 && level < 3; };
    in.insideLot = [](float x, float y) { return x >= 0 && x < 10 && y >= 0 && y < 10; };
    in.isWall = [](const Edge&) { return true; };
    in.roomBeside = [](const Edge& e) -> std::int16_t {
        // The right-hand side of the edge.
        const auto n = portalrecords::edgeNormal(e);
        return (e.y0 + e.y1) / 2 + 0.25f * n[1] < 5 ? 1 : 2;
    };
    return in;
}

// A lamp at the point, facing along +y (its -z turned to +y).
lotlightobjects::PortalLamp lampAt(float x, float y, float z) {
    lotlightobjects::PortalLamp lamp;
    lamp.position = {x, y, z};
    const float h = std::sqrt(0.5f);
    lamp.rotation = {h, 0, 0, h}; // a quarter turn about x: (0, 0, -1) becomes (0, 1, 0)
    lamp.found = true;
    lamp.intensity = 2;
    lamp.color = {1, 0.5f, 0.25f};
    lamp.falloff = 3;
    return lamp;
}

lotlightobjects::LitPortal windowOf(Edge edge, std::vector<lotlightobjects::PortalLamp> lamps) {
    return {edge, false, std::move(lamps)};
}

TEST(PortalRecords, NormalsAndHeights) {
    EXPECT_EQ(portalrecords::edgeNormal({0, 0, 0, 2, 0}), (std::array<float, 2>{0, -1}));
    EXPECT_EQ(portalrecords::edgeNormal({1, 1, 0, 1, 1}), (std::array<float, 2>{0, 0}));
    PortalInputs in = inputsOf();
    EXPECT_EQ(portalrecords::levelHeight(in, 1, 1, 1), 3.0f);
    EXPECT_EQ(portalrecords::levelHeight(in, 1, 1, 5), 15.0f); // past the top, a storey a level
    EXPECT_EQ(portalrecords::levelHeight(in, 1, 1, -2), -6.0f);
    EXPECT_EQ(portalrecords::levelHeight(in, 1, 1, 1000), 6.0f + 3.0f * 64); // at most 64 storeys
    EXPECT_EQ(portalrecords::levelHeight(in, 20, 1, 5), 0.0f);               // off the lot
    in.heightAt = nullptr;
    EXPECT_EQ(portalrecords::levelHeight(in, 1, 1, 1), 0.0f);
}

TEST(PortalRecords, ALampFacingIntoTheNextRoom) {
    const PortalInputs in = inputsOf();
    // A window on the wall y = 5 from x = 2 to 4, its lamp in room 1 facing +y into room 2.
    const auto records = makePortalRecords(windowOf({2, 5, 0, 4, 5}, {lampAt(3, 4.9f, 1.5f)}), in, 0.3f);
    ASSERT_EQ(records.size(), 1u);
    const auto& r = records[0];
    EXPECT_EQ(r.fromRoom, 1);
    EXPECT_EQ(r.window.toRoom, 2);
    EXPECT_NEAR(r.window.normal[1], 1.0f, 1e-6f); // towards the side lit
    EXPECT_EQ(r.window.level, 0.0f);
    EXPECT_EQ(r.window.intensity, 2.0f);
    EXPECT_EQ(r.window.falloff, 3.0f);
    EXPECT_EQ(r.window.share, 1.0f);
    EXPECT_NEAR(r.spillPoint[0], 3.0f, 1e-6f);
    EXPECT_NEAR(r.spillPoint[1], 5.3f, 1e-6f);
    EXPECT_NEAR(r.spillPoint[2], 1.5f, 1e-6f); // between the floor and the level above
}

TEST(PortalRecords, LampsThatGiveNoRecord) {
    const PortalInputs in = inputsOf();
    struct Case {
        const char* name;
        Edge edge;
        lotlightobjects::PortalLamp lamp;
    };
    auto along = lampAt(3, 4.9f, 1.5f);
    along.rotation = {0, std::sqrt(0.5f), 0, std::sqrt(0.5f)}; // faces along x, the wall's way
    const Case cases[] = {
        {"an edge of length 0", {3, 5, 0, 3, 5}, lampAt(3, 4.9f, 1.5f)},
        {"a lamp facing along the wall", {2, 5, 0, 4, 5}, along},
        {"a lamp off the lot", {2, 5, 0, 4, 5}, lampAt(-1, 4.9f, 1.5f)},
        {"a lamp below the ground", {2, 5, 0, 4, 5}, lampAt(3, 4.9f, -0.5f)},
    };
    for (const auto& c : cases) EXPECT_TRUE(makePortalRecords(windowOf(c.edge, {c.lamp}), in, 0.3f).empty()) << c.name;

    PortalInputs noHeights = inputsOf();
    noHeights.heightAt = nullptr;
    EXPECT_TRUE(makePortalRecords(windowOf({2, 5, 0, 4, 5}, {lampAt(3, 4.9f, 1.5f)}), noHeights, 0.3f).empty());

    PortalInputs dark = inputsOf();
    dark.roomLightsOn = [](std::int16_t room) { return room != 2; };
    EXPECT_TRUE(makePortalRecords(windowOf({2, 5, 0, 4, 5}, {lampAt(3, 4.9f, 1.5f)}), dark, 0.3f).empty());

    PortalInputs noWall = inputsOf();
    noWall.isWall = [](const Edge& e) { return e.level == 0; };
    EXPECT_TRUE(makePortalRecords(windowOf({2, 5, 0, 4, 5}, {lampAt(3, 4.9f, 4.5f)}), noWall, 0.3f).empty());
}

TEST(PortalRecords, LampsBesideAndAboveThePortal) {
    const PortalInputs in = inputsOf();
    // Projected at t = 1.5 on a window of length 2: the window moves one length along the wall.
    auto records = makePortalRecords(windowOf({2, 5, 0, 4, 5}, {lampAt(5, 4.9f, 1.5f)}), in, 0.3f);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].window.segment, (std::array<float, 4>{4, 5, 6, 5}));
    // One storey up: the record lies on level 1.
    records = makePortalRecords(windowOf({2, 5, 0, 4, 5}, {lampAt(3, 4.9f, 4.5f)}), in, 0.3f);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].window.level, 1.0f);
    // Exactly at the floor of the level above: the portal's own level.
    records = makePortalRecords(windowOf({2, 5, 0, 4, 5}, {lampAt(3, 4.9f, 3.0f)}), in, 0.3f);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].window.level, 0.0f);
}

TEST(PortalRecords, ALampWithoutALightRecordKeepsTheDefaults) {
    const PortalInputs in = inputsOf();
    auto lamp = lampAt(3, 4.9f, 1.5f);
    lamp.found = false;
    const auto records = makePortalRecords(windowOf({2, 5, 0, 4, 5}, {lamp}), in, 0.3f);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].window.intensity, 0.0f);
    EXPECT_EQ(records[0].window.color, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(records[0].window.falloff, 1.0f);
    EXPECT_EQ(records[0].window.diffusion.falloff, 1.0f); // no diffusion light: the default one
    EXPECT_EQ(records[0].window.diffusion.color, (std::array<float, 3>{0, 0, 0}));
}

} // namespace
