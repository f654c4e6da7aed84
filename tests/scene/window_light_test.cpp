/*
 * Checks the light that comes through windows and doors. shareWindowLight lowers the share of
 * openings that stand close together and writes the result into the parts. portalLight works out a
 * single opening, seen from outside or inside: its direct light, its spill light, what the room
 * receives, and a list of light sources that stays empty when all is dark. The helpers build
 * openings and settings from easy numbers, so the expected values can be worked out by hand.
 */
#include "scene/window_light.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ts2::scene;
using portalrecords::WindowPart;

std::string recentLog() {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

WindowPart partOf(float x0, float y0, float x1, float y1, float nx, float ny, std::int16_t room = 1) {
    WindowPart p;
    p.toRoom = room;
    p.segment = {x0, y0, x1, y1};
    p.normal = {nx, ny};
    // Starting at 0.5 and not at 1 shows that shareWindowLight sets the share itself, also where
    // nothing is taken away.
    p.share = 0.5f;
    return p;
}

TEST(WindowLight, NeighboursShareTheLight) {
    struct Case {
        const char* name;
        std::vector<WindowPart> parts;
        float corner;
        float expected;
    };
    // The expected values fit 1 - amount × (1 - distance / 4). One tile apart gives 1 - 0.2 × 0.75
    // = 0.85. At a right angle the corner amount is used instead: 1 - 0.1 × (1 - 2 / 4) = 0.95. At
    // four tiles nothing is left to take.
    const Case cases[] = {
        {"one tile apart on a wall", {partOf(0, 0, 1, 0, 0, 1), partOf(1, 0, 2, 0, 0, 1)}, 0.2f, 0.85f},
        {"four tiles apart", {partOf(0, 0, 1, 0, 0, 1), partOf(4, 0, 5, 0, 0, 1)}, 0.2f, 1.0f},
        {"too close to count", {partOf(0, 0, 1, 0, 0, 1), partOf(0.05f, 0, 1.05f, 0, 0, 1)}, 0.2f, 1.0f},
        // Two walls at a right angle, the centres (0, 1) and (1.2, 2.6) 2 apart.
        {"at a right angle", {partOf(0, 0, 0, 2, 1, 0), partOf(0.2f, 2.6f, 2.2f, 2.6f, 0, -1)}, 0.1f, 0.95f},
        {"into the outside", {partOf(0, 0, 1, 0, 0, 1, 0), partOf(1, 0, 2, 0, 0, 1, 0)}, 0.2f, 1.0f},
        {"facing away", {partOf(0, 0, 1, 0, 0, -1), partOf(1, 1, 2, 1, 0, 1)}, 0.2f, 1.0f},
    };
    for (const auto& c : cases) {
        auto parts = c.parts;
        lotlighting::shareWindowLight(parts, 4.0f, 0.2f, c.corner);
        for (const auto& p : parts) EXPECT_NEAR(p.share, c.expected, 1e-6f) << c.name;
    }
    auto parts = cases[0].parts;
    lotlighting::shareWindowLight(parts, 4.0f, 0.0f, 0.2f);
    EXPECT_EQ(parts[0].share, 1.0f); // no amount: every share whole
}

TEST(WindowLight, OpeningsPastTheLimitShareNothing) {
    std::vector<WindowPart> parts;
    for (int i = 0; i < 1100; ++i) parts.push_back(partOf(float(i) * 0.5f, 0, float(i) * 0.5f + 0.5f, 0, 0, 1));
    lotlighting::shareWindowLight(parts, 4.0f, 0.2f, 0.2f);
    // Opening 1000 has neighbours half a tile away and loses light. Those from index 1024 on have
    // them too, but get a whole share.
    EXPECT_LT(parts[1000].share, 1.0f);
    for (std::size_t i = 1024; i < parts.size(); ++i) EXPECT_EQ(parts[i].share, 1.0f);
    EXPECT_NE(recentLog().find("window light: windows and doors past 1024 share no light"), std::string::npos);
}

lotlighting::Settings daySettings() {
    lotlighting::Settings s;
    s.sunColor = {1, 1, 1};
    s.sunIntensity = 0.5f;
    s.sunDirection = {0, -1, 0};
    s.skylightColor = {0.2f, 0.2f, 0.4f};
    // Four different factors, so a result shows which one went into it: 2 is the direct value, 3
    // scales the colour of the direct source, and 4 times the window's falloff of 2 gives 8.
    s.insidePortals = {1, 2, 3, 4};
    s.insidePortalSpills = {0.5f, 1, 1, 1};
    return s;
}

WindowPart litWindow() {
    WindowPart w = partOf(0, 0, 1, 0, 0, 1);
    w.share = 1;
    w.intensity = 1;
    w.diffusion.color = {1, 1, 1};
    w.diffusion.falloff = 2;
    return w;
}

TEST(PortalLight, SunAndSkyThroughAWindowFromOutside) {
    const auto s = daySettings();
    const auto light = walllight::portalLight(litWindow(), true, s, {0.2f, 0.2f, 0.2f});
    // n = (0, -1, 0) faces the sun: h = 1; a = sun + wall, b = sky + wall / 2.
    EXPECT_NEAR(light.directColor[0], 0.7f, 1e-6f);
    EXPECT_NEAR(light.directValue, 2.0f, 1e-6f);
    EXPECT_TRUE(light.spillLit);
    EXPECT_NEAR(light.spillColor[2], 0.25f, 1e-6f); // (0.4 + 0.1) × 0.5
    // Both parts reach the room: in red, a = 0.5 + 0.2 = 0.7 and b = 0.2 + 0.1 = 0.3. The spill
    // factor of 0.5 does not enter here.
    EXPECT_NEAR(light.roomLight[0], 0.7f + 0.3f, 1e-6f);
    ASSERT_EQ(light.sources.size(), 2u);
    EXPECT_NEAR(light.sources[0].color[0], 0.7f * 3, 1e-6f);
    EXPECT_NEAR(light.sources[0].falloff, 8.0f, 1e-6f);
    EXPECT_NEAR(light.sources[1].color[2], 0.5f, 1e-6f);
}

TEST(PortalLight, FromInsideAndInTheDark) {
    auto s = daySettings();
    // From inside: half the wall light, no sun.
    auto light = walllight::portalLight(litWindow(), false, s, {0.4f, 0.4f, 0.4f});
    EXPECT_NEAR(light.directColor[0], 0.2f, 1e-6f);
    EXPECT_EQ(light.sources.size(), 2u);
    // Turning the skylight off drops the spill light and its source, although the walls are still
    // lit.
    s.hasSkylight = false;
    light = walllight::portalLight(litWindow(), false, s, {0.4f, 0.4f, 0.4f});
    EXPECT_FALSE(light.spillLit);
    EXPECT_EQ(light.sources.size(), 1u); // only the direct source
    // Black wall light and no sun: no sources at all.
    s = daySettings();
    s.sunIntensity = 0;
    s.skylightColor = {0, 0, 0};
    light = walllight::portalLight(litWindow(), true, s, {0, 0, 0});
    EXPECT_TRUE(light.sources.empty());
    // A door takes the door multiplier on its direct light only.
    s = daySettings();
    auto door = litWindow();
    door.door = true;
    light = walllight::portalLight(door, true, s, {0.2f, 0.2f, 0.2f});
    EXPECT_EQ(light.directColor[0], 0.0f);
    // The room still gets 0.7 + 0.3, as through a window, so the door multiplier must stay out of
    // this sum.
    EXPECT_NEAR(light.roomLight[0], 1.0f, 1e-6f);
}

} // namespace
