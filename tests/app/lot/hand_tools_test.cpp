// The hand's tools on a lot: the eyedropper's build entries and turning the held object by a drag.

#include "app/lot/hand_tools.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(HandTools, TheEyedropperFindsABuildEntryByItsGuidBeforeItsAlternatives) {
    const std::vector<ts2::scene::BuildEntry> entries{
        {3, 0x100, {0x200, 0}},
        {5, 0x200, {0, 0}},
        {7, 0x300, {0x400, 0x500}},
    };
    struct Case {
        std::uint32_t guid;
        std::optional<std::int32_t> category;
    };
    const Case cases[] = {{0x100, 3}, {0x200, 5}, {0x400, 7}, {0x500, 7}, {0x600, std::nullopt}, {0, std::nullopt}};
    for (const Case& c : cases) {
        const auto* entry = app::findBuildEntry(entries, c.guid);
        ASSERT_EQ(entry != nullptr, c.category.has_value()) << std::hex << c.guid;
        if (entry) EXPECT_EQ(entry->category, *c.category) << std::hex << c.guid;
    }
}

// The game's slanted camera, turned 45 degrees: the lot's +x points right and up on the screen.
ts2::render::Camera slantedCamera() {
    ts2::render::Camera camera;
    camera.eye = {-7.07f, -7.07f, 10};
    camera.target = {0, 0, 0};
    camera.verticalFov = 0.8f;
    return camera;
}

TEST(HandTools, ADragTurnsTheHeldObjectToTheDirectionClosestOnScreen) {
    const auto camera = slantedCamera();
    const auto identity = [](float x, float y) { return std::array<float, 3>{x, y, 0}; };
    const auto angle = [&](int d) { return app::directionScreenAngle(camera, 800, 600, {0, 0, 0}, d, identity); };
    // Direction 2 is the lot's +x: right and up on this screen.
    const auto east = angle(2);
    ASSERT_TRUE(east);
    EXPECT_NEAR(*east, -std::numbers::pi_v<float> / 4, 0.2f);
    struct Case {
        int dx, dy;
        std::optional<int> direction, cursor;
    };
    const Case cases[] = {
        {20, -20, 2, 29},
        {-20, -20, 0, 28},
        {-20, 20, 6, 30},
        {20, 20, 4, 31},
        {10, 6, std::nullopt, std::nullopt}, // |dx| + |dy| = 16 does not turn
        {10, 7, 4, 31},
        {0, 0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto turn = app::dragTurn(c.dx, c.dy, angle);
        ASSERT_EQ(turn.has_value(), c.direction.has_value()) << c.dx << " " << c.dy;
        if (!turn) continue;
        EXPECT_EQ(turn->direction, *c.direction) << c.dx << " " << c.dy;
        EXPECT_EQ(turn->cursor, *c.cursor) << c.dx << " " << c.dy;
    }
    // A lot turned a quarter in the world turns the chosen directions with it.
    const auto turned = [](float x, float y) { return std::array<float, 3>{-y, x, 0}; };
    const auto turnedAngle = [&](int d) { return app::directionScreenAngle(camera, 800, 600, {0, 0, 0}, d, turned); };
    EXPECT_EQ(app::dragTurn(20, -20, turnedAngle)->direction, 4);
    // Behind the camera no direction is known.
    EXPECT_FALSE(app::directionScreenAngle(camera, 800, 600, {-20, -20, 20}, 0, identity));
}

} // namespace
