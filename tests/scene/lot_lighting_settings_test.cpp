/*
 * Checks how lighting text becomes the settings a lot is lit with. Each test parses a few lines
 * through readText, or fills the parsed Lighting by hand where the text cannot give the wanted
 * shape, then asks readSettings for one environment by name and compares fields. A value may come
 * from the environment's own block, from a global set line or from a built-in default, and the
 * tests pin down which source wins and what malformed numbers turn into.
 */
#include "scene/lot_lighting_settings.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace ts2::scene::lotlighting;
using ts2::content::Lighting;
using ts2::content::LightingReader;

// The text is read from memory, so the path is only a label handed to the reader. The explicit
// move matters because a member of a local is not moved on return by itself and would be copied.
Lighting readText(const std::string& text) {
    LightingReader reader;
    std::istringstream in(text);
    reader.readLightingLines(in, "/nowhere/Lighting.txt", 0);
    return std::move(reader.lighting);
}

TEST(LotLightingSettings, MissingEnvironmentGivesNone) {
    const Lighting l = readText("lightingState day\nend\n");
    EXPECT_FALSE(readSettings(l, "night"));
    EXPECT_FALSE(readSettings(l, "Day")); // exact names only
    EXPECT_TRUE(readSettings(l, "day"));
}

// The environment exists but is empty, so every value here is a built-in default. Without a sun,
// its colour and intensity are zero, yet its direction is still a unit vector, so code that uses
// the direction need not handle a zero length.
TEST(LotLightingSettings, DefaultsWithoutLightsOrGlobals) {
    const Lighting l = readText("lightingState bare\nend\n");
    const Settings s = *readSettings(l, "bare");
    EXPECT_EQ(s.sunColor, (Color{0, 0, 0}));
    EXPECT_EQ(s.sunIntensity, 0.0f);
    EXPECT_EQ(s.sunDirection, (std::array<float, 3>{0, 0, 1}));
    EXPECT_TRUE(s.lights.empty());
    EXPECT_TRUE(s.incidenceLights.empty());
    EXPECT_FALSE(s.hasSkylight);
    EXPECT_EQ(s.skylightColor, (Color{0, 0, 0}));
    EXPECT_EQ(s.insideAmbientColor, (Color{1, 1, 1}));
    EXPECT_EQ(s.floorThreshold, 0.4f);
    EXPECT_EQ(s.wallPropagationSteps, 50);
    EXPECT_EQ(s.insidePortals, kDefaultPortalSetting);
    EXPECT_EQ(s.wallRoom.roomLightingType, 4);
    EXPECT_EQ(s.simRoom.roomSideSlope, 0.75f);
    EXPECT_EQ(s.portalSuppressionRadius, 4.0f);
    EXPECT_EQ(s.incidenceMapScale, 20.0f);
    EXPECT_EQ(s.unlitRoomThreshold, 0.0f);
}

TEST(LotLightingSettings, LightsFromTheState) {
    // The "Sky" line ends up in neither light list: both hold two entries, the sun first and fill1
    // second.
    const Lighting l = readText("lightingState day\n"
                                "  light sun (0, 3, 4) (1, 0.5, 0.25) 2\n"
                                "  light fill1 (0, 0, -2) (0.5, 0.5, 0.5) 0.5\n"
                                "  light Sky (1, 0, 0) (1, 1, 1) 1\n" // no exact key "sky"
                                "  skylight (0.2, 0.3, 0.5) 2\n"
                                "  portalSaturation 0.25\n"
                                "end\n"
                                "lightingState flat\n  light sun (0, 0, 0) (1, 1, 1) 3\nend\n");
    const Settings s = *readSettings(l, "day");
    EXPECT_EQ(s.sunColor, (Color{1, 0.5f, 0.25f}));
    EXPECT_EQ(s.sunIntensity, 2.0f);
    // Directions are scaled to unit length: (0, 3, 4) has length 5, which gives (0, 3/5, 4/5). In
    // the same way fill1's (0, 0, -2) becomes (0, 0, -1).
    EXPECT_EQ(s.sunDirection, (std::array<float, 3>{0, 0.6f, 0.8f}));
    ASSERT_EQ(s.incidenceLights.size(), 2u);
    EXPECT_EQ(s.incidenceLights[0].intensity, 2.0f);
    EXPECT_EQ(s.incidenceLights[1].direction, (std::array<float, 3>{0, 0, -1}));
    EXPECT_EQ(s.incidenceLights[1].color, (Color{0.5f, 0.5f, 0.5f}));
    ASSERT_EQ(s.lights.size(), 2u);
    EXPECT_EQ(s.lights[1].intensity, 0.5f);
    EXPECT_TRUE(s.hasSkylight);
    // The skylight's intensity is multiplied into its colour, (0.2, 0.3, 0.5) times 2, whereas the
    // sun keeps colour and intensity apart.
    EXPECT_EQ(s.skylightColor, (Color{0.4f, 0.6f, 1.0f}));
    EXPECT_EQ(s.skyColor, s.skylightColor);
    EXPECT_EQ(s.portalSaturation, 0.25f);

    // A sun without a direction is left out everywhere.
    const Settings flat = *readSettings(l, "flat");
    // The zero vector cannot be scaled to unit length, so the written intensity of 3 is dropped
    // too and the sun falls back to its defaults.
    EXPECT_EQ(flat.sunIntensity, 0.0f);
    EXPECT_EQ(flat.sunDirection, (std::array<float, 3>{0, 0, 1}));
    EXPECT_TRUE(flat.lights.empty());
}

// Step counts are cut towards zero (-3.7 gives -3) and held within a million either way. Text that
// is no number gives 0, not the default, and so does 1e99, which a float cannot hold. A number
// followed by other text counts up to that text, so "2.5x" is 2.5. Where a case leaves a setting
// out, its column shows the default, 50 or 4.
TEST(LotLightingSettings, GlobalValues) {
    const struct {
        const char* text;
        std::int32_t steps;
        float radius;
    } cases[] = {
        {"set wallPropagationSteps 2e9\n", 1000000, 4.0f},
        {"set wallPropagationSteps -3.7\n", -3, 4.0f},
        {"set wallPropagationSteps -2e9\n", -1000000, 4.0f},
        {"set wallPropagationSteps abc\nset portalSuppressionRadius abc\n", 0, 0.0f},
        {"set portalSuppressionRadius 1e99\n", 50, 0.0f},
        {"set portalSuppressionRadius 2.5x\n", 50, 2.5f},
    };
    for (const auto& c : cases) {
        const Lighting l = readText(std::string(c.text) + "lightingState day\nend\n");
        const Settings s = *readSettings(l, "day");
        EXPECT_EQ(s.wallPropagationSteps, c.steps) << c.text;
        EXPECT_EQ(s.portalSuppressionRadius, c.radius) << c.text;
    }
}

// Some settings go by different names in the two places: the state's wallThreshold overrides the
// global wallDiffusionThreshold, and its insideAmbientColor the global
// insideDiffusionAmbientColor. A new setting needs both names checked.
TEST(LotLightingSettings, StateValuesWinOverGlobals) {
    Lighting l = readText("set insideFloorAmbient 0.1\n"
                          "set outsideFloorAmbient 0.2\n"
                          "set wallDiffusionThreshold 0.7\n"
                          "set insideDiffusionAmbientColor 0.3\n"
                          "set outsideDiffusionAmbientColor \"(0.1, 0.2, 0.3)\"\n"
                          "lightingState day\n"
                          "  diffParam insideFloorAmbient 0.6\n"
                          "  diffParam outsideFloorAmbient 0.9\n" // the state is not asked
                          "end\n"
                          "lightingState night\n"
                          "  diffParam insideAmbientColor \"(0.5, 0.25, 0.125)\"\n"
                          "  diffParam wallThreshold 0.2\n"
                          "end\n");
    // Set after parsing so that the state holds a colour of just two numbers. Such a colour is
    // passed over whole, not filled up: the result is the global 0.3 with the other channels at 1,
    // and nothing of 0.5 or 0.25 remains.
    l.states.at("day").diffParams["insideAmbientColor"] = {0.5f, 0.25f};
    const Settings day = *readSettings(l, "day");
    EXPECT_EQ(day.insideFloorAmbient, 0.6f);
    EXPECT_EQ(day.outsideFloorAmbient, 0.2f);
    EXPECT_EQ(day.insideAmbientColor, (Color{0.3f, 1, 1})); // two numbers: the global colour
    EXPECT_EQ(day.outsideAmbientColor, (Color{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(day.wallThreshold, 0.7f);
    // The night state names only two values, so its inside floor ambient falls back to the global
    // 0.1 while day has its own 0.6.
    const Settings night = *readSettings(l, "night");
    EXPECT_EQ(night.insideFloorAmbient, 0.1f);
    EXPECT_EQ(night.insideAmbientColor, (Color{0.5f, 0.25f, 0.125f}));
    EXPECT_EQ(night.wallThreshold, 0.2f);
}

// The scan fills red, green and blue in order and leaves channels it does not reach at 1. Spaces,
// commas and opening parentheses are skipped, and other text ends the scan, so "0.4 y 0.2" sets
// red alone. A fourth number is ignored.
TEST(LotLightingSettings, GlobalColourScan) {
    const struct {
        const char* value;
        Color color;
    } cases[] = {
        {"0.5", {0.5f, 1, 1}},
        {"(0.1, 0.2, 0.3)", {0.1f, 0.2f, 0.3f}},
        {"(0.1,0.2) 0.3", {0.1f, 0.2f, 1}}, // the closing parenthesis stops the scan
        {"  ,(0.25 0.5 0.75 0.9", {0.25f, 0.5f, 0.75f}},
        {"x 0.2", {1, 1, 1}},
        {"0.4 y 0.2", {0.4f, 1, 1}},
        {"", {1, 1, 1}},
    };
    // The variable is written straight into the map, so the raw string reaches globalColor without
    // passing through the reader's own parsing.
    for (const auto& c : cases) {
        Lighting l;
        l.variables["outsideDiffusionAmbientColor"] = c.value;
        EXPECT_EQ(globalColor(l, "outsideDiffusionAmbientColor"), c.color) << c.value;
    }
    // A variable that was never set gives the same white as an empty one.
    EXPECT_EQ(globalColor(Lighting{}, "outsideDiffusionAmbientColor"), (Color{1, 1, 1}));
}

// The middle two of the four written numbers trade places in PortalSetting, so 1 2 3 4 is stored
// as {1, 3, 2, 4}. Missing numbers count as 1 before that swap: 5 6 becomes 5 6 1 1 and then {5,
// 1, 6, 1}. A modifier that is not written at all keeps the default setting.
TEST(LotLightingSettings, PortalModifiersAndUnlitRooms) {
    const Lighting l = readText("lightingState day\n"
                                "  modifiers insidePortals 1 2 3 4\n"
                                "  modifiers outsidePortalSpills 5 6\n"
                                "  unlitRoomColor (0.1, 0.2, 0.3) -threshold 0.3\n"
                                "end\n");
    const Settings s = *readSettings(l, "day");
    EXPECT_EQ(s.insidePortals, (PortalSetting{1, 3, 2, 4}));
    EXPECT_EQ(s.outsidePortals, kDefaultPortalSetting);
    EXPECT_EQ(s.outsidePortalSpills, (PortalSetting{5, 1, 6, 1}));
    EXPECT_EQ(s.unlitRoomColor, (Color{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(s.unlitRoomThreshold, 0.3f);
}

// A key with a wall:, sim: or object: prefix applies to that kind of room alone and beats the bare
// key, which serves the others: walls get 0.9, objects and sims 0.6. A prefixed value that is no
// number still counts as set, so the object specular is 0 and not the default 0.8 that sims keep.
// Whole-number settings are cut, 2.9 to 2.
TEST(LotLightingSettings, PrefixedRoomKeysWin) {
    const Lighting l = readText("set roomSideSlope 0.6\n"
                                "set wall:roomSideSlope 0.9\n"
                                "set sim:roomLightingType 2.9\n"
                                "set object:roomSpecular nope\n"
                                "lightingState day\nend\n");
    const Settings s = *readSettings(l, "day");
    EXPECT_EQ(s.wallRoom.roomSideSlope, 0.9f);
    EXPECT_EQ(s.objectRoom.roomSideSlope, 0.6f);
    EXPECT_EQ(s.simRoom.roomSideSlope, 0.6f);
    EXPECT_EQ(s.simRoom.roomLightingType, 2);
    EXPECT_EQ(s.wallRoom.roomLightingType, 4);
    EXPECT_EQ(s.objectRoom.roomSpecular, 0.0f);
    EXPECT_EQ(s.simRoom.roomSpecular, 0.8f);
}

} // namespace
