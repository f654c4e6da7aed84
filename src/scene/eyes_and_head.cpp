/*
 * Turns the clips' eye and morph channels into single numbers at each clip's own time.
 * clipEyeParams and clipMorphWeights take the same path: they pass over clips that don't play,
 * read curves through sampleChannelCurve, drop values that aren't finite, gather one list of
 * samples per target and reduce each list with blendScalars. A target whose list is empty or
 * blends to nothing keeps the value the caller passed in. The lists and the sort buffer are
 * thread-local and reused, so their contents last only until the next use on the same thread.
 */
#include "scene/eyes_and_head.hpp"

#include "scene/pose_maths.hpp"
#include "scene/scene.hpp"

#include <cctype>
#include <cmath>

namespace ts2::scene {

using namespace pose_detail;

namespace {

constexpr std::uint16_t kMorphGroup = 7;
constexpr std::uint16_t kEyeGroup = 9;
// Morph indexes are kept in a byte: 255 and beyond are never mapped.
constexpr std::size_t kMappedMorphs = 255;
// Group and channel indexes are narrowed to 16 bits in a MorphChannel; with this count the last
// index is 65535, which still fits.
constexpr std::size_t kMappedChannels = 65536;

// The test for curves is what lets the callers sample curve 0 without looking first.
bool usable(const anim::Channel& c) { return isAbsolute(c) && !c.curves.empty(); }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Both pointers are tested because the callers go through both; a NaN weight fails the comparison
// and counts as not playing.
bool clipPlays(const LayeredClip& clip) { return clip.animation && clip.animation->animation && clip.weight > 0; }

// Samples kept in a few lists that keep their room from call to call.
std::vector<std::vector<ScalarSample>>& sampleLists(std::size_t count) {
    // The outer list only grows, and only the first `count` lists are emptied, so those beyond may
    // still hold an earlier call's samples.
    thread_local std::vector<std::vector<ScalarSample>> lists;
    if (lists.size() < count) lists.resize(count);
    for (std::size_t i = 0; i < count; ++i) lists[i].clear();
    return lists;
}

std::vector<ScalarSample>& sortScratch() {
    thread_local std::vector<ScalarSample> sorted;
    return sorted;
}

} // namespace

float sampleChannelCurve(const anim::Channel& channel, std::size_t curve, float timeMs) {
    // A constant channel is read at 0 whatever the clip's time.
    const float t = (channel.flags & kConstantFlag) ? 0.0f : finiteTime(timeMs);
    return curveAt(channel, curve, t);
}

std::optional<float> blendScalars(std::span<const ScalarSample> samples) {
    // A stable order by layer, highest first, without giving up the caller's list.
    auto& sorted = sortScratch();
    sorted.assign(samples.begin(), samples.end());
    // Insertion sort: the strict comparison leaves samples of one layer in the order given, so
    // layers 1, 3, 3 become 3, 3, 1 with the two 3s unswapped.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        const ScalarSample item = sorted[i];
        std::size_t j = i;
        while (j > 0 && item.layer > sorted[j - 1].layer) {
            sorted[j] = sorted[j - 1];
            --j;
        }
        sorted[j] = item;
    }
    // `remaining` is the share the higher layers leave. Layer 2 with weight 0.25 and value 8 over
    // layer 1 with weight 1 and value 4 gives 0.25 * 8 + 0.75 * 4 = 5.
    float remaining = 1, sum = 0, total = 0;
    for (std::size_t begin = 0; begin < sorted.size() && remaining > 0;) {
        std::size_t end = begin;
        float groupWeight = 0;
        while (end < sorted.size() && sorted[end].layer == sorted[begin].layer) groupWeight += sorted[end++].weight;
        for (std::size_t i = begin; i < end; ++i) {
            // Weights adding up to 1 or more are scaled to fill the share exactly (1 and 3 become
            // a quarter and three quarters of it); smaller sums are used as they are.
            const float c = sorted[i].weight * (groupWeight >= 1 ? remaining / groupWeight : remaining);
            if (c > kDroppedWeight) {
                sum += c * sorted[i].value;
                total += c;
            }
        }
        remaining *= 1 - std::min(1.0f, groupWeight);
        begin = end;
    }
    // Dividing by the weight used means a lone sample of weight 0.5 still gives its full value,
    // not half.
    if (total > 0) return sum / total;
    return std::nullopt;
}

void clipEyeParams(std::span<const LayeredClip> clips, std::array<float, 4>& params) {
    auto& lists = sampleLists(4);
    const auto add = [&](std::size_t list, const LayeredClip& clip, float v) {
        if (std::isfinite(v)) lists[list].push_back({clip.layer, clip.weight, v});
    };
    for (const LayeredClip& clip : clips) {
        if (!clipPlays(clip)) continue;
        for (const anim::Part& group : clip.animation->animation->sideParts) {
            if (group.kind != kEyeGroup) continue;
            for (const anim::Channel& channel : group.channels) {
                // The three names below all have 12 characters, so the length rules out most
                // others cheaply.
                if (!usable(channel) || channel.name.size() != 12) continue;
                if (sameIgnoringCase(channel.name, "eyedirection")) {
                    add(0, clip, sampleChannelCurve(channel, 0, clip.timeMs));
                    if (channel.curves.size() > 1) add(1, clip, sampleChannelCurve(channel, 1, clip.timeMs));
                } else if (sameIgnoringCase(channel.name, "l_eyestretch")) {
                    add(2, clip, sampleChannelCurve(channel, 0, clip.timeMs));
                } else if (sameIgnoringCase(channel.name, "r_eyestretch")) {
                    add(3, clip, sampleChannelCurve(channel, 0, clip.timeMs));
                }
            }
        }
    }
    for (std::size_t i = 0; i < 4; ++i)
        if (!lists[i].empty())
            if (const auto v = blendScalars(lists[i])) params[i] = *v;
}

std::vector<MorphChannel> morphChannels(const Mesh& mesh, const anim::Animation& animation) {
    std::vector<MorphChannel> out;
    const auto& groups = animation.sideParts;
    for (std::size_t i = 0; i < groups.size() && i < kMappedChannels; ++i) {
        const anim::Part& group = groups[i];
        if (group.kind != kMorphGroup) continue;
        const bool anyGroup = group.name == "*";
        for (std::size_t j = 0; j < group.channels.size() && j < kMappedChannels; ++j) {
            const anim::Channel& channel = group.channels[j];
            if (!usable(channel)) continue;
            // The first morph that matches wins, so one channel drives at most one morph; several
            // channels may still map to the same one.
            for (std::size_t k = 0; k < mesh.namePairs.size() && k < kMappedMorphs; ++k) {
                const auto& [morphGroup, morphName] = mesh.namePairs[k];
                if (!anyGroup && !sameIgnoringCase(morphGroup, group.name)) continue;
                if (!sameIgnoringCase(morphName, channel.name)) continue;
                out.push_back(
                    {static_cast<std::uint16_t>(i), static_cast<std::uint16_t>(j), static_cast<std::uint8_t>(k)});
                break;
            }
        }
    }
    return out;
}

void clipMorphWeights(const Mesh& mesh, std::span<const LayeredClip> clips, std::vector<float>& weights,
                      MorphCache* cache, std::int32_t meshKey) {
    const std::size_t count = mesh.namePairs.size();
    weights.resize(count, 0.0f);
    auto& lists = sampleLists(count);
    // Declared outside the loop's else branch because `map` points at it after that branch has
    // ended.
    std::vector<MorphChannel> uncached;
    for (const LayeredClip& clip : clips) {
        if (!clipPlays(clip)) continue;
        const auto& shared = clip.animation->animation;
        const anim::Animation& a = *shared;
        if (a.sideParts.empty()) continue;
        const std::vector<MorphChannel>* map = nullptr;
        if (cache && meshKey >= 0) {
            // The stored indexes point into the mesh's name pairs, so an entry is made again when
            // those differ from the ones it was built from.
            auto [it, made] = cache->try_emplace({meshKey, &a});
            MorphCacheEntry& entry = it->second;
            if (made || entry.morphs != mesh.namePairs) {
                entry.animation = shared;
                entry.morphs = mesh.namePairs;
                entry.channels = morphChannels(mesh, a);
            }
            map = &entry.channels;
        } else {
            uncached = morphChannels(mesh, a);
            map = &uncached;
        }
        for (const MorphChannel& m : *map) {
            // A map may come from the cache, so its indexes are checked against the mesh and
            // animation at hand before use.
            if (m.morph >= count || m.group >= a.sideParts.size()) continue;
            const anim::Part& group = a.sideParts[m.group];
            if (m.channel >= group.channels.size()) continue;
            const float v = sampleChannelCurve(group.channels[m.channel], 0, clip.timeMs);
            if (std::isfinite(v)) lists[m.morph].push_back({clip.layer, clip.weight, v});
        }
    }
    for (std::size_t k = 0; k < count; ++k)
        if (!lists[k].empty())
            if (const auto v = blendScalars(lists[k])) weights[k] = *v;
}

} // namespace ts2::scene
