// The sample's lot 1 alive in-process: its simulation and lot scene under lot life, driven by a
// fake clock at 16.7 ms a frame for 600 frames. The ticks keep time with the frames; the wife, who
// has the chair's walk queued, is drawn with walk clips that cross-fade into the clip she stops
// in; the swing on the skinned strip becomes an object actor whose tip sways, its code playing its
// clip again and again, and the clip's effect event starts the burst once each time, on time. Every frame's lists of
// moved, changed, relit and tinted instances hold exactly the instances that changed that way, the sorted ones sorted
// and free of repeats. Two runs give the same frames. Her walk stopped midway blends from where she was drawn into her
// walk pose for 186 ms. ORVANE_SAMPLE_MAKER names the sample maker (the test is skipped without it).

#include "app/lot/lot_life.hpp"
#include "app/lot/lot_life_save.hpp"
#include "content/lot_reader.hpp"
#include "content/save_folder.hpp"
#include "formats/package.hpp"
#include "platform/save_file_ops.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"
#include "scene/lot_scene.hpp"
#include "scene/pose_actors.hpp"
#include "scene/scene.hpp"
#include "sim/effect_command.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/save/lot_save_entered.hpp"
#include "support/sample_install.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr std::int16_t kWife = 5, kSwing = 12;
constexpr std::int32_t kOne = 65536;
constexpr double kFrameMs = 16.7;
constexpr int kFrames = 600;

using Sample = ts2::test::FreshSample;

// What one frame shows of the wife and the swing.
struct Frame {
    std::uint64_t ticks = 0;
    std::vector<std::string> wifeClips; // the animations of her actor's clips, in order
    std::vector<float> wifeWeights;
    std::array<float, 3> tip{}; // the way the swing's tip bone points, in the swing's space
    bool swingActor = false;
    std::vector<std::string> effects; // "start|stop EFFECT SLOT at CLOCK" of the swing
    bool stopHeld = false;            // a layer holds her where her stopped walk left her
    bool walkPose = false;            // and her walk pose shows
    std::vector<std::uint64_t> moved; // the instances the frame moved
    bool lampMoved = false, lampRelit = false, televisionMoved = false, wifeRelit = false;
    std::vector<std::string> listFaults; // what the frame's lists got wrong
    friend bool operator==(const Frame&, const Frame&) = default;
};

bool sortedUnique(const std::vector<std::uint64_t>& list) {
    return std::adjacent_find(list.begin(), list.end(), std::greater_equal<>()) == list.end();
}

// Holds each instance's changes of one update against the lists the renderer is handed: a new
// instance or a changed look must be re-put, a moved one moved (or re-put) to where it now is, a
// relit or tinted one listed so; and nothing is listed that did not change.
std::vector<std::string> listFaults(const std::vector<ts2::scene::Instance>& before, const app::LotLife& life,
                                    const ts2::scene::Scene& scene) {
    std::vector<std::string> faults;
    const auto fault = [&](std::uint64_t i, const char* what) {
        faults.push_back("instance " + std::to_string(i) + ": " + what);
    };
    if (!sortedUnique(life.changedInstances)) faults.emplace_back("changed instances not sorted and unique");
    if (!sortedUnique(life.relitInstances)) faults.emplace_back("relit instances not sorted and unique");
    const auto in = [](const std::vector<std::uint64_t>& list, std::uint64_t i) {
        return std::find(list.begin(), list.end(), i) != list.end();
    };
    for (std::uint64_t i = 0; i < scene.instances.size(); ++i) {
        const auto& now = scene.instances[i];
        const bool made = i >= before.size();
        const ts2::scene::Instance& was = made ? now : before[i];
        const bool look = made || was.mesh != now.mesh || was.name != now.name || was.kind != now.kind ||
                          was.objectId != now.objectId || was.shadowKind != now.shadowKind ||
                          was.shadowMesh != now.shadowMesh;
        const bool placed = made || was.placement != now.placement || was.level != now.level;
        const bool lit = made || was.partValues != now.partValues || was.lightingIndex != now.lightingIndex ||
                         was.lightingIndexes != now.lightingIndexes;
        const bool tint = made || was.tint != now.tint || was.refused != now.refused;
        const bool changed = in(life.changedInstances, i), relit = in(life.relitInstances, i),
                   tinted = in(life.tintedInstances, i);
        const ts2::scene::Transform* handed = nullptr;
        for (const auto& [instance, placement] : life.movedInstances)
            if (instance == i) handed = &placement;
        if (look && !changed) fault(i, "a new or changed look not re-put");
        if (changed && !look && !placed && !lit && !tint) fault(i, "re-put without a change");
        if (placed && !changed && !handed) fault(i, "moved but not handed over");
        if (handed && *handed != now.placement) fault(i, "handed over to another place than it is drawn at");
        if (handed && !placed) fault(i, "handed over without moving");
        if (lit && !relit && !changed) fault(i, "relit but not listed");
        if (relit && !lit) fault(i, "listed as relit without a light change");
        if (tint && !tinted && !changed) fault(i, "tinted but not listed");
        if (tinted && !tint) fault(i, "listed as tinted without a tint change");
    }
    for (const auto& [instance, placement] : life.movedInstances)
        if (instance >= scene.instances.size())
            faults.push_back("moved instance " + std::to_string(instance) + " gone");
    return faults;
}

const ts2::scene::Actor* actorOf(const std::vector<ts2::scene::Actor>& actors, std::int16_t id) {
    const auto it = std::find_if(actors.begin(), actors.end(),
                                 [id](const ts2::scene::Actor& a) { return a.id == static_cast<std::uint32_t>(id); });
    return it == actors.end() ? nullptr : &*it;
}

std::int16_t objectNamed(const ts2::sim::World& world, const std::string& name) {
    for (const auto& [id, object] : world.objects)
        if (object->type.name == name) return id;
    return 0;
}

std::optional<std::uint64_t> instanceOf(const ts2::scene::Scene& scene, std::int16_t id) {
    for (const auto& placed : scene.placedObjects)
        if (placed.id == id) return placed.instance;
    return std::nullopt;
}

// The frames of one run; with `stopWalkAt`, the wife is told to stop what she does on that frame;
// with `saveAfter`, the lot is saved into the sample's save folder after that many frames, and the
// run ends there.
std::vector<Frame> play(const Sample& sample, int stopWalkAt = -1, int saveAfter = kFrames) {
    ts2::scene::Assets assets(sample.install);
    ts2::scene::Scene scene;
    {
        ts2::dbpf::Package package(sample.lot);
        const auto lot = ts2::content::readLot(package);
        ts2::scene::SceneBuilder builder(assets);
        ts2::scene::lotscene::buildLotScene(builder, lot, "N001_Lot1", false);
        scene = std::move(builder.scene);
    }
    // The lot light's stand-in: one light set per tile and level, so that what moves across a
    // tile is relit.
    scene.objectLighting = [](const ts2::scene::Mesh&, const ts2::scene::Transform& lotSpace, int level,
                              ts2::scene::LightGroup) {
        ts2::scene::ObjectLighting set;
        set.ambient = {std::floor(lotSpace.m[3]), std::floor(lotSpace.m[7]), static_cast<float>(level)};
        return std::vector<ts2::scene::ObjectLighting>{set};
    };
    auto loaded = app::loadSimulation(sample.install, sample.lot, 1u, std::nullopt);
    if (!loaded.simulation) return {};
    app::LotLife life(std::move(loaded), assets, nullptr);
    std::int64_t fakeNs = 0;
    life.steadyNs = [&fakeNs] { return fakeNs; };
    life.setPaused(false);
    ts2::scene::ScenePose pose;
    std::vector<Frame> frames;
    auto& world = life.simulation().world;
    const std::int16_t lamp = objectNamed(world, "SampleFloorLamp"),
                       television = objectNamed(world, "SampleTelevision");
    for (int i = 0; i < saveAfter; ++i) {
        if (i == stopWalkAt)
            for (const auto& entry : life.queueEntries(kWife))
                if (entry.active) life.stopInteraction(kWife, entry.queueId);
        // The simulation moves the lamp a tile and turns the television, one frame each.
        if (i == 300) world.object(lamp)->x += kOne;
        if (i == 320) world.object(television)->objectData[ts2::sim::od::direction] += 2;
        const auto before = scene.instances;
        life.update(kFrameMs, scene);
        Frame f;
        f.listFaults = listFaults(before, life, scene);
        for (const auto& [instance, placement] : life.movedInstances) f.moved.push_back(instance);
        const auto& relit = life.relitInstances;
        const auto listed = [](const std::vector<std::uint64_t>& list, std::optional<std::uint64_t> i) {
            return i && std::find(list.begin(), list.end(), *i) != list.end();
        };
        f.lampMoved = listed(f.moved, instanceOf(scene, lamp));
        f.lampRelit = listed(relit, instanceOf(scene, lamp));
        f.televisionMoved = listed(f.moved, instanceOf(scene, television));
        if (const auto* wife = actorOf(scene.actors, kWife))
            for (const auto& part : wife->parts) f.wifeRelit = f.wifeRelit || listed(relit, part.instance);
        f.ticks = life.simulation().tickCount;
        const double clock = life.simulation().world.clockMs;
        life.tellEffectEvents(scene, [&](const ts2::sim::EffectCommand& c) {
            if (c.objectId == kSwing)
                f.effects.push_back((c.kind == 0 ? "start " : "stop ") + c.effect + " " + c.slot + " at " +
                                    std::to_string(static_cast<long long>(clock)));
        });
        if (const auto* wife = actorOf(scene.actors, kWife))
            for (const auto& clip : wife->clips) {
                const std::string name =
                    clip.animation && clip.animation->animation ? clip.animation->animation->name : std::string();
                f.stopHeld = f.stopHeld || clip.holdsJoints;
                std::string lower = name;
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return std::tolower(c); });
                f.walkPose = f.walkPose || lower.find("walkpose") != std::string::npos;
                f.wifeClips.push_back(name);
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
    if (saveAfter < kFrames) {
        ts2::sim::EnteredLotSave save;
        app::addLotLifeLooks(life, save);
        const ts2::paths::SaveFolder folder(sample.save);
        ts2::platform::SaveFileOps ops;
        const auto saved = ts2::sim::saveEnteredLot(
            life.simulation(), sample.lot, sample.lot.parent_path().parent_path(), folder, std::move(save), ops);
        EXPECT_EQ(saved.error, "");
    }
    return frames;
}

// The starts of the swing's burst told in a run.
std::size_t burstStarts(const std::vector<Frame>& frames) {
    std::size_t n = 0;
    for (const auto& f : frames)
        for (const auto& told : f.effects) n += told.starts_with("start ") ? 1 : 0;
    return n;
}

// How far the swing's tip swings over the frames from `first` on.
float tipSwing(const std::vector<Frame>& frames, std::size_t first) {
    float lowest = 1, highest = -1;
    for (std::size_t i = first; i < frames.size(); ++i) {
        lowest = std::min(lowest, frames[i].tip[0]);
        highest = std::max(highest, frames[i].tip[0]);
    }
    return highest - lowest;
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

    // Its clip's start event, 200 ms in, is told once each time the clip plays, on the frame that
    // reaches it, and the stop event follows at 1.2 s. The swing's code plays the clip again when
    // it has played out (the saved clip it was loaded with comes back without its repeat): once
    // every 36 ticks, seven times in 10 s.
    std::vector<std::string> told;
    for (const auto& f : frames) told.insert(told.end(), f.effects.begin(), f.effects.end());
    ASSERT_EQ(told.size(), 13u);
    std::vector<double> starts, stops;
    for (std::size_t i = 0; i < told.size(); ++i) {
        const std::string prefix =
            i % 2 == 0 ? "start sample_burst l_strip_tip at " : "stop sample_burst l_strip_tip at ";
        ASSERT_EQ(told[i].rfind(prefix, 0), 0u) << told[i];
        (i % 2 == 0 ? starts : stops).push_back(std::stod(told[i].substr(prefix.size())));
    }
    constexpr double kTick = 41.96; // ms, the World's tick
    EXPECT_NEAR(starts[0], 200, kTick);
    for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_NEAR(starts[i] - starts[i - 1], 36 * kTick, kTick) << i;
    for (std::size_t i = 0; i < stops.size(); ++i) EXPECT_NEAR(stops[i] - starts[i], 1000, kTick) << i;
    // The tip still sways in the last of the 10 s, long after the clip the lot was saved with.
    EXPECT_GT(tipSwing(frames, frames.size() - 100), 0.5f) << "the swing's code plays its clip again and again";

    // The lists handed to the renderer hold exactly what changed, every frame; the lamp the
    // simulation moves is moved and relit (it stands on another tile), the turned television moved.
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (const auto& fault : frames[i].listFaults) ADD_FAILURE() << "frame " << i << ": " << fault;
    EXPECT_TRUE(frames[300].lampMoved);
    EXPECT_TRUE(frames[300].lampRelit);
    EXPECT_FALSE(frames[301].lampMoved) << "a frame that moves nothing lists nothing";
    EXPECT_TRUE(frames[320].televisionMoved);
    EXPECT_EQ(frames[320].moved.size(), 1u) << "only the television turned";
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](const Frame& f) { return f.wifeRelit; }))
        << "the walking wife's parts are relit as she crosses tiles";

    EXPECT_EQ(play(sample), frames) << "a second run shows the same frames";
}

TEST(LotLifeSample, AWalkStoppedMidwayBlendsIntoTheWalkPoseForAMoment) {
    const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
    if (!maker) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    const Sample sample(maker);
    ASSERT_TRUE(sample.made);
    constexpr int kStopAt = 60; // a second into her walk to the chair
    const auto frames = play(sample, kStopAt);
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));
    std::vector<int> held;
    for (int i = 0; i < kFrames; ++i)
        if (frames[static_cast<std::size_t>(i)].stopHeld) held.push_back(i);
    ASSERT_FALSE(held.empty()) << "the stopped walk blends from where she was drawn";
    EXPECT_GE(held.front(), kStopAt);
    // 186 ms of lot time are 11 or 12 frames of 16.7 ms, in one run of frames.
    EXPECT_EQ(held.back() - held.front() + 1, static_cast<int>(held.size()));
    EXPECT_GE(held.size(), 10u);
    EXPECT_LE(held.size(), 13u);
    for (const int i : held) EXPECT_TRUE(frames[static_cast<std::size_t>(i)].walkPose) << i;
    for (const auto& f : frames)
        for (const auto& fault : f.listFaults) ADD_FAILURE() << fault;
}

// Saved while it swings, at any point of its clip or its sleep, the lot comes back with the swing
// swinging on: its clip, saved playing, comes back playing without its repeat, and its code, saved
// asleep, wakes and plays it again.
TEST(LotLifeSample, TheSwingKeepsSwingingAfterASaveAndAReload) {
    const char* maker = std::getenv("ORVANE_SAMPLE_MAKER");
    if (!maker) GTEST_SKIP() << "ORVANE_SAMPLE_MAKER names no sample maker";
    for (const int saveAfter : {100, 200, 265}) { // mid-clip, at its end, asleep past it
        const Sample sample(maker);
        ASSERT_TRUE(sample.made);
        const auto before = play(sample, -1, saveAfter);
        ASSERT_EQ(before.size(), static_cast<std::size_t>(saveAfter));
        const auto after = play(sample);
        ASSERT_EQ(after.size(), static_cast<std::size_t>(kFrames)) << saveAfter;
        EXPECT_TRUE(after.front().swingActor) << saveAfter;
        EXPECT_GE(burstStarts(after), 6u) << saveAfter << ": the clip plays again and again";
        EXPECT_GT(tipSwing(after, after.size() - 100), 0.5f) << saveAfter << ": the tip still sways";
    }
}

} // namespace
