/*
 * Tests the voice list without SDL or packages: the 3D formulas, the rules that admit or refuse a
 * new voice, and holding, fading and range over time. Voices enter through start(), which reports
 * success and, on request, a reason for refusal. update() takes elapsed milliseconds, drops
 * finished voices and returns a mix entry for each remaining one, so the tests step time by hand.
 */
#include "audio/voices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ts2::audio {
namespace {

TEST(Voices3d, RolloffPanAndStealScore) {
    struct Case {
        float d, min, max, k, want;
    };
    // Full level up to the minimum distance, silence past the maximum, and between them min / (min
    // + k * (d - min)): for d = 6, min = 2 and k = 2 that is 2 / (2 + 8) = 0.2.
    const std::vector<Case> cases{
        {1, 2, 10, 1.8f, 1}, {5, 2, 10, 0, 1},    {11, 2, 10, 1.8f, 0}, {3, 0, 10, 1, 0},
        {0, 0, 10, 1, 1},    {4, 2, 10, 1, 0.5f}, {6, 2, 10, 2, 0.2f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(rolloff(c.d, c.min, c.max, c.k), c.want) << c.d << " " << c.k;
    EXPECT_NEAR(panPair(0)[0], 0.70710677f, 1e-6f);
    // The angle runs from 0, centred, to a quarter turn, fully right.
    EXPECT_NEAR(panPair(std::numbers::pi_v<float> / 2)[1], 1.0f, 1e-6f);
    EXPECT_NEAR(panPair(std::numbers::pi_v<float> / 2)[0], 0.0f, 1e-3f);
    // Priority times loudness, 100 * 0.5, when the third value is huge. A smaller third value
    // lowers the score, and a negative one makes it 0, the first to be stolen.
    EXPECT_FLOAT_EQ(stealScore(100, 0.5f, 1e9), 50.0f);
    EXPECT_FLOAT_EQ(stealScore(100, 1, 100), 40.0f);
    EXPECT_FLOAT_EQ(stealScore(100, 1, -5), 0.0f);
}

TEST(Voices3d, ListenerFromCameraAndPlacement) {
    // The camera looks along +y and down, so right is +x. The listener's height comes out as 2
    // instead of the camera's 10, while the position used for panning keeps the camera's y.
    const Listener l = listenerFromCamera({0, -10, 10}, {0, 0, 0}, {0, 0, 1}, 2.0f, 0.0f, 0.0f);
    EXPECT_NEAR(l.right[0], 1.0f, 1e-6f);
    EXPECT_NEAR(l.position[2], 2.0f, 1e-6f);
    EXPECT_NEAR(l.panPosition[1], -10.0f, 1e-6f);
    Voices voices;
    voices.listener = l;
    Track t;
    t.positional = true;
    t.maxDistance = 100.0f;
    SoundRequest r;
    r.hasPosition = true;
    r.position = {8, 0, 0}; // to the right of the camera's view
    const std::uint64_t key = 1;
    voices.start(r, t, {&key, 1}, 0);
    r.position = {0, 0, 0};
    r.hasPosition = false;
    voices.start(r, Track{}, {&key, 1}, 0);
    // Entries come in the order of starting: the placed sound first, then the one without a
    // position, which gets the centred pair.
    const auto entries = voices.update(16);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_GT(entries[0].gains[1], 1.5f * entries[0].gains[0]);
    EXPECT_NEAR(entries[1].gains[0], 0.70710677f, 1e-6f);
    EXPECT_NEAR(entries[1].gains[1], 0.70710677f, 1e-6f);
    EXPECT_NEAR(entries[1].gains[2], 1.0f, 1e-6f);
    EXPECT_NEAR(entries[1].gains[3], 0.0f, 1e-3f);
    EXPECT_NEAR(entries[1].gains[5], 1.0f, 1e-6f);
}

// Starts voices that share one sample key, so tests vary just the track, group and object.
struct Fixture {
    Voices voices;
    const std::uint64_t key = 7;
    std::pair<std::int32_t, bool> start(const Track& t, std::int32_t group = SoundGroup::Effects,
                                        std::int16_t object = 0, std::int32_t* reason = nullptr) {
        SoundRequest r;
        r.key = key;
        r.group = group;
        r.object = object;
        return voices.start(r, t, {&key, 1}, 0, reason);
    }
};

TEST(VoiceLimits, GroupLimitStealsOrRefuses) {
    Fixture f;
    // The table index is group * 3 + level, so this limits group 0 at level 1.
    f.voices.tuning.maxPlayingSoundsByGroup[0 * 3 + 1] = 4;
    Track low;
    low.priority = 10;
    Track high;
    high.priority = 100;
    // Five voices fit under a limit of 4 without a steal. Had the fifth already taken the weak
    // one, the next start would meet equal scores and be refused.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(f.start(i == 2 ? low : high).second);
    std::int32_t reason = -1;
    EXPECT_TRUE(f.start(high, SoundGroup::Effects, 0, &reason).second); // steals the low-priority one
    // The stolen voice is marked and keeps its place in the list until an update.
    EXPECT_TRUE(f.voices.list[2].stopped);
    EXPECT_FALSE(f.start(high, SoundGroup::Effects, 0, &reason).second); // equal scores: refused
    EXPECT_EQ(reason, kNoRoom);
    // Another group is not limited by group 0's limit.
    EXPECT_TRUE(f.start(high, SoundGroup::Ambience).second);
}

TEST(VoiceLimits, DefaultLimitsNeverSteal) {
    Fixture f;
    // The default limits are -1, which means no limit.
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(f.start(Track{}).second);
    for (const auto& v : f.voices.list) EXPECT_FALSE(v.stopped);
}

TEST(VoiceLimits, RefusalReasons) {
    Fixture f;
    std::int32_t reason = -1;
    // Paused: a one-shot effect is refused, a looping one starts held and silent, interface plays.
    f.voices.setPaused(true);
    EXPECT_FALSE(f.start(Track{}, SoundGroup::Effects, 0, &reason).second);
    EXPECT_EQ(reason, kPaused);
    Track looping;
    looping.loop = true;
    ASSERT_TRUE(f.start(looping).second);
    EXPECT_TRUE(f.voices.list.back().held);
    EXPECT_EQ(f.voices.list.back().level, 0.0f);
    ASSERT_TRUE(f.start(Track{}, SoundGroup::Interface).second);
    EXPECT_FALSE(f.voices.list.back().held);
    f.voices.setPaused(false);
    // Empties the list so that the voices above can't influence the next rules.
    f.voices.clear();
    // One voice per object and key.
    Track single;
    single.instanceMode = 2;
    EXPECT_TRUE(f.start(single, SoundGroup::Effects, 5).second);
    EXPECT_FALSE(f.start(single, SoundGroup::Effects, 5, &reason).second);
    EXPECT_EQ(reason, kOnePerObject);
    EXPECT_TRUE(f.start(single, SoundGroup::Effects, 6).second);
    // A spoken sound at a fast speed while its object sounds.
    f.voices.simSpeed = 3;
    // Object 5 still has its voice from the step before, which makes it busy. Object 9 has none
    // and may speak.
    EXPECT_FALSE(f.start(Track{}, SoundGroup::Vox, 5, &reason).second);
    EXPECT_EQ(reason, kVoxBusy);
    EXPECT_TRUE(f.start(Track{}, SoundGroup::Vox, 9).second);
    f.voices.simSpeed = 2;
    // No sample keys.
    SoundRequest r;
    EXPECT_FALSE(f.voices.start(r, Track{}, {}, 0, &reason).second);
    EXPECT_EQ(reason, kNoSamples);
}

TEST(VoiceLimits, ChanceRolls) {
    Track always;
    always.probability = 100;
    Fixture f;
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(f.start(always).second);
    Track rare;
    rare.probability = 1;
    Fixture g;
    for (int i = 0; i < 200; ++i) {
        // Works on a copy of the generator's state, so the roll is foreseen without using it up.
        std::uint32_t state = g.voices.random;
        const std::uint32_t roll = nextRandom(state) * 100u / 32767u;
        // A probability of 1 passes rolls 0 and 1. A random value of 655 gives 65500 / 32767 = 1
        // and passes, 656 gives 2 and is refused.
        EXPECT_EQ(g.start(rare).second, roll <= 1) << i;
    }
}

TEST(VoiceLimits, PerformanceLevelClampAndFades) {
    Voices v;
    v.setPerformanceLevel(7);
    EXPECT_EQ(v.performanceLevel, 2);
    v.setPerformanceLevel(-1);
    EXPECT_EQ(v.performanceLevel, 0);
    Fixture f;
    const auto [id, ok] = f.start(Track{});
    ASSERT_TRUE(ok);
    // The last argument is a fade time, and 0 makes the next update silent at once.
    f.voices.setHeld(id, true, 0);
    EXPECT_EQ(f.voices.update(10)[0].gains[0], 0.0f);
    f.voices.setHeld(id, false, 0);
    EXPECT_NEAR(f.voices.update(10)[0].gains[0], 0.70710677f, 1e-6f);
    f.voices.fadeOut(id, 100);
    // Halfway through the 100 ms fade the voice is still listed. The second 50 ms complete it.
    EXPECT_EQ(f.voices.update(50).size(), 1u);
    EXPECT_EQ(f.voices.update(50).size(), 0u); // silent: stopped and dropped
}

TEST(VoiceLimits, OutOfRangeLoopStaysOneShotStops) {
    Fixture f;
    Track loop;
    loop.loop = true;
    loop.positional = true;
    loop.maxDistance = 10;
    Track once = loop;
    once.loop = false;
    SoundRequest r;
    r.key = f.key;
    r.hasPosition = true;
    r.position = {50, 0, 0};
    ASSERT_TRUE(f.voices.start(r, loop, {&f.key, 1}, 0).second);
    // The result isn't checked, since what counts is that the one-shot is gone after the next
    // update.
    f.voices.start(r, once, {&f.key, 1}, 0);
    auto entries = f.voices.update(10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(f.voices.list[0].outOfRange);
    // The loop keeps its entry but doesn't play, so it can resume when it comes back into range.
    EXPECT_FALSE(entries[0].playing);
    r.position = {1, 1, 0};
    // The running voice has its own position, so it is moved in the list and not through the
    // request.
    f.voices.list[0].position = r.position;
    entries = f.voices.update(10);
    EXPECT_TRUE(entries[0].playing);
    EXPECT_GT(entries[0].gains[0], 0.0f);
}

} // namespace
} // namespace ts2::audio
