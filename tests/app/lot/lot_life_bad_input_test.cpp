// Bad input on the live lot: facings and speeds that are not numbers, models, rigs and clips the
// install lacks, a damaged character file. Each gets its empty answer; frames go on without an
// escaping exception, nothing is placed or posed at a place that is not a number, and a warning is
// written once for its site, not every frame.

#include "lot_life_fixture.hpp"

#include "scene/pose_actors.hpp"
#include "scene/rig.hpp"
#include "sim/save/saved_neighborhood.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

namespace app {
namespace {

using test::logOf;
using test::Lot;
using ts2::scene::Scene;
using ts2::scene::Transform;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr int kFrames = 8;

bool finite(const Transform& t) {
    return std::all_of(t.m.begin(), t.m.end(), [](float v) { return std::isfinite(v); });
}

// A rig of a root and a head, and an animation of one second known to lot life by its name.
std::shared_ptr<ts2::scene::Rig> smallRig() {
    auto rig = std::make_shared<ts2::scene::Rig>();
    rig->bones.resize(2);
    rig->bones[0].name = "root_trans";
    rig->bones[1].name = "head";
    rig->bones[1].parent = 0;
    rig->bones[1].translation = {0, 0, 1.6f};
    return rig;
}

void giveClip(LotLife& life, const std::string& name) {
    auto a = std::make_shared<ts2::anim::Animation>();
    a->name = name;
    a->length = 1000;
    life.animations.animations[name] = a;
}

ts2::sim::PlayedAnimation played(const std::string& name, float speed = 1, float length = 1000) {
    ts2::sim::PlayedAnimation a;
    a.name = name;
    a.speed = speed;
    a.length = length;
    return a;
}

// A lot with its Sim drawn by an actor of the small rig and its lamp placed; unpaused.
struct BadLot {
    Lot lot;
    Scene scene;
    ts2::test::TempFolder folder;
    std::int64_t fakeNs = 0;

    BadLot() {
        test::flatFloors(scene);
        ts2::scene::Actor actor;
        actor.id = static_cast<std::uint32_t>(lot.sim);
        actor.rig = smallRig();
        actor.floorHeight = scene.floorHeight;
        scene.actors.push_back(actor);
        auto& sim = lot.object(lot.sim);
        sim.x = sim.y = 3 * 65536 + 32768;
        sim.level = 1;
        auto& lamp = lot.object(lot.lamp);
        lamp.x = lamp.y = 5 * 65536 + 32768;
        lamp.level = 1;
        test::placeInScene(scene, lot.lamp);
        scene.placedObjects.back().name = "samplelampmodel";
        lot.life->steadyNs = [this] { return fakeNs; };
        lot.life->setPaused(false);
        giveClip(*lot.life, "a-clip");
    }
    ts2::sim::SimObject& sim() { return lot.object(lot.sim); }
    ts2::sim::SimObject& lamp() { return lot.object(lot.lamp); }
};

struct Case {
    const char* what;
    std::function<void(BadLot&)> spoil;
    const char* warning; // written exactly once over the frames; null: no warning is asked
};

std::vector<std::string> warningLines(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (const auto at = line.find(" warning: "); at != std::string::npos) lines.push_back(line.substr(at + 10));
    return lines;
}

TEST(LotLifeBadInput, EveryBadInputGetsItsEmptyAnswerAndOneWarningAtMost) {
    const Case cases[] = {
        {"a kept facing that is not a number", [](BadLot& b) { b.sim().keptFacing = kNaN; }, nullptr},
        {"an infinite kept facing", [](BadLot& b) { b.sim().keptFacing = kInfinity; }, nullptr},
        {"a clip played at a speed that is not a number",
         [](BadLot& b) { b.sim().mainAnimation = played("a-clip", kNaN); }, nullptr},
        {"a clip of a length that is not a number",
         [](BadLot& b) { b.sim().mainAnimation = played("a-clip", 1, kNaN); }, nullptr},
        {"a pushed clip at an infinite speed",
         [](BadLot& b) {
             ts2::sim::PlayingAnimation overlay;
             overlay.name = "a-clip";
             overlay.speed = kInfinity;
             overlay.weight = kNaN;
             b.sim().overlays = {overlay};
         },
         nullptr},
        {"floors at a height that is not a number",
         [](BadLot& b) {
             b.scene.floorHeight = [](int, float, float) { return kNaN; };
             b.scene.actors[0].floorHeight = b.scene.floorHeight;
         },
         nullptr},
        {"a clip the install lacks", [](BadLot& b) { b.sim().mainAnimation = played("no-such-clip"); }, nullptr},
        {"a Sim actor without a rig",
         [](BadLot& b) {
             b.scene.actors[0].rig = nullptr;
             b.sim().mainAnimation = played("a-clip");
         },
         nullptr},
        {"an object animating without a model or rig", [](BadLot& b) { b.lamp().mainAnimation = played("a-clip"); },
         nullptr},
        {"an object whose model the install lacks", [](BadLot& b) { b.lamp().modelText = "nosuchmodel"; }, nullptr},
        {"a Sim whose character file is damaged",
         [](BadLot& b) {
             b.scene.actors.clear(); // drawn from its file, which can't be read
             auto hood = std::make_shared<ts2::sim::SavedNeighborhood>();
             hood->neighbors[7].guid = b.sim().guid();
             b.lot.world().savedNeighborhood = hood;
             const auto file = b.folder.path() / "damaged.package";
             std::ofstream(file, std::ios::binary) << "DBPF this is no package";
             b.lot.life->simulation().characterFiles[b.sim().guid()] = file;
         },
         "Sim 2 is not drawn"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BadLot b;
        c.spoil(b);
        ts2::scene::ScenePose pose;
        const std::string log = logOf([&] {
            for (int i = 0; i < kFrames; ++i) {
                if (i == kFrames / 2) b.lamp().x += 65536; // the simulation moves it: it is placed again
                EXPECT_NO_THROW(b.lot.life->update(16.7, b.scene));
                b.fakeNs += 2'000'000;
                EXPECT_NO_THROW(ts2::scene::poseActors(b.scene, b.lot.life->shownTimeMs() / 1000, pose));
            }
        });
        for (const auto& instance : b.scene.instances) EXPECT_TRUE(finite(instance.placement));
        for (const auto* actors : {&b.scene.actors, &b.scene.extraActors})
            for (const auto& actor : *actors) {
                EXPECT_TRUE(finite(actor.placement)) << "actor " << actor.id;
                for (const auto& clip : actor.clips) {
                    EXPECT_TRUE(std::isfinite(clip.turnAngle));
                    if (clip.placement) {
                        EXPECT_TRUE(finite(*clip.placement));
                    }
                }
            }
        for (const auto& [instance, placement] : pose.placements) EXPECT_TRUE(finite(placement)) << instance;
        for (const auto& [index, bones] : pose.simBones)
            for (const auto& bone : bones) EXPECT_TRUE(finite(bone)) << "actor " << index;
        for (const auto& [instance, bones] : pose.skins)
            for (const auto& bone : bones) EXPECT_TRUE(finite(bone)) << "instance " << instance;
        // One warning a site: no warning line twice.
        const auto warnings = warningLines(log);
        std::map<std::string, int> seen;
        for (const auto& line : warnings) ++seen[line];
        for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line;
        if (c.warning) {
            const auto told = std::count_if(warnings.begin(), warnings.end(), [&](const std::string& line) {
                return line.find(c.warning) != std::string::npos;
            });
            EXPECT_EQ(told, 1) << log;
        }
    }
}

// The empty answers themselves: no layered clip for a clip the install lacks, no actor for an
// object without a rig, no actor for a Sim whose file is damaged.
TEST(LotLifeBadInput, WhatCantBeReadIsLeftOut) {
    BadLot b;
    b.sim().mainAnimation = played("no-such-clip");
    b.lamp().mainAnimation = played("a-clip");
    b.lot.life->update(16.7, b.scene);
    for (const auto& clip : b.scene.actors[0].clips)
        EXPECT_FALSE(clip.animation && clip.animation->animation) << "nothing of a clip that isn't there";
    EXPECT_TRUE(b.scene.extraActors.empty()) << "an object without a rig animates no actor";
    EXPECT_TRUE(b.lot.life->failedActors.contains(b.lot.lamp)) << "and is not tried again every frame";

    // Facings that are not numbers stand the Sim in its facing direction.
    BadLot facing;
    facing.sim().objectData[ts2::sim::od::direction] = 2; // angle 0: no turn
    facing.sim().keptFacing = kNaN;
    facing.lot.life->update(16.7, facing.scene);
    const auto& placement = facing.scene.actors[0].placement;
    EXPECT_FLOAT_EQ(placement.m[0], 1.0f);
    EXPECT_FLOAT_EQ(placement.m[3], 3.5f);
    EXPECT_FLOAT_EQ(placement.m[7], 3.5f);
}

} // namespace
} // namespace app
