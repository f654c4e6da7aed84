/*
 * Bends bone chains so that their ends reach goals sampled from animation clips. solveIkChains
 * gathers the distinct chains, collects each one's end, pole and rotation goals, shares the weight
 * between layers, blends the goals in world space and hands them to solveTwoBone and orientEnd,
 * which write local rotations. refreshWorlds must follow such a write, since the next step and the
 * next chain read the world transforms. Chains with relative goals only add offsets to the blended
 * goals.
 */
#include "scene/ik_chains.hpp"

#include "scene/pose_maths.hpp"

#include <algorithm>
#include <cmath>

namespace ts2::scene {

using namespace pose_detail;

namespace {

constexpr float kPi = 3.1415927f;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 scaled(const Vec3& a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot3(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length3(const Vec3& a) { return std::sqrt(dot3(a, a)); }
Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
bool hasLength(const Vec3& v) { return dot3(v, v) > 1e-18f; }
// Pᵀ v
Vec3 transposedTimes(const Matrix3& p, const Vec3& v) {
    return {p[0] * v[0] + p[3] * v[1] + p[6] * v[2], p[1] * v[0] + p[4] * v[1] + p[7] * v[2],
            p[2] * v[0] + p[5] * v[1] + p[8] * v[2]};
}
Matrix3 transposedTimes(const Matrix3& p, const Matrix3& m) {
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += p[std::size_t(k * 3 + r)] * m[std::size_t(k * 3 + c)];
            out[std::size_t(r * 3 + c)] = s;
        }
    return out;
}
constexpr Matrix3 kIdentity3{1, 0, 0, 0, 1, 0, 0, 0, 1};
Matrix3 rotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}
Matrix3 rotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}
Matrix3 axisAngle(const Vec3& k, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return {c + k[0] * k[0] * t,        k[0] * k[1] * t - k[2] * s, k[0] * k[2] * t + k[1] * s,
            k[1] * k[0] * t + k[2] * s, c + k[1] * k[1] * t,        k[1] * k[2] * t - k[0] * s,
            k[2] * k[0] * t - k[1] * s, k[2] * k[1] * t + k[0] * s, c + k[2] * k[2] * t};
}
// Keeps acos in its domain when rounding or an out-of-reach goal pushes a cosine past 1; the
// comparisons send NaN to -1.
float clampUnit(float v) { return v > -1 ? (v < 1 ? v : 1.0f) : -1.0f; }

bool isBone(std::int32_t b, std::size_t count) { return b >= 0 && static_cast<std::size_t>(b) < count; }

// The parent of a bone when it is a usable one (stands before it).
std::int32_t parentOf(const Rig& rig, std::int32_t b) {
    const std::int32_t p = rig.bones[std::size_t(b)].parent;
    return p >= 0 && p < b ? p : -1;
}

Matrix3 parentRotation(const Rig& rig, std::int32_t b, const std::vector<Transform>& worlds) {
    const std::int32_t p = parentOf(rig, b);
    return p >= 0 && static_cast<std::size_t>(p) < worlds.size() ? rotationOf(worlds[std::size_t(p)]) : kIdentity3;
}

// The solvers index rig, locals and worlds by chain bones without testing again, so each index
// must lie inside all three.
bool usableChain(const Rig& rig, const IkChain& chain, std::size_t locals, std::size_t worlds) {
    if (chain.bones.empty()) return false;
    const std::size_t n = std::min({rig.bones.size(), locals, worlds});
    for (const std::int32_t b : chain.bones)
        if (!isBone(b, n)) return false;
    return true;
}

// The position of the bone that orientEnd turns; solveTwoBone bends the one before it. Three bones
// give 2 and other lengths 3, so chains of one or two bones then fail the solvers' e >= n tests.
std::size_t endPositionOf(const IkChain& chain) { return chain.bones.size() == 3 ? 2 : 3; }

// Puts higher layers first and, within a layer, later starts first; full ties keep the order of
// collection. weighContributions needs equal layers side by side, and the rotation blend in
// solveIkChains depends on the order.
void stableSortContributions(std::vector<IkContribution>& list) {
    // Insertion sort: stable, and no scratch memory.
    for (std::size_t i = 1; i < list.size(); ++i) {
        IkContribution item = list[i];
        std::size_t j = i;
        const auto before = [&](const IkContribution& a, const IkContribution& b) {
            return a.layer > b.layer || (a.layer == b.layer && a.start > b.start);
        };
        while (j > 0 && before(item, list[j - 1])) {
            list[j] = list[j - 1];
            --j;
        }
        list[j] = item;
    }
}

// Kept between calls so that the vectors reuse their memory. dirty belongs to refreshWorlds and
// the rest to solveIkChains, so the one can run inside the other. An object resolver must not
// start another solveIkChains on the same thread, as that would clear the lists being filled.
struct IkScratch {
    std::vector<const IkChain*> chains;
    std::vector<Transform> saved;
    std::vector<IkContribution> ends, poles, rotations;
    std::vector<std::uint8_t> dirty;
};

IkScratch& scratch() {
    thread_local IkScratch s;
    return s;
}

// A point given in a goal's space: through the space bone, then the clip's placement for root space.
Vec3 goalPoint(Vec3 p, std::int32_t space, std::int32_t rootParent, const IkClip& clip,
               const std::vector<Transform>& worlds) {
    const bool bone = isBone(space, worlds.size());
    if (bone) worlds[std::size_t(space)].apply(p, true);
    // Without a usable space bone the point counts as root space and needs the placement; the
    // parent of root_trans gets both, bone first.
    if (!bone || space == rootParent) clip.placement.apply(p, true);
    return p;
}

} // namespace

Vec3 normalized(const Vec3& v) {
    const float l = length3(v);
    if (!(l > 1e-9f) || !std::isfinite(l)) return {0, 0, 0};
    return {v[0] / l, v[1] / l, v[2] / l};
}

Matrix3 multiply3x3(const Matrix3& a, const Matrix3& b) {
    Matrix3 out{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += a[std::size_t(r * 3 + k)] * b[std::size_t(k * 3 + c)];
            out[std::size_t(r * 3 + c)] = s;
        }
    return out;
}

// The order is x, y, z, w. A positive trace allows dividing by w; otherwise the largest diagonal
// entry picks the component, which keeps s well above zero. A half turn about x has trace -1 and
// m00 = 1, so s = 4 and x = 1.
Quaternion quaternionFromMatrix(const Matrix3& m) {
    const float m00 = m[0], m01 = m[1], m02 = m[2], m10 = m[3], m11 = m[4], m12 = m[5], m20 = m[6], m21 = m[7],
                m22 = m[8];
    const float trace = m00 + m11 + m22;
    if (trace > 0) {
        const float s = 2 * std::sqrt(trace + 1);
        return {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, s / 4};
    }
    if (m00 > m11 && m00 > m22) {
        const float s = 2 * std::sqrt(1 + m00 - m11 - m22);
        return {s / 4, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    if (m11 > m22) {
        const float s = 2 * std::sqrt(1 + m11 - m00 - m22);
        return {(m01 + m10) / s, s / 4, (m12 + m21) / s, (m02 - m20) / s};
    }
    const float s = 2 * std::sqrt(1 + m22 - m00 - m11);
    return {(m02 + m20) / s, (m12 + m21) / s, s / 4, (m10 - m01) / s};
}

Quaternion quaternionOf(const Transform& t) { return quaternionFromMatrix(rotationOf(t)); }

Vec3 sampleTranslation(const anim::Animation& animation, std::int32_t channel, float timeMs, std::int32_t mirror,
                       std::int32_t turnAxis, float turnAngle) {
    const anim::Channel* c = channelAt(animation, channel);
    if (!c) return {0, 0, 0};
    const Vec3 v = mirrorTranslation(sampleVector(*c, finiteTime(timeMs)), mirror);
    return rotateAboutAxis(v, turnAxis, turnAngle);
}

Matrix3 sampleRotationMatrix(const anim::Animation& animation, std::int32_t channel, float timeMs, std::int32_t mirror,
                             std::int32_t turnAxis, float turnAngle) {
    const anim::Channel* c = channelAt(animation, channel);
    if (!c) return kIdentity3;
    const Quaternion q = turnRotation(mirrorRotation(sampleRotation(*c, timeMs), mirror), turnAxis, turnAngle);
    return matrixOf(q);
}

// Needs at least one target, and a translation channel that is not absolute on each; solveIkChains
// then adds the chain's goals as offsets, outside the layer weighing.
bool isPlainChain(const anim::Animation& animation, const IkChain& chain) {
    if (chain.targets.empty()) return false;
    for (const IkTarget& target : chain.targets) {
        const anim::Channel* c = channelAt(animation, target.translationChannel);
        if (!c || isAbsolute(*c)) return false;
    }
    return true;
}

// Bones before the end position follow translation goals and the pole, the others rotation goals,
// so first counts only targets with the matching channel and second is 0 from the end position on.
// first is not capped: a chain weight of 0.8 and two targets at 1 give 1.6.
std::pair<float, float> chainBoneWeights(const anim::Animation& animation, const IkChain& chain, std::size_t position,
                                         float timeMs) {
    const float c = sampleChannelWeight(animation, chain.weightChannel, timeMs);
    const bool upper = position < endPositionOf(chain);
    float first = 0;
    for (const IkTarget& target : chain.targets) {
        const std::int32_t channel = upper ? target.translationChannel : target.rotationChannel;
        if (channel >= 0) first += sampleChannelWeight(animation, target.weightChannel, timeMs) * c;
    }
    const float second = upper && chain.poleChannel >= 0 ? c : 0.0f;
    return {first, second};
}

// Takes the layers in list order: each gets what earlier ones left, and one whose sum s reaches 1
// uses it up and ends the walk. Sums of 0.5 and then 2 give shares 1 and 0.5 / 2 = 0.25. The
// result adds up the part due to d, the larger of entries 1 and 2.
float layerShares(std::span<const std::array<float, 3>> layers, std::span<float> shares) {
    std::fill(shares.begin(), shares.end(), 0.0f);
    float remaining = 1, total = 0, result = 0;
    const std::size_t n = std::min(layers.size(), shares.size());
    for (std::size_t j = 0; j < n; ++j) {
        const auto& l = layers[j];
        const float d = l[2] > l[1] ? l[2] : l[1];
        const float s = d + l[0];
        if (!(s > 0)) continue;
        if (s >= 1) {
            shares[j] = remaining / s;
            total += 1;
            result += d * remaining / s;
            break;
        }
        shares[j] = remaining;
        total += s;
        result += d * remaining;
        remaining *= 1 - s;
    }
    // When the sums add up to less than 1 the shares grow to make up for it: a single layer with s
    // = 0.5 gets 1 / 0.5 = 2. result is not scaled.
    if (total > 0 && total < 1)
        for (float& share : shares) share /= total;
    return result;
}

float ikShare(float ik, float other) {
    if (!(ik > pose_detail::kDroppedWeight)) return 0.0f;
    if (other > 0) return ik / (ik + other);
    return 1.0f;
}

// Serves the layers from the top, each from what those above left. rest counts as claimed though
// no entry receives it: weight 0.25 with rest 0.25 on top ends at 0.25 and leaves 0.5, which a
// lower layer of weight 1 without rest takes.
void weighContributions(std::vector<IkContribution>& list) {
    stableSortContributions(list);
    float remaining = 1, accumulated = 0;
    bool saturated = false;
    for (std::size_t begin = 0; begin < list.size();) {
        std::size_t end = begin;
        float total = 0, claimed = 0;
        while (end < list.size() && list[end].layer == list[begin].layer) {
            total += list[end].weight;
            claimed += list[end].weight + list[end].rest;
            ++end;
        }
        float factor = 0;
        if (saturated || !(claimed > 0)) {
            factor = 0;
        } else if (claimed >= 1) {
            // A layer that claims 1 or more splits all that remains among its weights and shuts
            // out the lower ones. That holds at total = 0 too: an entry of weight 0 and rest 1
            // blocks the layers below without giving a goal.
            factor = total > 0 ? remaining / total : 0.0f;
            accumulated += std::min(1.0f, total);
            saturated = true;
        } else {
            factor = remaining;
            accumulated += total;
            remaining *= 1 - claimed;
        }
        for (std::size_t i = begin; i < end; ++i) list[i].final = factor * list[i].weight;
        begin = end;
    }
    for (IkContribution& c : list) {
        // solveIkChains blends by each final relative to their sum, so the finals need not add up
        // to 1.
        if (accumulated < 1 && accumulated > 0) c.final /= accumulated;
        if (!(c.final > kDroppedWeight)) c.final = 0;
    }
}

// Recomputes the world transforms of the chain's bones and of the bones below them. One forward
// pass is enough because parentOf accepts only parents with a lower index: a parent's world is
// ready before its children need it, and bones before the first chain bone cannot hang from it.
void refreshWorlds(const Rig& rig, const IkChain& chain, const std::vector<Transform>& locals,
                   std::vector<Transform>& worlds) {
    auto& dirty = scratch().dirty;
    const std::size_t n = std::min({rig.bones.size(), locals.size(), worlds.size()});
    dirty.assign(n, 0);
    std::size_t first = n;
    for (const std::int32_t b : chain.bones)
        if (isBone(b, n)) {
            dirty[std::size_t(b)] = 1;
            first = std::min(first, std::size_t(b));
        }
    for (std::size_t i = first; i < n; ++i) {
        const std::int32_t p = parentOf(rig, std::int32_t(i));
        if (p >= 0 && dirty[std::size_t(p)]) dirty[i] = 1;
        if (dirty[i]) worlds[i] = p >= 0 ? worlds[std::size_t(p)].compose(locals[i]) : locals[i];
    }
}

// Aims the first bone and bends the one before position e, so that the end reaches for target with
// the bend towards pole. The tests that can fail all come before the first write, so false leaves
// locals unchanged. worlds must be current for the first bone and its parent.
bool IkChain::solveTwoBone(std::size_t e, const Vec3& target, const Vec3& pole, std::vector<Transform>& locals,
                           const std::vector<Transform>& worlds, const Rig& rig) const {
    const std::size_t n = bones.size();
    if (n <= 1 || e < 1 || e >= n || !usableChain(rig, *this, locals.size(), worlds.size())) return false;
    // Segments are taken to run along +Y, so a length is the single component m[7]; a sum that is
    // zero, negative or NaN ends the solve.
    const auto length = [&](std::size_t i) { return locals[std::size_t(bones[i])].m[7]; };
    float upper = 0, lower = 0;
    for (std::size_t i = 1; i < e; ++i) upper += length(i);
    for (std::size_t i = e; i < n; ++i) lower += length(i);
    if (!(upper > 0) || !(lower > 0)) return false;
    const std::int32_t b0 = bones[0];
    const Matrix3 p = parentRotation(rig, b0, worlds);
    const Vec3 o = translationOf(worlds[std::size_t(b0)]);
    // Target and pole are turned into the space of the first bone's parent, because the rotation
    // found here is stored as a local one.
    const Vec3 t = transposedTimes(p, sub(target, o));
    const Vec3 pl = transposedTimes(p, sub(pole, o));
    const float d = length3(t);
    // The normal of the plane the chain bends in. It vanishes when target and pole lie on one line
    // through the first bone, which leaves the bend without a direction.
    const Vec3 normal = normalized(cross(t, pl));
    if (!hasLength(normal) || !(d > 0) || !std::isfinite(d)) return false;
    const Vec3 u = normalized(cross(normal, t));
    // Law of cosines for the angle between t and the upper segment: upper 3, lower 4 and d 5 give
    // (9 + 25 - 16) / 30 = 0.6, about 53 degrees, leaned from t towards u, which is at right
    // angles to t on the pole's side. A target out of reach gives more than 1, cut to a straight
    // line; at 0 or below, dir stays at u.
    const float cosA = (upper * upper + d * d - lower * lower) / (2 * d * upper);
    Vec3 dir = u;
    if (cosA > 0) dir = normalized(add(t, scaled(u, d * std::tan(std::acos(std::min(1.0f, cosA))))));
    // Swing +Y onto the upper segment's direction, then roll +X onto -normal.
    Vec3 axis = normalized(cross({0, 1, 0}, dir));
    // With dir along +Y or -Y the cross product vanishes; Z then serves for the turn of zero or of
    // half a circle.
    if (!hasLength(axis)) axis = {0, 0, 1};
    const Matrix3 swing = axisAngle(axis, std::acos(clampUnit(dir[1])));
    const Vec3 xImage{swing[0], swing[3], swing[6]};
    const Vec3 zImage{swing[2], swing[5], swing[8]};
    float roll = std::acos(clampUnit(-dot3(normal, xImage)));
    // acos gives only 0 to π. rotationY(roll) takes +X to cos(roll) · xImage - sin(roll) · zImage,
    // so normal · zImage has the sign of the sine that lands on -normal.
    if (dot3(normal, zImage) < 0) roll = -roll;
    Matrix3 m = multiply3x3(swing, rotationY(roll));
    if (n == 5) {
        // Five bones split the turn about Y: the first gives up a and the second takes it, so the
        // two still multiply to m. A pure turn of 1 radian leaves 0.35 on the first and puts 0.65
        // on the second.
        const float a = 0.65f * std::atan2(-m[6], std::sqrt(m[0] * m[0] + m[3] * m[3]));
        m = multiply3x3(m, rotationY(-a));
        setRotation(locals[std::size_t(bones[1])], rotationY(a));
    }
    setRotation(locals[std::size_t(b0)], m);
    // cosE belongs to the inside angle between the segments, so a straight chain has bend 0.
    // Lengths 3 and 4 at d = 5 give cosE = 0 and a right angle; past d = 7 cosE is cut to -1 and
    // bend is 0.
    const float cosE = clampUnit((lower * lower + upper * upper - d * d) / (2 * lower * upper));
    const float bend = kPi - std::acos(cosE);
    setRotation(locals[std::size_t(bones[e - 1])], rotationX(bend));
    return true;
}

void IkChain::orientEnd(std::size_t e, const Matrix3& rotation, std::vector<Transform>& locals,
                        const std::vector<Transform>& worlds, const Rig& rig) const {
    const std::size_t n = bones.size();
    // Chains of three or five only: another length has no rule for its end.
    if ((n != 3 && n != 5) || e >= n || !usableChain(rig, *this, locals.size(), worlds.size())) return;
    const std::int32_t idx = bones[e];
    // Takes the world rotation into the parent's space; worlds must already hold the result of
    // solveTwoBone, or the end would be turned against the old pose.
    const Matrix3 l = transposedTimes(parentRotation(rig, idx, worlds), rotation);
    if (n == 3) {
        setRotation(locals[std::size_t(idx)], l);
        return;
    }
    if (e + 1 >= n) return;
    // Bone e turns by a about Y and the next bone turns back by a before l, so the two still
    // multiply to l.
    const float a = 0.75f * std::atan2(l[3], std::sqrt(l[0] * l[0] + l[6] * l[6]));
    setRotation(locals[std::size_t(idx)], rotationY(a));
    setRotation(locals[std::size_t(bones[e + 1])], multiply3x3(rotationY(-a), l));
}

// Adds a relative chain's goals, scaled by weight, to the offsets that solveIkChains puts on top
// of the blended goals. Several clips add up with no sharing between layers, and absolute
// translation channels are passed over.
void addPlainChainOffsets(const std::vector<Transform>& worlds, const anim::Animation& animation, const IkChain& chain,
                          float timeMs, float weight, float turnAngle, Vec3& targetOffset, Vec3& poleOffset,
                          Quaternion& rotationOffset) {
    if (!(weight > kDroppedWeight)) return;
    // A relative goal turned into world space by its space bone, without the bone's position.
    const auto offset = [&](std::int32_t channel, std::int32_t mirror, std::int32_t turnAxis, std::int32_t space,
                            Vec3& into) {
        const anim::Channel* c = channelAt(animation, channel);
        if (!c || isAbsolute(*c)) return;
        Vec3 p = sampleTranslation(animation, channel, timeMs, mirror, turnAxis, turnAngle);
        if (isBone(space, worlds.size())) worlds[std::size_t(space)].apply(p, false);
        into = add(into, scaled(p, weight));
    };
    offset(chain.poleChannel, chain.poleMirror, chain.poleTurnAxis, chain.poleSpace, poleOffset);
    for (const IkTarget& target : chain.targets) {
        offset(target.translationChannel, target.translationMirror, target.translationTurnAxis, target.space,
               targetOffset);
        if (target.rotationChannel < 0) continue;
        Matrix3 r = sampleRotationMatrix(animation, target.rotationChannel, timeMs, target.rotationMirror,
                                         target.rotationTurnAxis, turnAngle);
        if (target.offsetRotationChannel >= 0)
            r = multiply3x3(r, sampleRotationMatrix(animation, target.offsetRotationChannel, timeMs,
                                                    target.offsetRotationMirror, -1, 0));
        // Rotations are chained by multiplication, so unlike the sums above the result depends on
        // the order of clips and targets.
        rotationOffset = quaternionProduct(rotationOffset, scaleRotation(quaternionFromMatrix(r), weight));
    }
}

void solveIkChains(const Rig& rig, std::span<const IkClip> clips, std::vector<Transform>& locals,
                   std::vector<Transform>& worlds, std::vector<float>* boneAmounts) {
    IkScratch& s = scratch();
    const std::int32_t rootTrans = rig.boneIndex("root_trans");
    const std::int32_t rootParent = rootTrans >= 0 ? rig.bones[std::size_t(rootTrans)].parent : -1;

    s.chains.clear();
    for (const IkClip& clip : clips) {
        if (!clip.chains || !clip.animation) continue;
        for (const IkChain& chain : *clip.chains) {
            bool known = false;
            // Equal bone lists make chains of different clips one chain. Each list is solved once,
            // in the order first met, so a later chain sees the worlds changed by earlier ones.
            for (const IkChain* listed : s.chains) known = known || listed->bones == chain.bones;
            if (!known) s.chains.push_back(&chain);
        }
    }

    for (const IkChain* distinct : s.chains) {
        const IkChain& c = *distinct;
        if (!usableChain(rig, c, locals.size(), worlds.size())) continue;
        Vec3 endSum{0, 0, 0}, poleSum{0, 0, 0};
        float endWeight = 0, poleWeight = 0, rotationWeight = 0;
        Quaternion rotation{0, 0, 0, 1};
        Vec3 targetOffset{0, 0, 0}, poleOffset{0, 0, 0};
        Quaternion rotationOffset{0, 0, 0, 1};
        s.ends.clear();
        s.poles.clear();
        s.rotations.clear();

        for (std::size_t i = 0; i < clips.size(); ++i) {
            const IkClip& clip = clips[i];
            if (!clip.chains || !clip.animation) continue;
            const anim::Animation& a = *clip.animation;
            for (std::size_t j = 0; j < clip.chains->size(); ++j) {
                const IkChain& chain = (*clip.chains)[j];
                if (chain.bones != c.bones) continue;
                if (isPlainChain(a, chain)) {
                    addPlainChainOffsets(worlds, a, chain, clip.timeMs, clip.weight, clip.turnAngle, targetOffset,
                                         poleOffset, rotationOffset);
                    continue;
                }
                const float ik = sampleChannelWeight(a, chain.weightChannel, clip.timeMs) * clip.weight;
                // What the chain's own channel holds back still claims room in the layer: clip
                // weight 1 and channel 0.25 give ik 0.25 and rest 0.75, which at target weight 1
                // leaves nothing to lower layers.
                const float rest = chain.weightChannel >= 0 ? clip.weight - ik : 0.0f;
                if (chain.poleChannel >= 0) s.poles.push_back({clip.layer, clip.start, ik, rest, i, j, 0, 0});
                for (std::size_t k = 0; k < chain.targets.size(); ++k) {
                    const IkTarget& target = chain.targets[k];
                    // A goal on an object that cannot be resolved is left out before the weighing,
                    // so it claims nothing from the others.
                    if (target.objectId != 0 && (!clip.objectResolver || !clip.objectResolver(target.objectId)))
                        continue;
                    const float tw = sampleChannelWeight(a, target.weightChannel, clip.timeMs) * ik;
                    if (target.translationChannel >= 0)
                        s.ends.push_back({clip.layer, clip.start, tw, rest, i, j, k, 0});
                    if (target.rotationChannel >= 0)
                        s.rotations.push_back({clip.layer, clip.start, tw, rest, i, j, k, 0});
                }
            }
        }
        weighContributions(s.ends);
        weighContributions(s.poles);
        weighContributions(s.rotations);

        for (const IkContribution& p : s.poles) {
            if (!(p.final > 0)) continue;
            const IkClip& clip = clips[p.clip];
            const IkChain& chain = (*clip.chains)[p.chain];
            const Vec3 v = sampleTranslation(*clip.animation, chain.poleChannel, clip.timeMs, chain.poleMirror,
                                             chain.poleTurnAxis, clip.turnAngle);
            poleSum = add(poleSum, scaled(goalPoint(v, chain.poleSpace, rootParent, clip, worlds), p.final));
            poleWeight += p.final;
        }
        // The frame of the object a goal is given in: the clip's own, or another object's joint.
        const auto frameOf = [&](const IkClip& clip, const IkTarget& target, bool& usable) -> std::optional<Transform> {
            usable = true;
            if (target.objectId == 0) return clip.objectFrame;
            std::optional<Transform> frame = clip.objectResolver ? clip.objectResolver(target.objectId) : std::nullopt;
            usable = frame.has_value();
            return frame;
        };
        for (const IkContribution& e : s.ends) {
            if (!(e.final > 0)) continue;
            const IkClip& clip = clips[e.clip];
            const IkTarget& target = (*clip.chains)[e.chain].targets[e.target];
            bool usable = true;
            const std::optional<Transform> frame = frameOf(clip, target, usable);
            if (!usable) continue;
            Vec3 v = sampleTranslation(*clip.animation, target.translationChannel, clip.timeMs,
                                       target.translationMirror, target.translationTurnAxis, clip.turnAngle);
            // Without a frame, a goal in object space falls back to its space bone.
            if (target.objectSpace && frame) frame->apply(v, true);
            else v = goalPoint(v, target.space, rootParent, clip, worlds);
            endSum = add(endSum, scaled(v, e.final));
            endWeight += e.final;
        }
        for (const IkContribution& r : s.rotations) {
            if (!(r.final > 0)) continue;
            const IkClip& clip = clips[r.clip];
            const IkTarget& target = (*clip.chains)[r.chain].targets[r.target];
            bool usable = true;
            const std::optional<Transform> frame = frameOf(clip, target, usable);
            if (!usable) continue;
            Matrix3 m = sampleRotationMatrix(*clip.animation, target.rotationChannel, clip.timeMs,
                                             target.rotationMirror, target.rotationTurnAxis, clip.turnAngle);
            if (target.offsetRotationChannel >= 0)
                m = multiply3x3(m, sampleRotationMatrix(*clip.animation, target.offsetRotationChannel, clip.timeMs,
                                                        target.offsetRotationMirror, -1, 0));
            if (target.objectSpace && frame) {
                m = multiply3x3(rotationOf(*frame), m);
            } else {
                const bool bone = isBone(target.space, worlds.size());
                if (bone) m = multiply3x3(rotationOf(worlds[std::size_t(target.space)]), m);
                if (!bone || target.space == rootParent) m = multiply3x3(rotationOf(clip.placement), m);
            }
            const bool first = !(rotationWeight > 0);
            rotationWeight += r.final;
            Quaternion q = quaternionFromMatrix(m);
            // A running average: the step is this weight over the sum so far, so finals 0.5, 0.25
            // and 0.25 start at the first rotation and then move by 1/3 and 1/4.
            rotation = first ? q : slerpQuaternion(rotation, q, r.final / rotationWeight);
        }

        // Offsets alone do not move a chain: without a weighted end or rotation goal its locals
        // stay as they are.
        if (!(endWeight > 0) && !(rotationWeight > 0)) continue;
        rotation = quaternionProduct(rotation, rotationOffset);
        s.saved.resize(c.bones.size());
        for (std::size_t i = 0; i < c.bones.size(); ++i) s.saved[i] = locals[std::size_t(c.bones[i])];
        const std::size_t e = endPositionOf(c);
        // Bending needs both an end and a pole goal; without one of them, a rotation goal can
        // still turn the end below.
        if (endWeight > 0 && poleWeight > 0) {
            const Vec3 target = add(scaled(endSum, 1 / endWeight), targetOffset);
            const Vec3 pole = add(scaled(poleSum, 1 / poleWeight), poleOffset);
            // A failed solve skips the end's rotation too; nothing was written, so locals and
            // worlds still agree.
            if (!c.solveTwoBone(e, target, pole, locals, worlds, rig)) continue;
            refreshWorlds(rig, c, locals, worlds);
        }
        if (rotationWeight > 0) {
            c.orientEnd(e, matrixOf(rotation), locals, worlds, rig);
            refreshWorlds(rig, c, locals, worlds);
        }
        if (!boneAmounts) continue;
        bool changed = false;
        for (std::size_t i = 0; i < c.bones.size(); ++i) {
            const auto b = std::size_t(c.bones[i]);
            const float amount = b < boneAmounts->size() ? (*boneAmounts)[b] : 1.0f;
            // An amount of 1 or more, or a missing entry, keeps the solved rotation; 0 or less
            // goes back to the one saved before the solve, and values between blend the two.
            if (!(amount < 1)) continue;
            Quaternion solved = quaternionOf(locals[b]);
            setRotation(locals[b], slerpQuaternion(quaternionOf(s.saved[i]), solved, std::max(0.0f, amount)));
            changed = true;
        }
        if (changed) refreshWorlds(rig, c, locals, worlds);
    }
}

} // namespace ts2::scene
