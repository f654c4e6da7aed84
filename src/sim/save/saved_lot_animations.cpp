// The animations a saved lot's scene records kept playing, back on their objects.
//
// The lot reader keeps each scene record's animation parts as summaries whose members are
// named after their place in the record. The lot save writes them from the played clips,
// and this reads them back the same way:
//   name            the clip's name             secondName      its channel ("obj", "sim", "ovl"...)
//   flag            the clip's flag byte        value2          its class value (present from
//                                                               request version 7)
//   half1           the event tree's id         half2           a 16-bit value kept as it is
//   value4          the speed (negative plays backward)
//   value5          the GUID of the code owner  blockHalf       a 16-bit value kept as it is
//   pairB           two 32-bit values kept as they are (the clip's target)
//   instanceValue1  the use flag                instanceValue4  the channel number
//   instanceValue5  the blend weight            instanceValue7  the play count
//   length          how far the clip has played (clock at save minus its start)
//   curveTotal      the clip's whole length with its blends, present when it blends
//   channel0Weight, channel2Weight   the blend-in and blend-out times

#include "sim/save/saved_lot.hpp"

#include "diagnostics/log.hpp"
#include "sim/vm/animation_events.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace ts2::sim {

namespace {

constexpr float kSlowest = -4.0f;
constexpr float kFastest = 3.96875f; // a signed byte in 1/32 steps

struct Entry {
    const cobject::AnimationSummary& s;

    bool used() const { return s.kind == 1 && s.instanceValue1 == 1; }
    float speed() const { return std::bit_cast<float>(s.value4); }
    bool speedInRange() const {
        const float v = speed();
        return std::isfinite(v) && v >= kSlowest && v <= kFastest;
    }
    int direction() const { return speed() < 0 ? -1 : 1; }
    std::int32_t channelNumber() const { return static_cast<std::int32_t>(s.instanceValue4); }
    double position() const { return static_cast<double>(s.length); }
    std::int32_t classValue() const {
        if (!s.value2) return 1;
        const auto v = static_cast<std::int32_t>(*s.value2);
        return v < 10 ? v : 1;
    }
    bool timed() const { return s.curveTotal.has_value(); }
};

const std::vector<cobject::AnimationSummary>* entriesOf(const content::Lot& lot, std::uint32_t id) {
    const auto it = lot.objectAnimations.find(id);
    return it == lot.objectAnimations.end() || it->second.empty() ? nullptr : &it->second;
}

} // namespace

void restoreOverlays(const content::Lot& lot, std::uint32_t id, SimObject& object, CodeSource& code, double worldTime) {
    const auto* entries = entriesOf(lot, id);
    if (!entries) return;
    static constexpr std::int32_t kOverlayChannels[] = {1, 3, 5, 7};
    for (const auto& summary : *entries) {
        const Entry e{summary};
        if (!e.used()) continue;
        const auto* channel = std::find(std::begin(kOverlayChannels), std::end(kOverlayChannels), e.channelNumber());
        if (channel == std::end(kOverlayChannels)) continue;
        const auto& name = summary.secondName;
        if (name.size() != 3 || name[0] != 'o' || name == "obj") continue;

        PlayingAnimation o;
        o.name = summary.name;
        o.start = worldTime - e.position();
        o.overlayIndex = static_cast<std::int32_t>(channel - std::begin(kOverlayChannels));
        if (e.timed()) {
            const float length = *summary.curveTotal;
            o.length = std::isnan(length) || length < 0 ? 0.0f : length;
        }
        o.playCount = static_cast<std::int16_t>(std::clamp<std::int32_t>(
            static_cast<std::int32_t>(summary.instanceValue7), -1, std::numeric_limits<std::int16_t>::max()));
        const float fraction = std::bit_cast<float>(summary.instanceValue5);
        o.fraction = fraction >= 0.0f && fraction <= 1.0f ? fraction : 1.0f;
        o.weight = o.fraction;
        o.classValue = e.classValue();
        if (e.timed()) {
            o.blendInTime = summary.channel0Weight;
            o.hasBlendInTime = summary.channel0Weight > 0 ? 1 : 0;
            o.blendOutTime = summary.channel2Weight;
            o.hasBlendOutTime = summary.channel2Weight > 0 ? 1 : 0;
        }
        if (const auto* owner = code.definition(summary.value5)) o.eventGroup = owner->group;
        o.eventTree = static_cast<std::int16_t>(summary.half1);
        const double blendOut =
            o.hasBlendOutTime != 0 ? static_cast<double>(o.blendOutTime) : static_cast<double>(kStandardBlend);
        // A clip already past its near-end point has had that event told before the save.
        o.nearEndTold = o.playCount >= 0 && e.position() >= static_cast<double>(o.length) - blendOut ? 1 : 0;
        o.resync = {worldTime, 1};
        o.savedWordA = static_cast<std::int16_t>(summary.half2);
        o.savedWordB = std::max<std::int16_t>(static_cast<std::int16_t>(summary.blockHalf), 0);
        o.savedValueA = summary.pairB[0];
        o.savedValueB = summary.pairB[1];
        // A damaged record may list more overlays than an object plays at once: as when the
        // machine pushes one too many, the oldest go.
        if (object.overlays.size() >= kMaxOverlays) {
            log::warnOnce("animation: a saved object with more than 8 overlays keeps the newest", __FILE__, __LINE__);
            object.overlays.erase(object.overlays.begin());
        }
        object.overlays.push_back(std::move(o));
    }
}

void restoreSimAnimation(const content::Lot& lot, std::uint32_t id, SimObject& object) {
    const auto* entries = entriesOf(lot, id);
    if (!entries) return;
    for (const auto& summary : *entries) {
        const Entry e{summary};
        const auto& channel = summary.secondName;
        if (!e.used() || (channel != "sil" && channel != "sim" && channel != "sih" && channel != "siu")) continue;
        if (!e.speedInRange() || e.speed() == 0.0f) continue;
        SimAnimation clip{summary.name, e.speed(), e.position(), summary.pairB[0], summary.pairB[1], true};
        if (object.simAnimation) *object.simAnimation = std::move(clip);
        else object.simAnimation = Owned<SimAnimation>::make(std::move(clip));
        return;
    }
}

void restoreMainAnimation(const content::Lot& lot, std::uint32_t id, SimObject& object, World& world) {
    if (object.isPerson()) return;
    const auto* entries = entriesOf(lot, id);
    if (!entries) return;
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        const Entry e{*it};
        if (!e.used() || it->secondName != "obj") continue;
        if (!e.speedInRange()) return;

        PlayedAnimation a;
        a.name = it->name;
        a.start = world.clockMs - e.position();
        a.speed = e.speed();
        a.backward = e.direction() == -1 ? 1 : 0;
        a.mark = it->flag ? 1 : 0;
        std::int32_t kind = e.classValue();
        if (kind == 1) kind = world.animationKindQuery && world.animationKindQuery(a.name) ? 3 : 2;
        a.kind = static_cast<std::uint8_t>(kind);
        a.length = std::numeric_limits<float>::infinity();
        a.eventsOn = 0;
        a.hasStopTime = 0;
        a.eventTree = 0;
        a.resync = {world.clockMs, 1};

        if (!object.mainAnimation) {
            object.mainAnimation = std::move(a);
            continue;
        }
        if (a.backward) {
            // The older clip was still fading under the newer one when the lot was saved:
            // it stands cut where the newer one began.
            a.cutTime = object.mainAnimation->start;
            a.cutMark = 1;
            object.secondAnimation = std::move(a);
        }
        return;
    }
}

} // namespace ts2::sim
