// The adult skeleton "auskel" and the clips posed on it, in a package of their own in the base
// game's Sims3D folder. The skeleton is a node tree of transform nodes, each with its bone data
// (turn, mirror and stretch axes, stretch weight, orientation), its bones pointing along their
// local +Y and its right side the mirror image of its left. The clips: "stand" (the rest pose
// from absolute channels), "wave" (the right arm raised, with eye and morph channels) and
// "reach" (the left arm's IK chain reaching for a moving goal, with a pole and a weight, out of
// reach at 750 ms).

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/anim.hpp"
#include "formats/resource_key.hpp"
#include "formats/scenegraph_node.hpp"
#include "formats/scenegraph_record.hpp"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

namespace {

namespace sg = ts2::scenegraph;
using Bytes = std::vector<std::byte>;

constexpr std::uint32_t kAnimationType = 0xFB00791E;
constexpr std::uint32_t kLimbRecord = 0x48EE7A41;
constexpr std::uint32_t kAbsolute = 0x8000;
constexpr std::uint32_t kNoIkGroup = 15u << 25;

std::uint32_t fbits(float f) { return std::bit_cast<std::uint32_t>(f); }
sg::BlockHeader header(std::string name, std::uint32_t version, std::uint32_t id = 0) {
    return {std::move(name), id, version};
}
sg::ObjectGraphPart graphPart(std::string tag) { return {header("cObjectGraphNode", 4), {}, std::move(tag)}; }

// A quaternion (x, y, z, w) of a turn of `degrees` about one axis.
std::array<float, 4> turn(int axis, float degrees) {
    const float h = degrees * 0.008726646f;
    std::array<float, 4> q{0, 0, 0, std::cos(h)};
    q[std::size_t(axis)] = std::sin(h);
    return q;
}

} // namespace

std::vector<SampleBone> sampleSkeletonBones() {
    // turn, mirror and stretch axes; the root bones turn about z, limbs stretch along their length.
    const std::array<float, 4> none{0, 0, 0, 1};
    const auto bone = [&](std::string name, std::string parent, std::array<float, 3> t, std::array<float, 4> r,
                          std::uint32_t turnAxis = 3, std::uint32_t stretchAxis = 1) {
        return SampleBone{std::move(name), std::move(parent), t, r, turnAxis, 0, stretchAxis, 1.0f, none};
    };
    std::vector<SampleBone> bones = {
        bone("root_trans", "", {0, 0, 1.0f}, none, 2, 2),
        bone("root_rot", "root_trans", {0, 0, 0}, none, 2, 3),
        // The pelvis turns the body's +Y up: the spine, neck and head stand along it.
        bone("pelvis", "root_rot", {0, 0, 0}, turn(0, 90)),
        bone("spine", "pelvis", {0, 0.1f, 0}, none),
        bone("neck", "spine", {0, 0.45f, 0}, none),
        bone("head", "neck", {0, 0.1f, 0}, none),
        bone("head_grip", "head", {0, 0.12f, 0}, none),
        bone("l_upperarm", "spine", {0.2f, 0.42f, 0}, turn(2, -170)),
        bone("l_forearm", "l_upperarm", {0, 0.3f, 0}, none),
        bone("l_hand", "l_forearm", {0, 0.25f, 0}, none),
        bone("r_upperarm", "spine", {-0.2f, 0.42f, 0}, turn(2, 170)),
        bone("r_forearm", "r_upperarm", {0, 0.3f, 0}, none),
        bone("r_hand", "r_forearm", {0, 0.25f, 0}, none),
        bone("l_thigh", "pelvis", {0.1f, 0, 0}, turn(2, -180)),
        bone("l_calf", "l_thigh", {0, 0.45f, 0}, none),
        bone("l_foot", "l_calf", {0, 0.45f, 0}, none),
        bone("r_thigh", "pelvis", {-0.1f, 0, 0}, turn(2, 180)),
        bone("r_calf", "r_thigh", {0, 0.45f, 0}, none),
        bone("r_foot", "r_calf", {0, 0.45f, 0}, none),
        // What glasses and the mouth carry, moved with a new face's eyes and mouth.
        bone("glasses_grip", "head", {0, 0.08f, 0.06f}, none),
        bone("mouth_grip", "head", {0, 0.02f, 0.07f}, none),
    };
    // The head's bone data turns what clips sample for it a little forward.
    bones[5].orientation = turn(0, 10);
    return bones;
}

std::vector<std::byte> skeletonBytes(const std::string& name, const std::vector<SampleBone>& bones) {
    // Block 0 the resource node, blocks 1..n the bones' transform nodes, n+1..2n their bone data.
    const auto n = static_cast<std::uint32_t>(bones.size());
    const auto indexOf = [&](const std::string& bone) -> std::uint32_t {
        for (std::uint32_t i = 0; i < n; ++i)
            if (bones[i].name == bone) return i + 1;
        throw std::runtime_error("sample skeleton: no bone " + bone);
    };
    sg::Record r;
    r.versioned = true;
    sg::ResourceNodeBlock root;
    root.header = header("cResourceNode", 7, sg::kResourceNodeBlockId);
    root.hasResource = 1;
    root.resource = {header("cSGResource", 2), name + "_cres"};
    root.composition = {header("cCompositionTreeNode", 11), graphPart(""), {}};
    root.u8Value = 1;
    std::vector<sg::TransformNodeBlock> nodes(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const SampleBone& b = bones[i];
        sg::TransformNodeBlock& t = nodes[i];
        t.header = header("cTransformNode", 7, sg::kTransformNodeBlockId);
        t.composition = {header("cCompositionTreeNode", 11), graphPart(b.name), {}};
        t.composition.graph.refs = {{1, 0, n + 1 + i}};
        for (std::size_t k = 0; k < 3; ++k) t.translation[k] = fbits(b.translation[k]);
        for (std::size_t k = 0; k < 4; ++k) t.rotation[k] = fbits(b.rotation[k]);
        t.u32Value = i;
        const sg::NodeRef ref{1, 0, i + 1};
        if (b.parent.empty()) root.composition.children.push_back(ref);
        else nodes[indexOf(b.parent) - 1].composition.children.push_back(ref);
    }
    r.blockTypes.push_back(sg::kResourceNodeBlockId);
    r.blocks.emplace_back(root);
    for (auto& t : nodes) {
        r.blockTypes.push_back(sg::kTransformNodeBlockId);
        r.blocks.emplace_back(std::move(t));
    }
    for (const SampleBone& b : bones) {
        sg::BoneDataBlock data;
        data.header = header("cBoneDataExtension", 5, sg::kBoneDataBlockId);
        data.extension = header("cExtension", 3);
        data.words = {b.turnAxis,
                      b.mirrorAxis,
                      b.stretchAxis,
                      fbits(b.stretchWeight),
                      fbits(b.orientation[0]),
                      fbits(b.orientation[1]),
                      fbits(b.orientation[2]),
                      fbits(b.orientation[3])};
        r.blockTypes.push_back(sg::kBoneDataBlockId);
        r.blocks.emplace_back(data);
    }
    return sg::writeRecord(r);
}

namespace {

ts2::anim::Curve curve(std::vector<std::pair<float, float>> keys) {
    ts2::anim::Curve c;
    for (const auto& [time, value] : keys) c.keys.push_back({time, value, 0, 0});
    return c;
}
ts2::anim::Curve constant(float value) { return curve({{0, value}}); }

// A channel of its kind (0 scalar, 3 rotation, 4 translation), absolute, in no IK group unless given.
ts2::anim::Channel channel(std::string name, std::uint32_t kind, std::vector<ts2::anim::Curve> curves,
                           std::uint32_t group = 15) {
    return {std::move(name), kAbsolute | (group << 25) | (kind << 22), std::move(curves)};
}
ts2::anim::Channel rotation(std::string name, float x, float y, float z) {
    return channel(std::move(name), 3, {constant(x), constant(y), constant(z)});
}

ts2::anim::Animation clip(const std::string& name, float length) {
    ts2::anim::Animation a;
    a.name = name + "_anim";
    a.innerName = "auskel";
    a.length = length;
    a.headerValues = {0, 0, 0, 0, 0, 0, 1, 0};
    return a;
}

std::uint32_t hash(const std::string& name) { return ts2::dbpf::crc32(name); }

} // namespace

std::vector<ts2::anim::Animation> sampleSkeletonClips() {
    std::vector<ts2::anim::Animation> clips;
    // The rest pose, as absolute channels of the root, the pelvis and the arms.
    ts2::anim::Animation stand = clip("stand", 1000);
    stand.channels = {channel("root_trans", 4, {constant(0), constant(0), constant(1.0f)}),
                      rotation("root_rot", 0, 0, 0),
                      rotation("pelvis", 90, 0, 0),
                      rotation("spine", 0, 0, 0),
                      rotation("l_upperarm", 0, 0, -170),
                      rotation("r_upperarm", 0, 0, 170)};
    clips.push_back(std::move(stand));

    // The right arm swings up about its own x by 120 degrees at 500 ms and the forearm by 30 more.
    ts2::anim::Animation wave = clip("wave", 1000);
    wave.channels = {channel("r_upperarm", 3, {curve({{0, 0}, {500, -120}, {1000, 0}}), constant(0), constant(170)}),
                     channel("r_forearm", 3, {curve({{0, 0}, {500, -30}, {1000, 0}}), constant(0), constant(0)})};
    wave.sideParts = {
        {9,
         "eyes",
         {channel("eyedirection", 0, {constant(0.3f), constant(-0.2f)}), channel("l_eyestretch", 0, {constant(0.5f)}),
          channel("r_eyestretch", 0, {constant(0.25f)})}},
        {7, "*", {channel("smile", 0, {curve({{0, 0}, {500, 0.8f}, {1000, 0}})})}},
    };
    clips.push_back(std::move(wave));

    // The left hand reaches for a goal in root space that moves, then leaves reach at 750 ms; the
    // elbow bends towards a pole given in the space of root_rot.
    ts2::anim::Animation reach = clip("reach", 1000);
    reach.channels = {
        channel("l_hand_goal", 4,
                {curve({{0, 0.45f}, {250, 0.4f}, {500, 0.3f}, {750, 1.5f}, {1000, 0.45f}}),
                 curve({{0, -0.2f}, {250, -0.35f}, {500, -0.4f}, {750, 0}, {1000, -0.2f}}),
                 curve({{0, 1.1f}, {250, 1.3f}, {500, 1.5f}, {750, 1.52f}, {1000, 1.1f}})},
                0),
        channel("l_arm_pole", 4, {constant(0.6f), constant(0.4f), constant(0.2f)}, 0),
        channel("l_arm_ik", 0, {constant(1.0f)}, 0),
    };
    ts2::anim::ExtraRecord limb;
    limb.values = {kLimbRecord,
                   hash("l_upperarm"),
                   hash("r_upperarm"),
                   hash("l_hand"),
                   hash("r_hand"),
                   hash("l_arm_pole"),
                   hash("root_rot"),
                   hash("root_rot"),
                   0,
                   0,
                   hash("l_arm_ik")};
    ts2::anim::ExtraItem goal;
    goal.value = 0; // a goal in root space
    goal.values = {0, 0, 0, 0, hash("l_hand_goal"), 0};
    limb.items = {goal};
    reach.extras = {limb};
    clips.push_back(std::move(reach));
    return clips;
}

namespace {

// Channels as written: the same names, flags (but for the curve count the reader keeps in the top
// bits), key times and values.
bool sameChannels(const std::vector<ts2::anim::Channel>& a, const std::vector<ts2::anim::Channel>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || (a[i].flags & 0x1FFFFFFFu) != (b[i].flags & 0x1FFFFFFFu) ||
            a[i].curves.size() != b[i].curves.size())
            return false;
        for (std::size_t c = 0; c < a[i].curves.size(); ++c) {
            const auto &x = a[i].curves[c].keys, &y = b[i].curves[c].keys;
            if (x.size() != y.size()) return false;
            for (std::size_t k = 0; k < x.size(); ++k)
                if (x[k].time != y[k].time || x[k].value != y[k].value || y[k].inTangent != 0 || y[k].outTangent != 0)
                    return false;
        }
    }
    return true;
}

bool readsBackTheSame(const ts2::anim::Animation& a, const ts2::anim::Animation& read) {
    if (read.name != a.name || read.innerName != a.innerName || read.length != a.length ||
        read.headerValues != a.headerValues || !sameChannels(a.channels, read.channels) ||
        read.sideParts.size() != a.sideParts.size() || read.extras.size() != a.extras.size())
        return false;
    for (std::size_t i = 0; i < a.sideParts.size(); ++i)
        if (read.sideParts[i].kind != a.sideParts[i].kind || read.sideParts[i].name != a.sideParts[i].name ||
            !sameChannels(a.sideParts[i].channels, read.sideParts[i].channels))
            return false;
    for (std::size_t i = 0; i < a.extras.size(); ++i) {
        if (read.extras[i].values != a.extras[i].values || read.extras[i].items.size() != a.extras[i].items.size())
            return false;
        for (std::size_t k = 0; k < a.extras[i].items.size(); ++k)
            if (read.extras[i].items[k].value != a.extras[i].items[k].value ||
                read.extras[i].items[k].values != a.extras[i].items[k].values)
                return false;
    }
    return true;
}

} // namespace

void writeSimSkeleton(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    auto skeleton = skeletonBytes("auskel", sampleSkeletonBones());
    // Read back at once: every bone with its bone data.
    const sg::ResourceNode node = sg::readResourceNode(skeleton);
    std::size_t withData = 0;
    for (const auto& n : node.nodes) withData += n.boneData ? 1 : 0;
    if (node.nodes.size() != 1 + 2 * sampleSkeletonBones().size() || withData != sampleSkeletonBones().size())
        throw std::runtime_error("sample skeleton: auskel does not read back as written");
    image.put(modelKey(kResourceNodeType, "auskel_cres"), std::move(skeleton));
    for (const auto& a : sampleSkeletonClips()) {
        auto bytes = animationBytes(a);
        if (!readsBackTheSame(a, ts2::anim::readAnimation(bytes)))
            throw std::runtime_error("sample clips: " + a.name + " does not read back as written");
        image.put(modelKey(kAnimationType, a.name), std::move(bytes));
    }
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SimSkeletons.package", image);
}

} // namespace sample
