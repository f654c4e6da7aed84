/*
 * Runs rule functions of the text window, camera, lot effects, feedback and message dialogs
 * against tables of inputs and expected results. Where a rule acts on sound, the test passes in
 * callbacks that record the calls in maps or lists, so nothing needs to play. The orbit, the
 * camera button sounds and the pause record keep state between calls, so their tests call them
 * several times and the order of those calls matters. Each test builds its own objects and shares
 * nothing with the others.
 */
#include "app/camera/orbit.hpp"
#include "app/lot/effect_rules.hpp"
#include "app/lot/feedback_rules.hpp"
#include "app/lot/lot_dialogs.hpp"
#include "app/widgets/text_window.hpp"
#include "content/environment_time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

TEST(TextWindow, NinePropertiesInOrder) {
    // The first and third rows differ only in font, yet the third expects id "0": the special id
    // needs the matching font as well as wrapId.
    struct Case {
        const char* font;
        bool wrap, wrapId;
        const char* id;
    } cases[] = {
        {"0x8d2a495c", true, true, "0x0000b0d1"},
        {"0x8d2a495c", false, false, "0"},
        {"0x4a809916", true, true, "0"},
    };
    for (const auto& c : cases) {
        const auto e = app::makeTextWindow(c.font, "Hello", 10, 20, 100, 50, c.wrap, c.wrapId);
        // The list is compared in order, so a moved property fails too. The area holds corners,
        // not a size: x 10 + width 100 = 110 and y 20 + height 50 = 70.
        const std::vector<std::pair<std::string, std::string>> want{
            {"iid", "IGZWinText"},      {"id", c.id},         {"winflag_visible", "yes"},
            {"area", "(10,20,110,70)"}, {"caption", "Hello"}, {"font", c.font},
            {"forecolor", "(5,6,113)"}, {"gutters", "(5,5)"}, {"wrapped", c.wrap ? "yes" : "no"}};
        EXPECT_EQ(e.attributes, want);
        EXPECT_TRUE(e.children.empty());
    }
}

TEST(TextWindow, SplitAfterWrappedLines) {
    // The double space and the line break are missing from the wrapped lines below, so the split
    // has to find the words in this text and can't just join or count the wrapped characters.
    const std::string text = "One two  three\nfour five six";
    const std::vector<std::string> wrapped{"One two", "three", "four five", "six"};
    // The head keeps the text's own spacing, and the white space at the cut is dropped from both
    // parts: after 2 lines the head is "One two  three" and the rest starts at "four". More lines
    // than exist (9 of 4) take the whole text; 0 lines take nothing.
    struct Case {
        int lines;
        const char* head;
        const char* rest;
    } cases[] = {
        {1, "One two", "three\nfour five six"},   {2, "One two  three", "four five six"},
        {4, "One two  three\nfour five six", ""}, {9, "One two  three\nfour five six", ""},
        {0, "", "One two  three\nfour five six"},
    };
    for (const auto& c : cases) {
        const auto [head, rest] = app::splitWrappedText(wrapped, text, c.lines);
        EXPECT_EQ(head, c.head) << c.lines;
        EXPECT_EQ(rest, c.rest) << c.lines;
    }
    // A word the text doesn't hold ends the walk where it was.
    const auto [head, rest] = app::splitWrappedText({"One two", "zz three"}, text, 2);
    // "One two" is matched, then "zz" isn't found, so the cut stays after "two" although two lines
    // were asked for, and the rest begins at the next word.
    EXPECT_EQ(head, "One two");
    EXPECT_EQ(rest, "three\nfour five six");
}

TEST(OrbitTuning, CameraValuesWithTheirBounds) {
    app::Orbit orbit;
    orbit.applyTuning(); // no settings: nothing
    EXPECT_FLOAT_EQ(orbit.translationSpeed, 50);
    // Settings that are present but hold no keys must leave the defaults as they are, just like
    // missing settings.
    orbit.settings.emplace();
    orbit.applyTuning();
    EXPECT_FLOAT_EQ(orbit.translationSpeed, 50);
    EXPECT_FLOAT_EQ(orbit.rotationSpeed, 200);
    EXPECT_FLOAT_EQ(orbit.zoomScale, 0.04f);
    EXPECT_FLOAT_EQ(orbit.defaultMinChange, 0.02f);

    // The member pointer lets one table check a different field in each row. The zoom scale is
    // stored fifty times larger in the settings: 5 becomes 0.1, while 100 would become 2 and is
    // capped at 1. Step counts don't go below 1 nor minimum changes below 0, but a negative
    // translation speed passes unchanged.
    struct Case {
        const char* key;
        float value;
        float app::Orbit::*field;
        float want;
    } cases[] = {
        {"keyboardzoomscale", 100, &app::Orbit::zoomScale, 1.0f},
        {"keyboardzoomscale", -3, &app::Orbit::zoomScale, 0.0f},
        {"keyboardzoomscale", 5, &app::Orbit::zoomScale, 0.1f},
        {"keyboardtranslationlerpsteps", 0, &app::Orbit::translationLerpSteps, 1.0f},
        {"keyboardtranslationlerpsteps", -2, &app::Orbit::translationLerpSteps, 1.0f},
        {"keyboardtranslationlerpsteps", 4, &app::Orbit::translationLerpSteps, 4.0f},
        {"keyboardrotationlerpminchange", -1, &app::Orbit::rotationLerpMinChange, 0.0f},
        {"keyboardrotationlerpsteps", 0.5f, &app::Orbit::rotationLerpSteps, 1.0f},
        {"keyboardtranslationlerpminchange", -1, &app::Orbit::translationLerpMinChange, 0.0f},
        {"defaultminchange", -1, &app::Orbit::defaultMinChange, 0.0f},
        {"keyboardtranslationspeed", -7, &app::Orbit::translationSpeed, -7.0f},
        {"keyboardrotationspeed", 90, &app::Orbit::rotationSpeed, 90.0f},
    };
    for (const auto& c : cases) {
        // A fresh orbit for each row, so no value carries over from the row before.
        app::Orbit o;
        o.settings.emplace();
        o.settings->params[c.key] = c.value;
        o.applyTuning();
        EXPECT_FLOAT_EQ(o.*c.field, c.want) << c.key << " " << c.value;
        // Applying the same settings again must change nothing. If the zoom's conversion were
        // repeated on its own result, 0.1 would shrink to 0.002.
        const float once = o.*c.field;
        o.applyTuning();
        EXPECT_EQ(o.*c.field, once) << c.key;
    }
    // The zoom factor survives its round trip through the file's scale.
    for (int i = 0; i < 5; ++i) orbit.applyTuning();
    // Compared exactly, since EXPECT_FLOAT_EQ would forgive a drift of a few last bits from
    // repeated scaling.
    EXPECT_EQ(orbit.zoomScale, 0.04f);
}

TEST(EffectRules, ConditionsByTimeOfDay) {
    // The time of day sits in the lowest bits on top of 0x2800: night 0, day 1, morning 2, evening
    // 3. Case doesn't matter, a NoPortals ending doesn't change the time, and a missing or unknown
    // name counts as day.
    struct Case {
        std::optional<std::string> environment;
        std::uint32_t conditions;
    } cases[] = {
        {std::nullopt, 0x2801},
        {"day", 0x2801},
        {"Morning", 0x2802},
        {"evening", 0x2803},
        {"night", 0x2800},
        {"DemoNight", 0x2800},
        {"neighborhoodnight", 0x2800},
        {"vacationNightNoPortals", 0x2800},
        {"nightNoPortals", 0x2800},
        {"NoPortals", 0x2801},
        {"winter", 0x2801},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::lotEffectConditions(c.environment), c.conditions) << c.environment.value_or("-");
    EXPECT_EQ(app::hoodEffectConditions(true), 0x2801u);
    EXPECT_EQ(app::hoodEffectConditions(false), 0x2800u);
    // These numbers aren't the condition's low bits: evening is 2 here but gives 0x2803 above, so
    // the two can't be used for each other.
    EXPECT_EQ(ts2::content::environmentTimeOfDay("eveningNOPORTALS"), 2);
    EXPECT_EQ(ts2::content::environmentTimeOfDay("NoPortals"), 1);
}

TEST(EffectRules, MoneyHeadlinesAndTimeSteps) {
    // The material name ends in the same signed, comma-grouped text that the headline shows; zero
    // takes a plus sign.
    EXPECT_EQ(app::moneyHeadlineMaterial(-1234), "HeadlineEffectTextTexture_-1,234");
    EXPECT_EQ(app::moneyHeadlineMaterial(0), "HeadlineEffectTextTexture_+0");
    EXPECT_EQ(app::moneyHeadlineText(1234567), "+1,234,567");
    // The step is now - last, held within 0 to 1: a gap of 10 seconds counts as 1, and a clock
    // running backwards counts as 0.
    struct Case {
        double now, last;
        float step;
    } cases[] = {{10.5, 10.0, 0.5f}, {20.0, 10.0, 1.0f}, {9.0, 10.0, 0.0f}, {10.0, 10.0, 0.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(app::effectTimeStep(c.now, c.last), c.step) << c.now;
    // NaN compares false with everything, so it could slip through a plain clamp; it has to come
    // out as no step.
    EXPECT_EQ(app::effectTimeStep(std::nan(""), 1.0), 0.0f);
}

TEST(FeedbackRules, AudioOptionsReachTheirGroups) {
    app::AudioLevels options;
    options.levels = {0.3f, 0.5f, 0.7f, 0.9f};
    options.muted = {true, false, true, false};
    // Both maps start empty, so comparing them whole also catches a group that was left out or
    // called without need.
    std::map<int, float> volume;
    std::map<int, bool> muted;
    app::applyAudioLevels(
        options, [&](int g, float v) { volume[g] = v; }, [&](int g, bool m) { muted[g] = m; });
    // One option can drive several groups: the second level, 0.5, reaches 0, 5, 7 and 8, and the
    // third, 0.7, reaches 3 and 4. Group 6 is missing here because it gets a mute but no volume.
    const std::map<int, float> wantVolume{{0, 0.5f}, {1, 0.3f}, {2, 0.9f}, {3, 0.7f},
                                          {4, 0.7f}, {5, 0.5f}, {7, 0.5f}, {8, 0.5f}};
    const std::map<int, bool> wantMuted{{0, false}, {1, true}, {2, false}, {3, true}, {4, true},
                                        {5, false}, {6, true}, {7, false}, {8, false}};
    EXPECT_EQ(volume, wantVolume);
    EXPECT_EQ(muted, wantMuted);
    for (const auto& [q, level] :
         std::vector<std::pair<float, int>>{{0, 0}, {0.2f, 0}, {0.3f, 1}, {0.5f, 1}, {1, 2}, {3, 2}, {-1, 0}})
        EXPECT_EQ(app::audioPerformanceLevel(q), level) << q;
}

TEST(FeedbackRules, PauseAndSpeedSounds) {
    // A sound needs a change that can be heard. Entering pause by the toggle gives the pause
    // sound, and leaving it gives the sound of the speed resumed. A toggle that changes nothing,
    // or a new speed picked while paused, is silent. Speeds 1 and 2 share the play sound.
    struct Case {
        bool toggle, before, now;
        int speed;
        const char* sound;
    } cases[] = {
        {true, false, true, 1, "ui_button_pause"}, {true, true, false, 1, "ui_button_play"},
        {true, true, false, 3, "ui_button_fw"},    {false, false, false, 4, "ui_button_ffw"},
        {true, false, false, 4, nullptr},          {true, true, true, 1, nullptr},
        {false, true, true, 3, nullptr},           {false, false, false, 2, "ui_button_play"},
    };
    for (const auto& c : cases) {
        const char* got = app::speedSoundName(c.toggle, c.before, c.now, c.speed);
        // Null stands for silence and is turned into "-" first, because a std::string can't be
        // built from a null pointer.
        EXPECT_EQ(got ? std::string(got) : "-", c.sound ? std::string(c.sound) : "-") << c.toggle << c.before << c.now;
    }
}

TEST(FeedbackRules, DragTurnsAndCameraButtons) {
    // (10, 6) is still too short to count as a drag, while (10, 7) below is long enough, so the
    // threshold lies between them.
    EXPECT_FALSE(app::dragQuadrant(10, 6));
    EXPECT_FALSE(app::dragQuadrant(0, 0));
    struct Case {
        int dx, dy, quadrant, cursor;
    } cases[] = {{10, 7, 3, 31}, {10, -7, 0, 29}, {-10, -7, 1, 28}, {-10, 7, 2, 30}, {17, 0, 0, 29}};
    for (const auto& c : cases) {
        ASSERT_EQ(app::dragQuadrant(c.dx, c.dy), c.quadrant) << c.dx << " " << c.dy;
        EXPECT_EQ(app::quadrantCursor(c.quadrant), c.cursor);
    }
    // Directions on screen at a quarter turn each, direction 0 pointing right.
    const auto angle = [](int d) { return static_cast<float>(-d * std::numbers::pi / 4); };
    // The 0.1 added keeps the angle off any exact match, so the nearest direction has to be found;
    // each quadrant leads to an even one.
    for (int q = 0; q < 4; ++q) {
        const int d = app::closestDirection(app::quadrantScreenAngle(q) + 0.1f, angle);
        EXPECT_TRUE(d == 0 || d == 2 || d == 4 || d == 6);
    }
    EXPECT_EQ(app::closestDirection(-0.1f, angle), 0);
    EXPECT_EQ(app::closestDirection(static_cast<float>(-std::numbers::pi) + 0.2f, angle), 4);
    // Direction 4 lies at -pi. As plain numbers this angle is almost a full turn away from it, but
    // around the circle only 0.2, so differences must be wrapped before they are compared.
    EXPECT_EQ(app::closestDirection(static_cast<float>(std::numbers::pi) - 0.2f, angle), 4);

    // Pressing the button of the kind already active goes back to kind 0; another button switches
    // straight to its own kind.
    EXPECT_EQ(app::cameraKindAfterButton(0, 1), 1);
    EXPECT_EQ(app::cameraKindAfterButton(1, 1), 0);
    EXPECT_EQ(app::cameraKindAfterButton(1, 2), 2);
    for (const auto& [from, to] : std::vector<std::pair<int, int>>{{0, 2}, {3, 2}, {1, 0}, {2, 0}})
        EXPECT_EQ(app::toggledDayPeriod(from), to);
}

TEST(FeedbackRules, CameraButtonSoundsOnPressAndWhileTurning) {
    app::CameraButtonSounds sounds;
    std::vector<std::string> played;
    std::vector<std::int32_t> stopped;
    // Voices are numbered from 1 in playing order, which leaves 0 free to mean that no loop is
    // running.
    const auto play = [&](const char* name) {
        played.emplace_back(name);
        return static_cast<std::int32_t>(played.size());
    };
    const auto stop = [&](std::int32_t voice) { stopped.push_back(voice); };
    struct Frame {
        bool in, out, turning;
    } frames[] = {
        {true, false, false}, {true, false, false}, {false, true, true}, {false, false, true}, {true, false, false}};
    // The second frame still holds zoom in and adds no sound. The third starts zoom out and then
    // the turning loop, as voice 3; the fourth goes on turning without a second loop. The fifth
    // stops voice 3 and plays zoom in again, as that button had been released meanwhile.
    for (const auto& f : frames) sounds.step(f.in, f.out, f.turning, play, stop);
    EXPECT_EQ(played, (std::vector<std::string>{"ui_button_zoom_in", "ui_button_zoom_out", "ui_button_rotate_lp",
                                                "ui_button_zoom_in"}));
    EXPECT_EQ(stopped, (std::vector<std::int32_t>{3})); // the loop's own voice, once turning ends
    EXPECT_EQ(sounds.turnVoice, 0);
}

TEST(LotDialogs, MessageTimesButtonsAndPause) {
    // The time is (characters + 52) × 0.25 seconds, so 8 characters give 60 × 0.25 = 15 and an
    // empty text still gives 13.
    EXPECT_DOUBLE_EQ(app::messageAutoAnswerSeconds("8 chars!"), 15.0);
    EXPECT_DOUBLE_EQ(app::messageAutoAnswerSeconds(""), 13.0);
    // Three characters in five UTF-8 bytes: counting characters gives 13.75 seconds, counting
    // bytes would give 14.25.
    EXPECT_DOUBLE_EQ(app::messageAutoAnswerSeconds("\xC3\xA9t\xC3\xA9"), (3 + 52) * 0.25); // "été"

    const auto fallback = [](int n) { return "T" + std::to_string(n); };
    // An empty label takes a fallback text that depends on how many buttons there are: a lone
    // button gets T1, the first of two gets T3. Labels past the third are dropped.
    struct Case {
        std::vector<std::string> labels;
        std::vector<std::string> texts;
    } cases[] = {
        {{""}, {"T1"}},
        {{"", ""}, {"T3", "T4"}},
        {{"Yes", "", ""}, {"Yes", "T4", "T2"}},
        {{"a", "b", "c", "d"}, {"a", "b", "c"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(app::messageButtonTexts(c.labels, fallback), c.texts);

    app::PauseRecord record;
    EXPECT_FALSE(record.close());
    record.open(true);
    record.open(false); // the first state stays
    EXPECT_EQ(record.close(), true);
    // Closing hands the remembered state out once and clears it, so a second close finds nothing.
    EXPECT_FALSE(record.close());
}
