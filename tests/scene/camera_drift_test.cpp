/*
 * Checks how a CameraDrift turns an effects file into a slow camera movement, stepped here at 120
 * steps a second. Drift holds editable settings, and its file() writes them as three effects that
 * refer to each other by name. A test changes the settings first, then builds the file and a
 * CameraDrift from it with a seed, and reads what successive step() calls return. Time is only a
 * count of equal steps, so the expected step numbers follow from the durations set in Drift.
 */
#include "scene/camera_drift.hpp"

#include "effects_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::scene;
using namespace effectstest;

namespace {

// "nhoodcam" as the game's effects describe it: pauses, then a move whose meta-particle block
// and camera block give the drift.
struct Drift {
    std::vector<Builder::SequenceItem> items{{8, 10, "move"}};
    MetaParticleFields move;
    Builder::Camera camera;
    bool sequencePart = true, metaPart = true, cameraPart = true;

    Drift() {
        // With the default settings this life of 6 to 8 s bounds the segment, since the sequence
        // item lasts at least 8 s.
        move.lifeMin = 6;
        move.lifeMax = 8;
        move.drag = 0.5f;
        for (auto& w : move.wobbleSettings) w = {1, 2, 2, 3, 0.1f, 0.05f, 0};
        move.effectName = "camera";
        camera.flags = 0x40 | 0x800;
        // Progress is drift time over this duration, not over the segment's life.
        camera.duration = 10;
        camera.curves[5] = curve({0, 30});
    }
    // The sequence names "move" and the meta-particle block names "camera", so both links go by
    // text. An effect whose part is switched off is still added, which leaves it present but
    // empty.
    ts2::effects::EffectsFile file() const {
        Builder b;
        auto& top = b.effect("nhoodcam");
        top.parts.push_back(Builder::part(1, b.add(steady(1))));
        if (sequencePart) top.parts.push_back(Builder::part(6, b.add(Builder::Sequence{items, 0})));
        auto& m = b.effect("move");
        if (metaPart) m.parts.push_back(Builder::part(2, b.add(move)));
        auto& c = b.effect("camera");
        if (cameraPart) c.parts.push_back(Builder::part(8, b.add(camera)));
        return b.file();
    }
};

TEST(CameraDrift, StartsAfterAQuarterSecondAndMovesThePoint) {
    CameraDrift drift(Drift().file(), 7);
    ASSERT_TRUE(drift.valid);
    drift.reset();
    const Vec3 point{100, 200, 30};
    for (int i = 0; i < 30; ++i) {
        const auto s = drift.step(point, 1.0f / 120);
        EXPECT_FALSE(s.segmentStarted || s.hasYaw || s.hasPosition) << i;
    }
    // Thirty steps use up the 0.25 s wait exactly. The step that starts the segment still reports
    // the unmoved point and no turn.
    const auto first = drift.step(point, 1.0f / 120);
    EXPECT_TRUE(first.segmentStarted) << "the 31st step starts";
    ASSERT_TRUE(first.hasPosition && first.hasYaw);
    EXPECT_EQ(first.position, point);
    EXPECT_EQ(first.yaw, 0);
    EXPECT_GE(drift.segmentDuration, 6);
    EXPECT_LE(drift.segmentDuration, 8);
    CameraDrift::Step last;
    // These calls pass the origin, so the checks against the old point hold only if the segment
    // keeps the position it started from.
    for (int i = 0; i < 240; ++i) last = drift.step({0, 0, 0}, 1.0f / 120);
    EXPECT_FALSE(last.segmentStarted);
    ASSERT_TRUE(last.hasPosition);
    EXPECT_GT(std::hypot(last.position[0] - point[0], last.position[1] - point[1]), 0.01f) << "drifted from its start";
    EXPECT_EQ(last.position[2], point[2]);
    // The curve runs from 0 to 30 degrees and yaw is in radians: 240 steps are 2 s, progress is 2
    // / 10 = 0.2, and the yaw is 6 degrees or about 0.105.
    EXPECT_NEAR(last.yaw, 30.0f * drift.progress * 3.1415927f / 180, 1e-5f);
    EXPECT_NEAR(drift.progress, 2.0f / 10, 1e-3f);
}

TEST(CameraDrift, PausesComeFirstAndOneSegmentPlaysPerStart) {
    Drift d;
    d.items = {{0.5f, 0.5f, ""}, {0.25f, 0.25f, ""}, {1, 1, "move"}};
    d.move.lifeMin = d.move.lifeMax = 5;
    CameraDrift drift(d.file(), 3);
    ASSERT_TRUE(drift.valid);
    ASSERT_EQ(drift.pauses.size(), 2u);
    int started = -1, ended = -1;
    for (int i = 0; i < 1000; ++i) {
        const auto s = drift.step({0, 0, 0}, 1.0f / 120);
        // A second start within the 1000 steps would overwrite this index and fail the check
        // below.
        if (s.segmentStarted) started = i;
        if (started >= 0 && ended < 0 && !s.hasPosition) ended = i;
    }
    // 31 steps to start, then 0.75 s of pause; the move of 1 s ends the segment first.
    EXPECT_NEAR(started, 30 + 90, 1);
    EXPECT_NEAR(ended - started, 120, 2);
    drift.reset();
    bool again = false;
    // The wait and both pauses take 1 s or 120 steps, so 200 steps are enough to see the new
    // start.
    for (int i = 0; i < 200; ++i) again = again || drift.step({0, 0, 0}, 1.0f / 120).segmentStarted;
    EXPECT_TRUE(again) << "a reset plays another segment";
}

TEST(CameraDrift, ProgressStopsAtOne) {
    Drift d;
    d.camera.duration = 0.5f;
    CameraDrift drift(d.file(), 11);
    // 400 steps are 3.33 s: well past the wait and the 0.5 s camera duration, but inside the
    // segment's shortest life of 6 s, so a yaw is still reported.
    for (int i = 0; i < 400; ++i) drift.step({0, 0, 0}, 1.0f / 120);
    EXPECT_EQ(drift.progress, 1);
    const auto s = drift.step({0, 0, 0}, 1.0f / 120);
    ASSERT_TRUE(s.hasYaw);
    EXPECT_NEAR(s.yaw, 30 * 3.1415927f / 180, 1e-6f);
}

TEST(CameraDrift, UnusableSettingsMakeNoDrift) {
    const struct {
        const char* name;
        void (*change)(Drift&);
    } cases[] = {
        {"no sequence", [](Drift& d) { d.sequencePart = false; }},
        {"only pauses",
         [](Drift& d) {
             d.items = {{1, 1, ""}};
         }},
        {"no meta-particles", [](Drift& d) { d.metaPart = false; }},
        {"no camera", [](Drift& d) { d.cameraPart = false; }},
        {"drag 16", [](Drift& d) { d.move.drag = 16; }},
        {"no duration", [](Drift& d) { d.camera.duration = 0; }},
        {"endless move", [](Drift& d) { d.items[0].durationMax = INFINITY; }},
        {"bad heading",
         [](Drift& d) {
             d.camera.curves[5] = curve({0, NAN});
         }},
        {"huge wobble", [](Drift& d) { d.move.wobbleSettings[1].strengthMax = 2e6f; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh settings for each case, so that a single change is what makes the drift invalid.
        Drift d;
        c.change(d);
        EXPECT_FALSE(CameraDrift(d.file(), 1).valid);
    }
    EXPECT_FALSE(CameraDrift(ts2::effects::EffectsFile{}, 1).valid);
}

TEST(CameraDrift, TheSameSeedDriftsTheSameWay) {
    const auto file = Drift().file();
    CameraDrift a(file, 5), b(file, 5), c(file, 6);
    Vec3 pa{}, pb{}, pc{};
    // 600 steps are 5 s, of which 4.75 s are drift. That stays below the shortest life of 6 s, so
    // the last positions compared still belong to a running segment.
    for (int i = 0; i < 600; ++i) {
        pa = a.step({0, 0, 0}, 1.0f / 120).position;
        pb = b.step({0, 0, 0}, 1.0f / 120).position;
        pc = c.step({0, 0, 0}, 1.0f / 120).position;
    }
    EXPECT_EQ(pa, pb);
    EXPECT_NE(pa, pc);
}

} // namespace
