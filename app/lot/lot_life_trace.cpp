// The pose trace: the lot run for some seconds in 100 ms frames, and once a traced second where
// every Sim is in the simulation and on screen, which clips its actor plays, where its bones
// are, and where every moved or held object is with its joints.

#include "app/lot/lot_life.hpp"

#include "scene/pose_actors.hpp"
#include "scene/rig.hpp"
#include "scene/scene.hpp"
#include "sim/lot_simulation.hpp"
#include "sim/route/route_facing.hpp"

#include <fmt/format.h>

#include <cmath>
#include <fstream>
#include <ostream>

namespace app {

namespace {

// A trace runs an hour of lot time at most: a longer or non-finite one would run for days.
constexpr double kLongestTraceSeconds = 3600;

} // namespace

bool LotLife::tracePoses(ts2::scene::Scene& scene, double seconds, const std::filesystem::path& path) {
    if (!std::isfinite(seconds) || seconds > kLongestTraceSeconds) return false;
    std::ofstream out(path);
    if (!out) return false;
    // The scene's queries keep the pose and the shown list they are handed, so both live as long
    // as the trace, and the ray answer is dropped with them when it ends.
    ts2::scene::ScenePose traced;
    const std::vector<std::uint8_t> noneShown;
    traceIn(scene, traced, noneShown);
    setPaused(false);
    std::map<std::uint64_t, ts2::scene::Transform> placements;
    const auto steps = static_cast<long long>(std::round(seconds * 10));
    bool good = true;
    for (long long i = 1; i <= steps; ++i) {
        update(100, scene);
        for (const auto& [instance, placement] : movedInstances) placements[instance] = placement;
        if (i % 10 != 0) continue;
        ts2::scene::poseActors(scene, shownTimeMs() / 1000, traced);
        writeTraceStep(out, *this, scene, traced, static_cast<double>(i) / 10, placements);
        if (!out) {
            good = false; // a full disk: no point in running on
            break;
        }
    }
    pose = nullptr;
    simulation_->world.rayTrace = nullptr;
    out.flush();
    return good && out.good();
}

std::string vectorText(const ts2::scene::Transform& transform) {
    std::string text;
    for (const std::size_t i : {3u, 7u, 11u}) {
        double v = std::round(static_cast<double>(transform.m[i]) * 1000.0) / 1000.0;
        if (v == 0) v = 0; // no "-0.000"
        text += fmt::format(" {:.3f}", v);
    }
    return text;
}

void writeScriptSim(std::ostream& out, const ts2::sim::SimObject& object) {
    if (!object.isPerson()) return;
    const float facing = object.facingIndex < 0 ? object.facing : ts2::sim::angleOfDirection(object.facingIndex);
    const std::string text = object.mainAnimation ? object.mainAnimation->name : "-";
    out << fmt::format("script sim {} at {:.3f} {:.3f} level {} facing {} {}\n", object.id, object.x * (1.0 / 65536.0),
                       object.y * (1.0 / 65536.0), object.level, std::lround(facing * 57.29578f), text);
}

void writeTraceStep(std::ostream& out, const LotLife& life, const ts2::scene::Scene& scene,
                    const ts2::scene::ScenePose& pose, double seconds,
                    const std::map<std::uint64_t, ts2::scene::Transform>& placements) {
    out << fmt::format("time {:.1f}\n", seconds);
    for (const auto& [id, object] : life.simulation().world.objects)
        if (id >= 1 && !object->removed) writeScriptSim(out, *object);
    for (const auto& [index, bones] : pose.simBones) {
        if (index >= scene.actors.size()) continue;
        const auto& actor = scene.actors[index];
        const auto& p = actor.placement.m;
        long facing = std::lround(std::atan2(p[4], p[0]) * 57.29578f);
        if (facing == -180) facing = 180;
        out << fmt::format("sim {} at{} facing {}\n", actor.id, vectorText(actor.placement), facing);
        for (const auto& clip : actor.clips) {
            std::string name = "-";
            if (clip.holds) name = "(frozen)";
            else if (clip.animation && clip.animation->animation) name = clip.animation->animation->name;
            out << fmt::format("  clip {} start {:.3f} end {:.3f} layer {} weight {:.3f}{}\n", name, clip.start,
                               clip.end, clip.layer, clip.weight, clip.loops ? " repeats" : "");
        }
        if (!actor.rig) continue;
        for (std::size_t b = 0; b < bones.size() && b < actor.rig->bones.size(); ++b)
            if (!actor.rig->bones[b].name.empty())
                out << fmt::format("  bone {}{}\n", actor.rig->bones[b].name,
                                   vectorText(actor.placement.compose(bones[b])));
    }
    auto shown = placements;
    for (const auto& [instance, placement] : pose.placements) shown[instance] = placement;
    std::map<std::uint64_t, const std::vector<ts2::scene::Transform>*> joints;
    for (const auto& [instance, list] : pose.skins)
        if (instance < scene.instances.size() && scene.instances[instance].objectId != 0) joints[instance] = &list;
    for (const auto& [instance, placement] : shown) {
        const std::int32_t objectId = instance < scene.instances.size() ? scene.instances[instance].objectId : 0;
        out << fmt::format("object {} instance {} at{}\n", objectId, instance, vectorText(placement));
        if (const auto found = joints.find(instance); found != joints.end())
            for (std::size_t k = 0; k < found->second->size(); ++k)
                out << fmt::format("  joint {}{}\n", k, vectorText((*found->second)[k]));
    }
}

} // namespace app
