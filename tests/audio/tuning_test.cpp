/*
 * Pins the default tuning values and the way setting texts become numbers. The readers take name
 * and value pairs and overwrite fields of a Tuning in place, so whatever they can't read keeps its
 * former value. Track settings are instead returned as a new Track.
 */
#include "audio/tuning.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ts2::audio {
namespace {

TEST(Tuning, DefaultsAreTheGamesValues) {
    const Tuning t;
    // Comparing bits catches even the smallest change. The three patterns are the floats 1.8, 0.7
    // and 0.1.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.rolloff), 0x3FE66666u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.defaultMusicVolume), 0x3F333333u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t.musicDippingVolume), 0x3DCCCCCDu);
    EXPECT_EQ(t.maxPlayingSounds[2], -1);
    EXPECT_EQ(t.trackFadeOutMs, 3000u);
}

TEST(Tuning, PlayingLimitsAreClampedAndTruncated) {
    struct Case {
        const char* value;
        std::array<std::int32_t, 3> levels;
    };
    // Reading stops at the first entry that isn't a plain number, so "1,+2,3" sets one level and
    // leaves two at -1. Fractions are cut, 5000 is capped at 4096, and -3 becomes -1.
    const std::vector<Case> cases{
        {"4, 8", {4, 8, -1}},    {"5000", {4096, -1, -1}},    {"-3", {-1, -1, -1}},
        {"2.9", {2, -1, -1}},    {"1,,3", {1, -1, -1}},       {"1,2,", {1, 2, -1}},
        {"1,+2,3", {1, -1, -1}}, {"  7 sounds", {7, -1, -1}}, {"x", {-1, -1, -1}},
    };
    for (const auto& c : cases) {
        Tuning t;
        readPerformanceTuning({{"MaxPlayingSoundsPerPerformanceLevel", c.value}}, t);
        EXPECT_EQ(t.maxPlayingSounds, c.levels) << c.value;
    }
    Tuning t;
    // The table runs by group, three levels each, so index 4 is group 1 at level 1. Six values
    // leave index 6 untouched.
    readPerformanceTuning({{"MaxPlayingSoundsPerPerformanceLevelByGroup", "0,1,2,3,4,5"}}, t);
    EXPECT_EQ(t.maxPlayingSoundsByGroup[4], 4);
    EXPECT_EQ(t.maxPlayingSoundsByGroup[6], -1);
}

TEST(Tuning, SingleValuesOfEachSet) {
    Tuning t;
    // Text after the number is ignored, and the height is capped at 1000.
    readListenerTuning({{"rolloff", "2.5 units"}, {"listenerminheight", "5000"}}, t);
    EXPECT_FLOAT_EQ(t.rolloff, 2.5f);
    EXPECT_FLOAT_EQ(t.listenerMinHeight, 1000.0f);
    for (const char* bad : {"inf", "nan", "words", "1e999", "+1"}) {
        Tuning u;
        readListenerTuning({{"rolloff", bad}}, u);
        EXPECT_FLOAT_EQ(u.rolloff, 1.8f) << bad;
    }
    // Given in seconds and kept in milliseconds: 0.25 becomes 250, while 90 seconds is capped at
    // 60000.
    readDippingTuning({{"dippingstarttime", "0.25"}, {"dippingstoptime", "90"}}, t);
    EXPECT_DOUBLE_EQ(t.dippingStartMs, 250.0);
    EXPECT_DOUBLE_EQ(t.dippingStopMs, 60000.0);
    readMusicTuning({{"trackfadeouttime", "-5"}, {"defaultmusicvolume", "2"}}, t);
    EXPECT_EQ(t.trackFadeOutMs, 0u);
    EXPECT_FLOAT_EQ(t.defaultMusicVolume, 1.0f);
    // The 9 is capped at 8, and index 4, which gets no value, stays at 1.
    readPerformanceTuning({{"SimSpeedPitchMultipliers", "1,1.5,2,9"}, {"2dMusicVolumeScalar", "0.5"}}, t);
    EXPECT_FLOAT_EQ(t.simSpeedPitch[1], 1.5f);
    EXPECT_FLOAT_EQ(t.simSpeedPitch[3], 8.0f);
    EXPECT_FLOAT_EQ(t.simSpeedPitch[4], 1.0f);
    EXPECT_FLOAT_EQ(t.musicVolumeScalar2d, 0.5f);
}

TEST(Tuning, TrackSettingsByPropertyId) {
    EXPECT_FLOAT_EQ(readTrackSettings({{"0xFF0150F2", "0"}}).rolloffFactor, 1.0f);
    EXPECT_FLOAT_EQ(readTrackSettings({{"0xff90aac8", "512"}}).volume, 0.5f);
    // Volumes are in units of 1/1024 and the two settings multiply: 4 * 4 = 16.
    EXPECT_FLOAT_EQ(readTrackSettings({{"0xFF90AAC8", "4096"}, {"0xFF53DBF3", "4096"}}).volume, 16.0f);
    EXPECT_FALSE(readTrackSettings({{"0x1FFF7B8DF", "1"}}).loop);    // nine significant digits
    EXPECT_TRUE(readTrackSettings({{"0x00000FFF7B8DF", "1"}}).loop); // leading zeros
    EXPECT_FALSE(readTrackSettings({{"FFF7B8DF", "1"}}).loop);       // no prefix
    EXPECT_FALSE(readTrackSettings({{"0xFFF7B8DF", "true"}}).loop);  // a word
    const Track t = readTrackSettings({{"0XFFCC156F", "1"},
                                       {"0xFFE1CF85", "50.7"},
                                       {"0xFF595FFD", "1e12"},
                                       {"0xFFAAB623", "-4"},
                                       {"0xFF303B1B", "-1"},
                                       {"0xFFFBD55D", "2"}});
    EXPECT_TRUE(t.positional);
    EXPECT_EQ(t.probability, 50u);
    // Too large for 32 bits, so it ends at the highest value.
    EXPECT_EQ(t.fadeMs, 4294967295u);
    EXPECT_FLOAT_EQ(t.minDistance, 0.0f);
    EXPECT_EQ(t.instanceMode, 0u);
    EXPECT_TRUE(t.song);
}

} // namespace
} // namespace ts2::audio
