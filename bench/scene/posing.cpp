// Posing's hot paths: a frame of poseActors for ten Sims (60 bones, three layers, two IK chains,
// a head look and eight parts each, one with morphs and eyes) and twenty object actors (some held
// by the Sims, some carrying others), with the heap allocations of a steady frame counted; and
// Rig::pose of one Sim with four layers, two IK chains and its head aimed.

#include "formats/resource_key.hpp"
#include "scene/pose_actors.hpp"
#include "scene/rig.hpp"
#include "scene/scene.hpp"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

// Heap allocations, counted for the steady frames below.
static std::atomic<std::uint64_t> allocations{0};
// This replaces the global operator new for the whole program, and the default array form calls it
// too, so vectors and strings inside the posing code are counted. Over-aligned allocations go
// through another overload and are not. Relaxed order is enough because only the total is read.
void* operator new(std::size_t n) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of zero, so at least one byte is asked for and null can
    // only mean failure.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Memory from the operator new above came from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace ts2::scene;

constexpr std::uint32_t kAbsolute = 0x8000;

ts2::anim::Curve keyed(float a, float b) {
    ts2::anim::Curve c;
    // The curve goes from a to b at the middle and back to a at 1000, the length newAnimation
    // gives, so a looping clip has no jump where it starts again.
    c.keys = {{0, a, 0, 0}, {500, b, 0, 0}, {1000, a, 0, 0}};
    return c;
}

ts2::anim::Channel channel(std::string name, std::uint32_t kind, std::vector<ts2::anim::Curve> curves,
                           bool absolute = true, std::uint32_t group = 15) {
    // The flags are packed into one word: the absolute bit is bit 15, the kind starts at bit 22
    // and the group at bit 25. An absolute channel of kind 3 in group 15 gives 0x1EC08000. A kind
    // of 8 or more would spill into the group.
    return {std::move(name), (absolute ? kAbsolute : 0u) | (group << 25) | (kind << 22), std::move(curves)};
}

std::uint32_t hashOf(const std::string& s) { return ts2::dbpf::crc32(s); }

// 60 bones: the root, root bones, pelvis, a spine of five, neck, head and grip, two arms of a
// clavicle, upper arm, forearm, hand and five two-joint fingers, two legs of four and twelve face bones.
Rig benchRig() {
    Rig rig;
    // Returns the new bone's index for use as a parent, so a parent is always added before its
    // children and stands ahead of them in the list.
    const auto add = [&](std::string name, std::int32_t parent, Vec3 t, Quaternion r = {0, 0, 0, 1}) {
        Bone b;
        b.name = std::move(name);
        b.parent = parent;
        b.translation = t;
        b.rotation = r;
        rig.bones.push_back(std::move(b));
        return std::int32_t(rig.bones.size() - 1);
    };
    // The nameless root takes index 0 and has no parent; idle starts its channels at bone 1 and so
    // passes over it.
    add("", -1, {0, 0, 0});
    const auto rootTrans = add("root_trans", 0, {0, 0, 1});
    const auto rootRot = add("root_rot", rootTrans, {0, 0, 0});
    // A quarter turn about x, with w last in the quaternion, takes the local y axis to the world's
    // z. The spine's offsets along y therefore stack upwards.
    const auto pelvis = add("pelvis", rootRot, {0, 0, 0}, {0.7071068f, 0, 0, 0.7071068f});
    std::int32_t spine = pelvis;
    for (int i = 0; i < 5; ++i) spine = add("spine" + std::to_string(i), spine, {0, 0.1f, 0});
    const auto neck = add("neck", spine, {0, 0.05f, 0});
    const auto head = add("head", neck, {0, 0.1f, 0});
    add("head_grip", head, {0, 0.12f, 0});
    for (const char* side : {"l_", "r_"}) {
        const float x = side[0] == 'l' ? 0.1f : -0.1f;
        const auto clavicle = add(std::string(side) + "clavicle", spine, {x, 0, 0});
        // z 0.9961947 and w 0.0871557 are the sine and cosine of 85 degrees, a turn of 170 about
        // z. The forearm's offset along y then points nearly straight down, ten degrees off the
        // vertical.
        const auto upper = add(std::string(side) + "upperarm", clavicle, {x, 0, 0}, {0, 0, 0.9961947f, 0.0871557f});
        const auto fore = add(std::string(side) + "forearm", upper, {0, 0.3f, 0});
        const auto hand = add(std::string(side) + "hand", fore, {0, 0.25f, 0});
        for (int f = 0; f < 5; ++f) {
            const auto a = add(std::string(side) + "finger" + std::to_string(f) + "a", hand, {0.01f * f, 0.05f, 0});
            add(std::string(side) + "finger" + std::to_string(f) + "b", a, {0, 0.03f, 0});
        }
        // A half turn about z reverses the pelvis's y axis, so the positive y offsets of the calf
        // and foot lead down the leg.
        const auto thigh = add(std::string(side) + "thigh", pelvis, {x, 0, 0}, {0, 0, 1, 0});
        const auto calf = add(std::string(side) + "calf", thigh, {0, 0.45f, 0});
        const auto foot = add(std::string(side) + "foot", calf, {0, 0.45f, 0});
        add(std::string(side) + "toe", foot, {0, 0, 0.1f});
    }
    // Twelve bones stand before the two sides, each side adds 18, and these last twelve bring the
    // rig to 60.
    for (int i = 0; i < 12; ++i) add("face" + std::to_string(i), head, {0.01f * i, 0.05f, 0.08f});
    return rig;
}

std::shared_ptr<ts2::anim::Animation> newAnimation(const std::string& name) {
    auto a = std::make_shared<ts2::anim::Animation>();
    a->name = name + "_anim";
    a->length = 1000;
    a->headerValues = {0, 0, 0, 0, 0, 0, 1, 0};
    return a;
}

// Every bone turned a little: the base layer, with face morphs and eyes.
std::shared_ptr<ts2::anim::Animation> idle(const Rig& rig) {
    auto a = newAnimation("idle");
    // The amounts vary with the bone's index so that the bones do not all turn alike: bone 10
    // reaches 8 on its first curve and stays at 0 on its third.
    for (std::size_t b = 1; b < rig.bones.size(); ++b)
        a->channels.push_back(
            channel(rig.bones[b].name, 3, {keyed(0, 5 + float(b % 7)), keyed(0, 3), keyed(float(b % 5), 0)}));
    // root_trans has a second channel here, of kind 4, beside its turn from the loop. The third
    // curve rises from 1, the bone's height in the rig, to 1.02 and returns.
    a->channels.push_back(channel("root_trans", 4, {keyed(0, 0.1f), keyed(0, 0), keyed(1, 1.02f)}));
    ts2::anim::Part morphs{7, "*", {}};
    // morph0 to morph19 are the names PosingScene gives the face mesh's pairs; the two loops must
    // keep the same count and spelling.
    for (int m = 0; m < 20; ++m) morphs.channels.push_back(channel("morph" + std::to_string(m), 0, {keyed(0, 1)}));
    a->sideParts = {{9,
                     "eyes",
                     {channel("eyedirection", 0, {keyed(0, 0.3f), keyed(0, -0.2f)}),
                      channel("l_eyestretch", 0, {keyed(0, 1)}), channel("r_eyestretch", 0, {keyed(0, 1)})}},
                    morphs};
    return a;
}

// The right arm and the spine waving, absolute, with a relative turn on the neck.
std::shared_ptr<ts2::anim::Animation> gesture() {
    auto a = newAnimation("gesture");
    for (const char* bone : {"r_clavicle", "r_upperarm", "r_forearm", "r_hand", "spine3", "spine4"})
        a->channels.push_back(channel(bone, 3, {keyed(0, 60), keyed(10, 0), keyed(0, 20)}));
    // The last argument leaves the absolute bit clear, which makes this the one relative channel
    // of the clip.
    a->channels.push_back(channel("neck", 3, {keyed(0, 10), keyed(0, 0), keyed(0, 0)}, false));
    return a;
}

// Two IK chains: the left hand reaches for a goal, the right foot stands on one.
std::shared_ptr<ts2::anim::Animation> reach() {
    auto a = newAnimation("reach");
    // The goal and pole of the left hand go in group 0 and those of the right foot in group 1. The
    // left weight stays at 1 while the right one falls to 0.5 at mid-clip and comes back.
    a->channels = {channel("l_goal", 4, {keyed(0.4f, 0.3f), keyed(-0.3f, -0.4f), keyed(1.2f, 1.5f)}, true, 0),
                   channel("l_pole", 4, {keyed(0.6f, 0.6f), keyed(0.4f, 0.4f), keyed(0.2f, 0.2f)}, true, 0),
                   channel("l_ik", 0, {keyed(1, 1)}),
                   channel("r_goal", 4, {keyed(-0.1f, -0.1f), keyed(0.1f, 0.2f), keyed(0.1f, 0.15f)}, true, 1),
                   channel("r_pole", 4, {keyed(-0.1f, -0.1f), keyed(-1, -1), keyed(0.5f, 0.5f)}, true, 1),
                   channel("r_ik", 0, {keyed(1, 0.5f)}),
                   channel("spine2", 3, {keyed(0, 5), keyed(0, 0), keyed(0, 0)}, false)};
    // A chain refers to its bones and channels by the hash of their names, so each name passed in
    // must match a bone of benchRig or a channel above exactly. The goal's hash goes into the
    // record's item, the others into its own values, where their positions matter.
    const auto record = [](const char* first, const char* last, const char* goal, const char* pole,
                           const char* weight) {
        ts2::anim::ExtraRecord r;
        r.values = {0x48EE7A41,
                    hashOf(first),
                    hashOf(first),
                    hashOf(last),
                    hashOf(last),
                    hashOf(pole),
                    hashOf("root_rot"),
                    hashOf("root_rot"),
                    0,
                    0,
                    hashOf(weight)};
        ts2::anim::ExtraItem t;
        t.values = {0, 0, 0, 0, hashOf(goal), 0};
        r.items = {t};
        return r;
    };
    a->extras = {record("l_upperarm", "l_hand", "l_goal", "l_pole", "l_ik"),
                 record("r_thigh", "r_foot", "r_goal", "r_pole", "r_ik")};
    return a;
}

// A small rigid relative posed as it breathes, for the fourth layer.
std::shared_ptr<ts2::anim::Animation> breathe() {
    auto a = newAnimation("breathe");
    for (const char* bone : {"spine0", "spine1", "spine2", "l_clavicle", "r_clavicle"})
        a->channels.push_back(channel(bone, 3, {keyed(0, 3), keyed(0, 0), keyed(0, 0)}, false));
    return a;
}

struct Clips {
    // Members are initialised in the order they are declared, and bind reads the rig, so the rig
    // has to stay ahead of the clips.
    std::shared_ptr<const Rig> rig = std::make_shared<const Rig>(benchRig());
    // The leading :: is needed because the members have the same names as the functions that make
    // the animations and would hide them.
    std::shared_ptr<const RigAnimation> idle = bind(::idle(*rig)), gesture = bind(::gesture()), reach = bind(::reach()),
                                        breathe = bind(::breathe());
    std::shared_ptr<const RigAnimation> bind(std::shared_ptr<ts2::anim::Animation> a) const {
        return std::make_shared<const RigAnimation>(bindAnimation(*rig, std::move(a), false));
    }
};

HeadLookFunction lookAhead() {
    return [](const HeadPlace& place) -> std::optional<HeadLook> {
        // Both points are offsets from the head's own place, so the direction of the look stays
        // the same wherever the Sim stands. The function captures nothing, and each Sim can have
        // its own copy.
        return HeadLook{0.8f,
                        {place.headPosition[0] + 1.0f, place.headPosition[1] - 2.0f, place.headPosition[2]},
                        {place.headPosition[0], place.headPosition[1], place.headPosition[2] + 5}};
    };
}

// Ten Sims of eight parts and twenty object actors of five bones.
struct PosingScene {
    Clips clips;
    Scene scene;
    PosingScene() {
        const Rig& rig = *clips.rig;
        // Eight part meshes of the Sim: each skinned by a share of the bones; the first the face.
        for (int p = 0; p < 8; ++p) {
            Mesh mesh;
            // Part p takes every fourth bone from p on: part 0 has bones 0, 4, up to 56, fifteen
            // joints, and part 7 has 7 up to 59, fourteen. Parts 4 to 7 share their bones with
            // parts 0 to 3, so a bone serves several skins.
            for (std::size_t b = std::size_t(p); b < rig.bones.size(); b += 4)
                mesh.joints.push_back({rig.bones[b].name, {}, {}, std::optional<Transform>(Transform{})});
            mesh.parts.resize(1);
            if (p == 0) {
                mesh.parts[0].uvs2 = {0, 0};
                for (int m = 0; m < 20; ++m) mesh.namePairs.emplace_back("face", "morph" + std::to_string(m));
            }
            scene.meshes.push_back(std::move(mesh));
        }
        // The object actors' rig and mesh.
        auto objectRig = std::make_shared<Rig>();
        for (int b = 0; b < 5; ++b) {
            Bone bone;
            bone.name = "joint" + std::to_string(b);
            // Each joint hangs from the one before it, and joint 0 gets -1 and is the root.
            bone.parent = b - 1;
            bone.translation = {0, 0.1f, 0};
            objectRig->bones.push_back(bone);
        }
        const std::shared_ptr<const Rig> sharedObjectRig = objectRig;
        auto swing = newAnimation("swing");
        for (int b = 0; b < 5; ++b)
            swing->channels.push_back(
                channel("joint" + std::to_string(b), 3, {keyed(0, 30), keyed(0, 0), keyed(0, 0)}));
        const auto objectClip = std::make_shared<const RigAnimation>(bindAnimation(*objectRig, swing, false));
        Mesh objectMesh;
        for (int b = 0; b < 5; ++b) objectMesh.joints.push_back({"joint" + std::to_string(b), {}, {}, {}});
        objectMesh.parts.resize(1);
        scene.meshes.push_back(objectMesh);
        // The eight Sim parts were added first, so they keep indices 0 to 7, which the Sims' loop
        // uses directly, and the object mesh is number 8.
        const auto objectMeshIndex = std::int32_t(scene.meshes.size() - 1);

        // Gives back an index rather than a reference, since the instance list moves its elements
        // as it grows.
        const auto instance = [&](std::int32_t mesh) {
            scene.instances.push_back(Instance{.mesh = mesh});
            return std::uint64_t(scene.instances.size() - 1);
        };
        const std::int32_t leftHand = rig.boneIndex("l_hand");
        // The objects come before the Sims because the Sims' attachments name the objects'
        // instances. Object o gets instance o, and part p of Sim s gets 20 + 8s + p, so part 3 of
        // Sim 2 is instance 39. Ids from 100 keep clear of the Sims' 1 to 10.
        for (int o = 0; o < 20; ++o) {
            Actor object;
            object.id = 100 + std::uint32_t(o);
            object.rig = sharedObjectRig;
            object.placement = Transform::fromPositionYaw(float(o), 5, 0, 0);
            const auto part = instance(objectMeshIndex);
            object.parts = {{part, jointBones(scene.meshes[std::size_t(objectMeshIndex)], *objectRig)}};
            ActorClip c;
            c.animation = objectClip;
            c.loops = true;
            object.clips = {c};
            scene.extraActors.push_back(std::move(object));
        }
        // Objects 10..14 each carry the part of object 15..19 on their last joint.
        for (int o = 10; o < 15; ++o)
            scene.extraActors[std::size_t(o)].attachments = {
                {scene.extraActors[std::size_t(o + 5)].parts[0].instance, 4, {}}};
        for (int s = 0; s < 10; ++s) {
            Actor sim;
            sim.id = 1 + std::uint32_t(s);
            sim.rig = clips.rig;
            // The same idle clip is both the base clip and, below, the first of the three playing
            // clips.
            sim.baseClip = clips.idle;
            sim.placement = Transform::fromPositionYaw(float(s), 0, 0, 0.3f * float(s));
            for (int p = 0; p < 8; ++p) {
                const auto part = instance(p);
                sim.parts.push_back({part, jointBones(scene.meshes[std::size_t(p)], rig)});
            }
            ActorClip base;
            base.animation = clips.idle;
            base.loops = true;
            ActorClip wave;
            wave.animation = clips.gesture;
            wave.loops = true;
            wave.layer = 1;
            wave.weight = 0.6f;
            wave.fadesIn = true;
            wave.fadeIn = 0.5f;
            ActorClip reaching;
            reaching.animation = clips.reach;
            reaching.loops = true;
            reaching.layer = 2;
            sim.clips = {base, wave, reaching};
            // Every Sim has a head look, so its cost is in the frame ten times over.
            sim.headLook = lookAhead();
            // The first five Sims hold objects 0..4 in their left hands.
            if (s < 5) sim.attachments = {{scene.extraActors[std::size_t(s)].parts[0].instance, leftHand, {}}};
            scene.actors.push_back(std::move(sim));
        }
    }
};

void BM_PoseActorsTenSimsTwentyObjects(benchmark::State& state) {
    PosingScene f;
    ScenePose pose;
    double seconds = 0;
    // Two frames to fill the scratch and the pose's lists.
    poseActors(f.scene, seconds += 1.0 / 60, pose);
    poseActors(f.scene, seconds += 1.0 / 60, pose);
    std::uint64_t frames = 0;
    // The count already includes building the scene and the two warm-up frames, so only the
    // difference from here on belongs to the timed frames.
    const std::uint64_t before = allocations.load();
    for (auto _ : state) {
        // The time moves on by a sixtieth of a second each frame, so every iteration poses a new
        // moment, while the same pose object is passed in again and its lists can be reused.
        poseActors(f.scene, seconds += 1.0 / 60, pose);
        ++frames;
    }
    // The divisor falls back to 1 if no frame ran, which avoids dividing by zero.
    state.counters["allocs/frame"] = double(allocations.load() - before) / double(frames ? frames : 1);
    state.counters["skins"] = double(pose.skins.size());
    state.counters["placements"] = double(pose.placements.size());
}
BENCHMARK(BM_PoseActorsTenSimsTwentyObjects)->Unit(benchmark::kMicrosecond);

void BM_RigPoseFourLayersTwoChainsHeadAim(benchmark::State& state) {
    const Clips clips;
    const Rig& rig = *clips.rig;
    const HeadLookFunction look = lookAhead();
    std::vector<Transform> bones;
    std::vector<HeldJoint> poseState;
    float t = 0;
    const auto layer = [&](const RigAnimation& a, std::int32_t l, float w) {
        LayeredClip c;
        // The layer only points at the animation, so clips must outlive the layers; both are
        // locals of this benchmark, with clips declared first.
        c.animation = &a;
        c.layer = l;
        c.weight = w;
        return c;
    };
    // Idle and breathe share layer 0, breathe at half weight; the gesture and the two IK chains
    // lie on layers 1 and 2.
    LayeredClip layers[] = {layer(*clips.idle, 0, 1), layer(*clips.breathe, 0, 0.5f), layer(*clips.gesture, 1, 0.6f),
                            layer(*clips.reach, 2, 1)};
    // One untimed call sizes bones and poseState before the allocations are read, so their first
    // growth is not charged to the loop.
    rig.pose(layers, bones, &poseState, &look);
    const std::uint64_t before = allocations.load();
    std::uint64_t calls = 0;
    for (auto _ : state) {
        // The clock climbs by 16.7 a call and returns to 0 once it has passed 990. Sixty steps
        // from 0 reach about 1002, just past the clips' length of 1000, and the next call starts
        // over.
        t = t > 990 ? 0 : t + 16.7f;
        // All four layers get the same time, so they run in step through their clips.
        for (auto& l : layers) l.timeMs = t;
        rig.pose(layers, bones, &poseState, &look);
        benchmark::DoNotOptimize(bones.data());
        ++calls;
    }
    state.counters["allocs/call"] = double(allocations.load() - before) / double(calls ? calls : 1);
}
BENCHMARK(BM_RigPoseFourLayersTwoChainsHeadAim)->Unit(benchmark::kMicrosecond);

} // namespace
