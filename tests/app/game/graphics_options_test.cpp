// The stored display choices as read at start, the quality groups and their lookups, and the
// stored window choices against the command line's: what the command line gave wins.

#include "app/game/graphics_options.hpp"
#include "app/start_options.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// The parent folder is made first because ofstream doesn't create folders; binary mode writes the
// text byte for byte.
void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Numbers and booleans are stored as strings too, so the reader has to parse each one. Nothing is
// escaped here: keys and values mustn't hold XML's special characters.
std::string element(const std::string& key, const std::string& value) {
    return "<AnyString key=\"" + key + "\" type=\"0x0b8bea18\">" + value + "</AnyString>\n";
}

std::string document(const std::string& elements) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cGZPropertySetString>\n" + elements +
           "</cGZPropertySetString>\n";
}

app::GraphicsOptions sized(int width, int height, bool fullscreen, int uiScale) {
    app::GraphicsOptions o;
    o.width = width;
    o.height = height;
    o.fullscreen = fullscreen;
    o.uiScale = uiScale;
    return o;
}

TEST(GraphicsOptions, NothingStoredGivesTheDefaults) {
    ts2::test::TempFolder t;
    const app::GraphicsOptions read = app::readGraphicsOptions(t.path());
    // The whole comparison alone would still pass if a default itself changed, so the lines after
    // it pin each value.
    EXPECT_EQ(read, app::GraphicsOptions{});
    EXPECT_EQ(read.width, 0);
    EXPECT_EQ(read.height, 0);
    EXPECT_FALSE(read.fullscreen);
    EXPECT_EQ(read.frameLimit, 0);
    EXPECT_EQ(read.smoothEdges, 1);
    EXPECT_EQ(read.ambientOcclusion, 0);
    EXPECT_FALSE(read.ambientOcclusionHalfSize);
    EXPECT_EQ(read.uiScale, 100);
    EXPECT_FALSE(read.realisticWater);
    EXPECT_FALSE(read.realisticSky);
    EXPECT_EQ(read.terrainDetail, 0);
}

TEST(GraphicsOptions, TheStoredDisplayModeNeedsBothSidesAndAtLeast800By600) {
    struct Case {
        const char* stored;
        int width, height;
    };
    // Only the first two numbers count, and whatever follows the height is ignored, as in
    // 1024x700junk. Any failure gives 0 for both sides, never one alone: 799x1000 loses its valid
    // height because the width is below 800. The twenty-digit width checks that a number too large
    // to hold is refused.
    for (const Case c : {Case{"1920x1080x32x0", 1920, 1080}, Case{"800x600", 800, 600}, Case{"640x480x32x0", 0, 0},
                         Case{"1920", 0, 0}, Case{"1920x", 0, 0}, Case{"x1080", 0, 0}, Case{"1024x700junk", 1024, 700},
                         Case{"99999999999999999999x1080", 0, 0}, Case{"799x1000", 0, 0}}) {
        ts2::test::TempFolder t;
        // The display mode is read from a different file than the choices tested further down.
        writeFile(t.path() / "Config" / "userProps.xml", document(element("activeDeviceDisplayMode", c.stored)));
        const app::GraphicsOptions read = app::readGraphicsOptions(t.path());
        EXPECT_EQ(read.width, c.width) << c.stored;
        EXPECT_EQ(read.height, c.height) << c.stored;
    }
}

TEST(GraphicsOptions, OnlyTheValuesAChoiceCanHaveAreTaken) {
    struct Case {
        const char* key;
        const char* stored;
        app::GraphicsOptions expected;
    };
    // Starts from the defaults and changes one field, so comparing whole options also proves that
    // the stored key touched nothing else.
    const auto with = [](auto change) {
        app::GraphicsOptions o;
        change(o);
        return o;
    };
    // Unlike the display mode, a number here must fill the whole text: "60fps" is refused. Leading
    // zeros are fine however many there are, so length alone mustn't reject a number. A value that
    // isn't among the choices, such as 75 or a scale of 120, falls back to the default and isn't
    // rounded to a neighbour. Booleans need the exact lower-case "true".
    const std::vector<Case> cases = {
        {"frameLimit", "-1", with([](auto& o) { o.frameLimit = -1; })},
        {"frameLimit", "-2", with([](auto& o) { o.frameLimit = -2; })},
        {"frameLimit", "144", with([](auto& o) { o.frameLimit = 144; })},
        {"frameLimit", "75", {}},
        {"frameLimit", "60fps", {}},
        {"frameLimit", "000000000000000000000000000060", with([](auto& o) { o.frameLimit = 60; })},
        {"frameLimit", "999999999999999999999999999999", {}},
        {"smoothEdges", "3", {}},
        {"smoothEdges", "8", with([](auto& o) { o.smoothEdges = 8; })},
        {"uiScale", "120", {}},
        {"uiScale", "175", with([](auto& o) { o.uiScale = 175; })},
        {"terrainDetail", "3", {}},
        {"terrainDetail", "2", with([](auto& o) { o.terrainDetail = 2; })},
        {"ambientOcclusion", "4", {}},
        {"ambientOcclusion", "3", with([](auto& o) { o.ambientOcclusion = 3; })},
        {"fullscreen", "TRUE", {}},
        {"fullscreen", "true", with([](auto& o) { o.fullscreen = true; })},
        {"ambientOcclusionHalfSize", "true", with([](auto& o) { o.ambientOcclusionHalfSize = true; })},
        {"realisticSky", "true", with([](auto& o) { o.realisticSky = true; })},
        {"realisticSea", "true", with([](auto& o) { o.realisticWater = true; })},
        {"realisticPonds", "true", with([](auto& o) { o.realisticWater = true; })},
    };
    for (const Case& c : cases) {
        // A new folder for each row, so no file from an earlier row can answer for this one.
        ts2::test::TempFolder t;
        writeFile(t.path() / "Config" / "orvaneProps.xml", document(element(c.key, c.stored)));
        EXPECT_EQ(app::readGraphicsOptions(t.path()), c.expected) << c.key << " " << c.stored;
    }
    ts2::test::TempFolder t;
    // The two keys disagree on purpose: a reader that accepted either one being true would switch
    // the water on.
    writeFile(t.path() / "Config" / "orvaneProps.xml",
              document(element("realisticWater", "false") + element("realisticPonds", "true")));
    EXPECT_FALSE(app::readGraphicsOptions(t.path()).realisticWater) << "the newer key wins";
}

TEST(GraphicsOptions, AFileOfMoreThanAMegabyteGivesTheDefaults) {
    ts2::test::TempFolder t;
    // The padding is spaces inside an otherwise valid document, so its size is the only reason for
    // the stored 200 to be passed over.
    writeFile(t.path() / "Config" / "orvaneProps.xml", document(element("uiScale", "200") + std::string(1100000, ' ')));
    EXPECT_EQ(app::readGraphicsOptions(t.path()), app::GraphicsOptions{});
}

TEST(GraphicsOptions, TheNineQualityGroupsAndTheTerrainDetailValue) {
    const auto& groups = app::qualityGroups();
    // ASSERT stops the test here if the count is wrong, before the entries below are read by
    // index.
    ASSERT_EQ(groups.size(), 9u);
    EXPECT_STREQ(groups[0].name, "Shadows");
    EXPECT_EQ(groups[0].window, 144);
    EXPECT_EQ(groups[0].defaultLevel, 3);
    EXPECT_EQ(app::qualityOptionKey(groups[0]), "optionShadows");
    // The lookup returns a pointer that is null for an unknown name, so only names known to exist
    // may be dereferenced like this.
    EXPECT_EQ(app::qualityGroupNamed("ObjectHiding")->defaultLevel, 0);
    EXPECT_EQ(app::qualityGroupNamed("OpaqueUI")->buttons[0], (std::pair{33, 1}));
    EXPECT_EQ(app::qualityGroupNamed("shadows"), nullptr) << "names are exact";
    for (const auto& g : groups) {
        EXPECT_GE(g.buttonCount, 1);
        EXPECT_LE(g.buttonCount, 3);
    }
    EXPECT_FLOAT_EQ(app::graphicsChoiceValue(0), 0.0f);
    EXPECT_FLOAT_EQ(app::graphicsChoiceValue(1), 9.0f);
    EXPECT_FLOAT_EQ(app::graphicsChoiceValue(2), 6.5f);
    // Choices past either end give 0, the same value as choice 0.
    EXPECT_FLOAT_EQ(app::graphicsChoiceValue(3), 0.0f);
    EXPECT_FLOAT_EQ(app::graphicsChoiceValue(-1), 0.0f);
}

TEST(GraphicsOptions, WindowChoiceLetsTheCommandLineWin) {
    struct Case {
        const char* what;
        bool scaleGiven, sizeGiven, fit;
        app::GraphicsOptions stored;
        int scale;
        bool fullscreen;
        // Empty means that the stored size isn't to be applied. That happens when the command line
        // gave a size or asked to fit the screen, when fullscreen is stored, or when one stored
        // side is 0.
        std::optional<std::array<int, 2>> size;
    };
    const std::vector<Case> cases = {
        {"nothing stored", false, false, false, {}, 100, false, std::nullopt},
        {"stored scale", false, false, false, sized(0, 0, false, 150), 150, false, std::nullopt},
        {"given scale wins", true, false, false, sized(0, 0, false, 150), 125, false, std::nullopt},
        {"stored size", false, false, false, sized(1024, 768, false, 100), 100, false, std::array<int, 2>{1024, 768}},
        {"given size wins", false, true, false, sized(1024, 768, false, 100), 100, false, std::nullopt},
        {"fit screen wins", false, false, true, sized(1024, 768, false, 100), 100, false, std::nullopt},
        {"fullscreen before size", false, true, false, sized(1024, 768, true, 100), 100, true, std::nullopt},
        {"a size without height", false, false, false, sized(1024, 0, false, 100), 100, false, std::nullopt},
    };
    for (const auto& c : cases) {
        app::MenuOptions options;
        // 125 differs from both the stored 150 and the default 100, so the result shows which
        // source it came from.
        options.uiScale = c.scaleGiven ? 125 : 100;
        options.uiScaleGiven = c.scaleGiven;
        options.sizeGiven = c.sizeGiven;
        options.fitScreen = c.fit;
        const app::WindowChoice choice = app::windowChoice(options, c.stored);
        EXPECT_EQ(choice.uiScale, c.scale) << c.what;
        EXPECT_EQ(choice.fullscreen, c.fullscreen) << c.what;
        EXPECT_EQ(choice.size, c.size) << c.what;
    }
}

} // namespace

namespace {

TEST(FramePacing, LimitsBecomePresentsOfAKeptFrameOrACapByTheDisplaysRate) {
    // Each expected pacing starts with the presents per frame and the frame cap; 0 presents means
    // that frames aren't tied to whole refreshes.
    struct Case {
        std::int32_t choice;
        double refresh;
        app::FramePacing pacing;
    };
    // A limit is tied to the display when refresh / limit is close to a whole number: 120 / 60 = 2
    // presents, and 60.5 / 60 = 1.008 still counts as 1. 75 / 60 = 1.25 doesn't, and 60 / 144 is
    // below one, so both use the cap. The last flag is set just in the rows that present a frame
    // twice. A refresh of 0 means the rate is unknown, which leaves -2 and -3 with caps of 30 and
    // 20.
    const Case cases[] = {
        {0, 60, {0, 0, true, false}},                                        // the screen's own rate
        {-1, 60, {0, 0, false, false}},                                      // unlimited
        {60, 120, {2, 60, true, true}},                                      // each frame presented twice
        {60, 75, {0, 60, false, false}},                                     // 1.25 refreshes a frame: slept to the cap
        {60, 60.5, {1, 60, true, false}},                                    // within 2 % of one refresh a frame
        {-2, 144, {2, 30, true, true}},                                      // "Half": 72 frames a second
        {-2, 0, {0, 30, false, false}},                                      // an unknown rate caps at 30
        {-3, 0, {0, 20, false, false}},   {144, 60, {0, 144, false, false}}, // more frames than refreshes
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::framePacing(c.choice, c.refresh), c.pacing) << c.choice << " " << c.refresh;
}

TEST(FramePacing, TheNextDeadlineIsAWholeFrameAfterTheLaterOfDeadlineAndNow) {
    // Times are in nanoseconds. The deadline 0 has passed, so counting starts from now, and a
    // frame at 60 a second is 1,000,000,000 / 60 = 16,666,666 with the fraction dropped.
    EXPECT_EQ(app::nextFrameDeadline(0, 1'000, 60), 1'000 + 16'666'666u);
    // The old deadline is still ahead, so the new one is 50,000,000 + 50,000,000; starting from
    // now would let early frames speed up the rhythm.
    EXPECT_EQ(app::nextFrameDeadline(50'000'000, 1'000, 20), 100'000'000u) << "a frame drawn early keeps its rhythm";
    // A limit of 0 adds no frame time and must not be divided by; the later of 7 and 9 comes back.
    EXPECT_EQ(app::nextFrameDeadline(7, 9, 0), 9u);
}

} // namespace
