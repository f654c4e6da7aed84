// Arbitrary bytes as a skeleton model (CRES) and an animation (ANIM), loaded as a rig through the
// shared assets, bound plain or mirrored and posed every way the posing code poses: one clip at
// many times (not-a-number and huge ones too), layers with a held pose and a head look, and a
// one-Sim scene with an object actor. Input: a flags byte (bit 0 mirrored), the skeleton's size
// as four bytes, the skeleton, then the animation. Nothing may crash or throw.
#include "formats/anim.hpp"
#include "formats/package_writer.hpp"
#include "formats/resource_key.hpp"
#include "scene/assets.hpp"
#include "scene/clip_sampling.hpp"
#include "scene/eyes_and_head.hpp"
#include "scene/pose_actors.hpp"
#include "scene/rig.hpp"
#include "scene/scene.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::filesystem::path install() {
    static const std::filesystem::path root = [] {
        const auto r = std::filesystem::temp_directory_path() / ("orvane-fuzz-rig-" + std::to_string(::getpid()));
        std::filesystem::create_directories(r / "The Sims 2" / "TSData" / "Res" / "Objects");
        std::filesystem::create_directories(r / "The Sims 2" / "TSData" / "Res" / "Sims3D");
        const auto empty = ts2::dbpf::PackageImage().toBytes();
        std::ofstream objects(r / "The Sims 2" / "TSData" / "Res" / "Objects" / "objects.package", std::ios::binary);
        objects.write(reinterpret_cast<const char*>(empty.data()), static_cast<std::streamsize>(empty.size()));
        return r;
    }();
    return root;
}

void pose(const std::shared_ptr<const ts2::scene::Rig>& rig, const std::shared_ptr<const ts2::anim::Animation>& a,
          bool mirrored) {
    using namespace ts2::scene;
    const auto bound = std::make_shared<const RigAnimation>(bindAnimation(*rig, a, mirrored));
    std::vector<Transform> bones;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float t : {0.0f, 33.0f, 50.0f, 499.5f, -7.0f, nan, 1e30f, std::numeric_limits<float>::infinity()})
        poseRig(*rig, bound.get(), t, bones, nullptr);

    // Layers: the clip at two layers, a held pose and a head look at a point before the Sim.
    std::vector<HeldJoint> held(rig->bones.size());
    std::vector<HeldJoint> state;
    LayeredClip first;
    first.animation = bound.get();
    first.timeMs = 120;
    first.weight = 0.7f;
    first.layer = 2;
    first.placement = Transform::fromPositionYaw(0.5f, 0, 0, 1);
    LayeredClip second = first;
    second.timeMs = nan;
    second.weight = 1;
    second.layer = 0;
    second.skipRootTranslation = true;
    second.objectResolver = [](std::uint32_t) { return std::optional<Transform>(Transform{}); };
    second.objectFrame = Transform{};
    LayeredClip hold;
    hold.heldJoints = &held;
    hold.weight = 0.3f;
    const LayeredClip layers[] = {first, second, hold};
    const HeadLookFunction look = [](const HeadPlace& place) -> std::optional<HeadLook> {
        return HeadLook{0.6f, {place.headPosition[0], place.headPosition[1] - 2, place.headPosition[2]}, {0, 0, 10}};
    };
    for (int frame = 0; frame < 2; ++frame) rig->pose(layers, bones, &state, &look);
    std::array<float, 4> eyes{};
    clipEyeParams(layers, eyes);

    // A scene: the Sim playing the clip mirrored and held, an object actor carrying its part.
    Scene scene;
    Mesh mesh;
    for (std::size_t i = 0; i < rig->bones.size() && i < 8; ++i)
        mesh.joints.push_back({rig->bones[i].name, {}, {}, {}});
    mesh.parts.resize(1);
    mesh.parts[0].uvs2 = {0, 0};
    mesh.namePairs = {{"*", "smile"}, {"face", "blink"}};
    scene.meshes.push_back(mesh);
    scene.instances.resize(3);
    scene.instances[0].mesh = 0;
    scene.instances[1].mesh = 0;
    Actor sim;
    sim.id = 1;
    sim.rig = rig;
    sim.baseClip = bound;
    sim.parts = {{0, jointBones(scene.meshes[0], *rig)}};
    sim.attachments = {{2, 1, {}}};
    sim.slotBones = {1};
    sim.headLook = look;
    ActorClip play;
    play.animation = bound;
    play.loops = true;
    play.rate = -1.5f;
    play.fadesIn = true;
    play.fadeIn = 0.25f;
    play.objectId = 2;
    ActorClip freeze;
    freeze.holdsJoints = true;
    freeze.start = 0.5;
    sim.clips = {play, freeze};
    scene.actors.push_back(sim);
    Actor rider = sim;
    rider.id = 3;
    rider.carrierId = 1;
    rider.clips.clear();
    scene.actors.push_back(rider);
    Actor object;
    object.id = 2;
    object.rig = rig;
    object.parts = {{1, jointBones(scene.meshes[0], *rig)}};
    object.attachments = {{0, 0, {}}};
    object.clips = {play};
    scene.extraActors.push_back(object);
    ScenePose scenePose;
    for (const double seconds : {0.0, 0.75, 0.75, static_cast<double>(nan), 1e12})
        poseActors(scene, seconds, scenePose);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const bool mirrored = (data[0] & 1) != 0;
    std::uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length |= std::uint32_t(data[1 + i]) << (8 * i);
    const std::size_t rest = size - 5;
    if (length > rest) length = static_cast<std::uint32_t>(rest);
    const auto* bytes = reinterpret_cast<const std::byte*>(data + 5);
    const std::span<const std::byte> skeleton(bytes, length), animation(bytes + length, rest - length);
    std::shared_ptr<const ts2::scene::Rig> rig;
    try {
        const auto root = install();
        ts2::dbpf::PackageImage models;
        const auto [instance, high] = ts2::dbpf::instancePairOfName("fuzzskel_cres");
        models.put({ts2::scene::kResourceNodeType, 0x1C0532FA, instance, high},
                   std::vector<std::byte>(skeleton.begin(), skeleton.end()));
        const auto package = models.toBytes();
        {
            std::ofstream out(root / "The Sims 2" / "TSData" / "Res" / "Sims3D" / "Models.package",
                              std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
        }
        ts2::scene::Assets assets(root);
        rig = std::make_shared<const ts2::scene::Rig>(ts2::scene::loadRig(assets, "fuzzskel"));
    } catch (const std::exception&) {
        // The package writer refusing what it can't write is no finding.
        return 0;
    }
    std::shared_ptr<const ts2::anim::Animation> a;
    try {
        a = std::make_shared<const ts2::anim::Animation>(ts2::anim::readAnimation(animation));
    } catch (const std::exception&) {
        a.reset();
    }
    // Posing never throws: whatever it throws is a finding.
    pose(rig, a, mirrored);
    if (a) pose(rig, a, !mirrored);
    return 0;
}
