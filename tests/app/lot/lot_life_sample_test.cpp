// The sample's lot 1 alive in-process: its simulation and lot scene under lot life, driven by a
// fake clock at 16.7 ms a frame for 600 frames. The ticks keep time with the frames; the wife, who
// has the chair's walk queued, is drawn with walk clips that cross-fade into the clip she stops
// in; the swing on the skinned strip becomes an object actor whose tip sways, and its clip's effect
// event starts the burst once, on time. Two runs give the same frames. ORVANE_SAMPLE_MAKER names
// the sample maker (the test is skipped without it).

#include "app/lot/lot_life.hpp"
#include "content/lot_reader.hpp"
#include "formats/package.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene.hpp"
#include "scene/pose_actors.hpp"
#include "scene/scene.hpp"
#include "sim/effect_command.hpp"
#include "sim/lot_simulation.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::int16_t kWife = 5, kSwing = 12;
constexpr double kFrameMs = 16.7;
constexpr int kFrames = 600;

struct Sample {
    ts2::test::TempFolder folder;
    std::filesystem::path install, lot;
    bool made = false;
    explicit Sample(const char* maker) {
        const auto root = folder.path() / "sample";
        const std::string command = "\"" + std::string(maker) + "\" \"" + root.string() + "\" >/dev/null";
        made = std::system(command.c_str()) == 0;
        install = root / "install";
        lot = root / "save" / "The Sims 2" / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package";
    }
};

// What one frame shows of the wife and the swing.
struct Frame {
    std::uint64_t ticks = 0;
    std::vector<std::string> wifeClips; // the animations of her actor's clips, in order
    std::vector<float> wifeWeights;
    std::array<float, 3> tip{}; // the way the swing's tip bone points, in the swing's space
    bool swingActor = false;
    std::vector<std::string> effects; // "start|stop EFFECT SLOT at CLOCK" of the swing
    friend bool operator==(const Frame&, const Frame&) = default;
};

const ts2::scene::Actor* actorOf(const std::vector<ts2::scene::Actor>& actors, std::int16_t id) {
    const auto it = std::find_if(actors.begin(), actors.end(),
                                 [id](const ts2::scene::Actor& a) { return a.id == static_cast<std::uint32_t>(id); });
    return it == actors.end() ? nullptr : &*it;
}

std::vector<Frame> play(const Sample& sample) {
    ts2::scene::Assets assets(sample.install);
    ts2::scene::Scene scene;
    {
        ts2::dbpf::Package package(sample.lot);
        const auto lot = ts2::content::readLot(package);
        ts2::scene::SceneBuilder builder(assets);
        ts2::scene::lotscene::buildLotScene(builder, lot, "N001_Lot1", false);
        scene = std::move(builder.scene);
    }
    auto loaded = app::loadSimulation(sample.install, sample.lot, 1u, std::nullopt);
    if (!loaded.simulation) return {};
    app::LotLife life(std::move(loaded), assets, nullptr);
    std::int64_t fakeNs = 0;
    life.steadyNs = [&fakeNs] { return fakeNs; };
    life.setPaused(false);
    ts2::scene::ScenePose pose;
    std::vector<Frame> frames;
    for (int i = 0; i < kFrames; ++i) {
        life.update(kFrameMs, scene);
        Frame f;
        f.ticks = life.simulation().tickCount;
        const double clock = life.simulation().world.clockMs;
        life.tellEffectEvents(scene, [&](const ts2::sim::EffectCommand& c) {
            if (c.objectId == kSwing)
                f.effects.push_back((c.kind == 0 ? "start " : "stop ") + c.effect + " " + c.slot + " at " +
                                    std::to_string(static_cast<long long>(clock)));
        });
        if (const auto* wife = actorOf(scene.actors, kWife))
            for (const auto& clip : wife->clips) {
                f.wifeClips.push_back(clip.animation && clip.animation->animation ? clip.animation->animation->name
                                                                                  : std::string());
                f.wifeWeights.push_back(clip.weight);
            }
        poseActors(scene, static_cast<double>(i + 1) * kFrameMs / 1000, pose);
        if (const auto* swing = actorOf(scene.extraActors, kSwing); swing && swing->rig) {
            f.swingActor = true;
            const auto tip = swing->rig->boneIndex("strip_tip");
            const auto bones = pose.objectBones.find(static_cast<std::uint32_t>(kSwing));
            if (tip >= 0 && bones != pose.objectBones.end() && static_cast<std::size_t>(tip) < bones->second.size()) {
                const auto& t = bones->second[static_cast<std::size_t>(tip)];
                f.tip = {t.at(0, 2), t.at(1, 2), t.at(2, 2)}; // the way the tip points
            }
        }
        frames.push_back(std::move(f));
        fakeNs += 2'000'000; // 2 ms of work a frame
    }
    return frames;
}

TEST(LotLifeSample, TheSampleLotComesAliveOnTimeAndTheSameEveryRun) {
    const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
    if (!maker) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker);
    ASSERT_TRUE(sample.made);
    const auto frames = play(sample);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));

    // 600 frames of 16.7 ms are 10,020 ms: 10,020 / 42 ticks, give or take two; never two a frame.
    const double expected = kFrames * kFrameMs / 42.0;
    EXPECT_NEAR(static_cast<double>(frames.back().ticks), expected, 2.0);
    for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_LE(frames[i].ticks - frames[i - 1].ticks, 1u) << i;

    // The wife is drawn with walk clips while she walks, and the walk cross-fades into the clip
    // she stops in: two clips at once, their weights between 0 and 1.
    bool walked = false, crossFaded = false;
    for (const auto& f : frames) {
        for (const auto& clip : f.wifeClips) walked = walked || clip.find("walk") != std::string::npos;
        if (f.wifeClips.size() >= 2 && std::set(f.wifeClips.begin(), f.wifeClips.end()).size() >= 2 &&
            std::any_of(f.wifeWeights.begin(), f.wifeWeights.end(), [](float w) { return w > 0 && w < 1; }))
            crossFaded = true;
    }
    EXPECT_TRUE(walked);
    EXPECT_TRUE(crossFaded);

    // The swing is an object actor from the first frame on, and its tip sways.
    EXPECT_TRUE(frames.front().swingActor);
    float lowest = 1, highest = -1;
    for (const auto& f : frames) {
        lowest = std::min(lowest, f.tip[0]);
        highest = std::max(highest, f.tip[0]);
    }
    EXPECT_GT(highest - lowest, 0.5f) << "the tip sways 40 degrees to each side";

    // Its clip's start event, 200 ms in, is told once, on the frame that reaches it; the stop
    // event follows at 1.2 s.
    std::vector<std::string> told;
    for (const auto& f : frames) told.insert(told.end(), f.effects.begin(), f.effects.end());
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].rfind("start sample_burst l_strip_tip at ", 0), 0u) << told[0];
    EXPECT_EQ(told[1].rfind("stop sample_burst l_strip_tip at ", 0), 0u) << told[1];

    EXPECT_EQ(play(sample), frames) << "a second run shows the same frames";
}

} // namespace
