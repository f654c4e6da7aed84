// Animation records and the primitives that fill them: which animation an object or Sim
// plays, from when, how fast and for how long, taken from the game's animation lists and
// kept on the object for the lot simulation (events) and lot life (poses).

#include "sim/vm/vm_animation.hpp"

#include "content/animation_naming.hpp"
#include "diagnostics/log.hpp"
#include "sim/vm/code_source.hpp"
#include "sim/vm/vm_execution.hpp"
#include "sim/world.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ts2::sim {

namespace {

// Stands for an endless or unknown length. Tests with std::isfinite on a record's length depend on
// this value, so don't swap in a large finite number.
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// A stored sync time counts only while it lies within this distance of now, before or after it.
constexpr double kSyncWindowMs = 140.0;
constexpr std::uint16_t kSocialList = 0x83;
constexpr std::uint16_t kSimList = 0x80;
// Same number as kAdultObjectList, since 0x86 is 134. 0x80 differs from the others:
// simListAnimation turns it into 129 or its age variant instead of reading it as a list.
constexpr std::uint16_t kObjectList = 0x86;
constexpr std::uint16_t kAdultSimList = 129;
constexpr std::uint16_t kAdultObjectList = 134;
constexpr const char* kZeroPose = "o-generic-resettozero-pose";

// The size test must come first, because std::equal with three iterators would read past a shorter
// b. The casts keep negative char values out of std::tolower, where they are undefined.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::int16_t ageOf(const SimObject& o) { return o.personWord(person::age); }
std::int16_t speciesOf(const SimObject& o) { return o.personWord(person::species); }

// Low byte first: the bytes 0x2C, 0x01 give 0x012C, which is 300. Callers that need a signed value
// cast the result to int16, so 0xFFFF becomes -1.
std::uint16_t word16(const bhav::Instruction& in, std::size_t at) {
    return static_cast<std::uint16_t>(in.operands[at] | in.operands[at + 1] << 8);
}

std::string listDetail(std::uint16_t list, std::int32_t index) {
    return vm_detail::hexText(list & 0xFF, 2) + " " + std::to_string(index);
}

} // namespace

namespace {
std::pair<float, float> blendTimePair(float length, bool blendIn, bool blendOut) {
    const auto times = animationBlendTimes(length, blendIn, blendOut);
    return {times[0], times[1]};
}
} // namespace

// The negated test sends NaN as well as zero and negative durations to full weight, which avoids a
// division by zero. 70 of 140 gives 0.5, and anything past the end stays at 1.
float blendRatio(double elapsed, double duration) {
    if (!(duration > 0)) return 1.0f;
    return static_cast<float>(std::clamp(elapsed / duration, 0.0, 1.0));
}

// The pair holds an animation's end and its end minus blend-out, as animateSim stores them. With
// the pair (1000, 800) and now at 900, syncToEndMinusBlendOut gives 800 and syncToEnd gives 1000.
// The first flag wins when both are set, and a missed window goes straight to the fallback without
// trying the other time.
double syncedStartTime(const SimObject& object, bool syncToEnd, bool syncToEndMinusBlendOut, double now,
                       double fallback) {
    const auto& pair = object.animationSync;
    if (syncToEndMinusBlendOut) {
        if (pair && std::fabs(pair->second - now) <= kSyncWindowMs) return pair->second;
        return fallback;
    }
    if (syncToEnd) {
        if (pair && std::fabs(pair->first - now) <= kSyncWindowMs) return pair->first;
        return fallback;
    }
    return fallback;
}

// 64 bytes are enough: the largest float prints 39 digits before the point and 6 after it, 48
// characters with sign and terminator.
std::string floatText(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

// Turns a running overlay into one that ends fadeTime from now. Started at 1000 and stopped at
// 1500 with a fade of 70, it gets length 570. The weight reached so far is kept in weightAtStop.
void PlayingAnimation::fadeOut(double now, float fadeTime) {
    const double elapsed = std::max(now - start, 0.0);
    const float inWeight = blendIn ? blendRatio(elapsed, hasBlendInTime ? blendInTime : kStandardBlendMs) : 1.0f;
    float outWeight = 1.0f;
    // An endless overlay (playCount -1) holds the length of one pass, which is not its end, so no
    // fade-out weight is worked out from it.
    if (blendOut && playCount >= 0)
        outWeight = blendRatio(length - elapsed, hasBlendOutTime ? blendOutTime : kStandardBlendMs);
    // Both weights must be computed before this point, since they read the old playCount,
    // blendOutTime and length that are overwritten here.
    stopping = 1;
    playCount = 1;
    weightAtStop = inWeight * outWeight;
    blendOutTime = fadeTime;
    hasBlendOutTime = 1;
    length = static_cast<float>(elapsed + fadeTime);
}

namespace vm_detail {

namespace {

double eventTimeOrNow(const World& w) { return w.eventClock.value_or(w.clockMs); }

} // namespace

// Looks in the owner group, then its semi-global group, then the global one, and takes the first
// text that isn't empty. Callers pass exact as false for a list changed by age, and retry with the
// original list when nothing comes back. kind may be written even when the answer is empty.
std::optional<std::string> Execution::listedAnimation(const Frame& frame, std::uint16_t list, std::int32_t index,
                                                      bool exact, int* kind) {
    if (index < 0) return std::nullopt;
    const std::uint32_t groups[] = {frame.ownerGroup, code->semiGlobalGroup(frame.ownerGroup), kGlobalGroup};
    for (const std::uint32_t g : groups) {
        const auto text = code->text(g, list, static_cast<std::size_t>(index));
        if (!text || text->empty()) continue;
        if (kind) *kind = content::animationKindOf(*text);
        std::string base = content::animationBaseName(*text);
        // An inexact lookup needs a clip whose length the world knows. Failing that ends the whole
        // search instead of moving to the next group, so the caller's retry with the unchanged
        // list takes over.
        if (!exact && worldPtr && worldPtr->animationLength && !worldPtr->animationLength(base)) return std::nullopt;
        if (base.empty()) return std::nullopt;
        return base;
    }
    return std::nullopt;
}

// Builds an ordered list of places to look and answers the first text found, still in raw form, so
// the caller takes kind and base name from it. Lists chosen by the Sim's species and age come
// first, for the group and then its semi-global group; list 134 of both comes last. An empty
// string means no entry.
std::string Execution::objectAnimationName(std::uint32_t group, const SimObject* sim, std::int32_t index) {
    if (index < 0) return {};
    const std::uint32_t semi = code->semiGlobalGroup(group);
    std::vector<std::pair<std::uint32_t, int>> candidates;
    for (const std::uint32_t g : {group, semi}) {
        if (!sim) continue;
        const std::int16_t species = speciesOf(*sim), age = ageOf(*sim);
        candidates.emplace_back(g, content::overlayAnimationId(species, age));
        // Only species other than 0 get this second chance with the list for age 50. Age 13 adds
        // it, age 30 does not.
        if (species != 0 && (age < 19 || age > 50))
            candidates.emplace_back(g, content::overlayAnimationId(species, 50));
    }
    candidates.emplace_back(group, kAdultObjectList);
    candidates.emplace_back(semi, kAdultObjectList);
    for (const auto& [g, list] : candidates) {
        // Group 0 is treated as no group and skipped.
        if (g == 0) continue;
        auto text = code->text(g, static_cast<std::uint16_t>(list), static_cast<std::size_t>(index));
        if (text && !text->empty()) return *text;
    }
    return {};
}

// Reads the global group's list 129, or the variant for the Sim's age. An age entry with a known
// clip wins, then an adult entry with a known clip, then the age entry even though its clip is
// unknown. In that last case the caller still gets a name and decides for itself what a missing
// length means.
std::optional<std::string> Execution::simListAnimation(SimObject& sim, std::int32_t index, int* kind) {
    if (!sim.isPerson()) stop(2, "not a person", "animation list 0x80");
    World& w = world();
    if (index < 0) return std::nullopt;
    const std::uint16_t ageList = content::animationAgeCode(static_cast<std::uint8_t>(kAdultSimList), ageOf(sim));
    auto entry = [&](std::uint16_t list) -> std::optional<std::string> {
        auto t = code->text(kGlobalGroup, list, static_cast<std::size_t>(index));
        if (!t || t->empty()) return std::nullopt;
        return t;
    };
    // Without a length query there is nothing to check against, so every text counts as known.
    const auto knows = [&](const std::string& text) {
        return !w.animationLength || w.animationLength(content::animationBaseName(text)).has_value();
    };
    const auto ageEntry = entry(ageList);
    std::optional<std::string> chosen;
    // The age code left the list unchanged, so a second lookup would only read the same entry.
    if (ageList == kAdultSimList) {
        chosen = ageEntry;
    } else {
        const auto adultEntry = entry(kAdultSimList);
        if (ageEntry && knows(*ageEntry)) chosen = ageEntry;
        else if (adultEntry && knows(*adultEntry)) chosen = adultEntry;
        else chosen = ageEntry;
    }
    if (!chosen) return std::nullopt;
    if (kind) *kind = content::animationKindOf(*chosen);
    return content::animationBaseName(*chosen);
}

// Finds the base name in the owner group or its semi-global group, never going on to the global
// one, and puts a prefix for the ages of both Sims in front. The partner comes from the
// interaction the Sim is running, so this depends on sim.running being set up beforehand.
std::optional<std::string> Execution::socialAnimation(const Frame& frame, SimObject& sim, std::int32_t index,
                                                      int* kind) {
    if (index < 0) return std::nullopt;
    std::optional<std::string> text = code->text(frame.ownerGroup, kSocialList, static_cast<std::size_t>(index));
    if (!text || text->empty())
        text = code->text(code->semiGlobalGroup(frame.ownerGroup), kSocialList, static_cast<std::size_t>(index));
    if (!text || text->empty()) return std::nullopt;
    World& w = world();
    std::int16_t partnerId = 0;
    // shownObject is preferred and target is used only when it is 0.
    if (sim.running) partnerId = sim.running->shownObject != 0 ? sim.running->shownObject : sim.running->target;
    SimObject* partner = w.object(partnerId);
    if (!partner || !partner->isPerson())
        stop(2, "Trying to perform an animation from the Social Interaction list against a non person.");
    if (speciesOf(sim) != 0 || speciesOf(*partner) != 0) stop(3, "social animations with pets not implemented");
    if (kind) *kind = content::animationKindOf(*text);
    const std::string base = content::animationBaseName(*text);
    const std::int16_t a = ageOf(sim), b = ageOf(*partner);
    // Ages from 16 up may fall back to 19, while younger ages stay exact. For ages 50 and 16 the
    // pairs tried are (50,16), (19,16), (50,19) and (19,19), so the closest match wins.
    const std::int16_t a2 = a < 16 ? a : 19, b2 = b < 16 ? b : 19;
    const std::pair<std::int16_t, std::int16_t> pairs[] = {{a, b}, {a2, b}, {a, b2}, {a2, b2}};
    for (const auto& [x, y] : pairs) {
        std::string name = content::agePairPrefix(x, y) + base;
        // With no length query the first pair, the exact ages, is taken unchecked.
        if (!w.animationLength || w.animationLength(name)) return name;
    }
    stop(2, "Invalid animation type specified in animation string", content::agePairPrefix(a, b) + base);
}

// For ages 3 to 15, a name such as "a2o-sit" becomes "c2o-sit" if the world knows that clip.
// Otherwise, and also when there is no length query, the name comes back unchanged.
std::string Execution::childAnimationName(const SimObject& sim, const std::string& name) {
    World& w = world();
    const std::int16_t age = ageOf(sim);
    if (age < 3 || age > 15 || name.rfind("a2o-", 0) != 0) return name;
    std::string child = "c" + name.substr(1);
    if (w.animationLength && w.animationLength(child)) return child;
    return name;
}

// A kind given by the animation text wins. Only a plain one is put to the world's query, and
// without that query it stays plain.
std::uint8_t Execution::animationKind(const std::string& name, int kind) {
    World& w = world();
    if (kind != content::kAnimationPlain) return static_cast<std::uint8_t>(kind);
    if (!w.animationKindQuery) return content::kAnimationPlain;
    return w.animationKindQuery(name) ? content::kAnimationCarry : content::kAnimationAnimation;
}

// New overlays go to the back, so the front is the oldest. A full list loses its front before the
// new one is added.
void Execution::pushOverlay(SimObject& object, PlayingAnimation overlay) {
    if (object.overlays.size() >= kMaxOverlays) {
        log::warnOnce("animation: more than 8 overlays at once drops the oldest", "src/sim/vm_animation", 344);
        object.overlays.erase(object.overlays.begin());
    }
    overlay.stopping = 0;
    object.overlays.push_back(std::move(overlay));
}

// Fills the object's record and answers true at once, so the tree never waits for the animation.
// Persons and clips of unknown length also answer true but change nothing; bad references, names
// and loop counts stop the run.
bool Execution::animateObject(const bhav::Instruction& in, Frame& frame) {
    World& w = world();
    const std::uint8_t flags = in.operands[2], flags2 = in.operands[10];
    const auto objectId = static_cast<std::int16_t>(read(in.operands[6], word16(in, 7), frame));
    SimObject* object = w.object(objectId);
    if (!object) stop(2, "could not find object reference", std::to_string(objectId));
    if (object->isPerson()) return true;
    std::int32_t index = static_cast<std::int16_t>(word16(in, 0));
    // With this bit the operand is not the index itself but is resolved through read first.
    if (flags & 0x04) index = static_cast<std::int16_t>(read(9, static_cast<std::uint16_t>(index), frame));
    const SimObject* sim = nullptr;
    // Temp 5 names the Sim whose species and age choose the lists searched first.
    if (flags2 & 0x02) {
        const std::int16_t simId = tempValue(5);
        sim = w.object(simId);
        if (!sim) stop(2, "could not find object reference", std::to_string(simId));
        if (!sim->isPerson()) stop(2, "Object referred to must be a person.", std::to_string(simId));
    }
    const std::string text = objectAnimationName((flags2 & 0x20) ? frame.ownerGroup : object->groupId, sim, index);
    const int textKind = content::animationKindOf(text);
    if (!text.empty() && textKind == content::kAnimationUnknownKind)
        stop(2, "Invalid animation type specified in animation string", text);
    const std::string name = content::animationBaseName(text);
    if (name.empty()) stop(2, "Animation name is empty string.", std::to_string(index));
    const std::int16_t count = (flags & 0x20) ? tempValue(1) : std::int16_t(1);
    // Allowed counts are -1 for endless and anything from 1 up.
    if (count == 0 || count < -1) stop(2, "Invalid number of loops", std::to_string(count));
    std::optional<float> clipLength;
    if (w.animationLength) {
        clipLength = w.animationLength(name);
        // Leaves before either record is touched, so whatever the object was playing goes on.
        if (!clipLength) return true;
    }
    const std::int32_t speed = (flags & 0x02) ? tempValue(2) : static_cast<std::int8_t>(in.operands[3]);

    PlayedAnimation a;
    a.name = name;
    const double now = w.clockMs;
    // Synchronises with the animation that 'me' last finished, not with one of the object's own.
    a.start = mePtr ? syncedStartTime(*mePtr, flags2 & 0x04, flags2 & 0x08, now, eventTimeOrNow(w)) : eventTimeOrNow(w);
    // Speeds are in 32nds: 32 gives 1.0 and -16 gives -0.5. Lengths are therefore divided by the
    // absolute value.
    a.speed = static_cast<float>(speed) / 32.0f;
    // stopAnimations compares this mark with its own, so a tree can stop just the animations it
    // marked the same way.
    a.mark = (flags2 & 0x01) ? (tempValue(3) != 0) : (flags & 0x01);
    a.repeats = count != 1;
    a.blendIn = !(flags & 0x80);
    a.blendOut = !(flags & 0x40);
    a.length = kInfinity;
    // Three loops of a 1000 ms clip at speed 16 give 3 * 1000 / 0.5 = 6000 ms. An endless count, a
    // zero speed or a missing length query leaves the length infinite.
    if (count > 0 && speed != 0 && clipLength) a.length = count * *clipLength / std::fabs(a.speed);
    if (count == -1) {
        a.blendInTime = a.blendIn ? kStandardBlendMs : 0;
        a.blendOutTime = a.blendOut ? kStandardBlendMs : 0;
    } else {
        std::tie(a.blendInTime, a.blendOutTime) = blendTimePair(a.length, a.blendIn, a.blendOut);
    }
    a.blendTimesSet = 1;
    a.eventTree = static_cast<std::int16_t>(word16(in, 4));
    a.eventGroup = frame.ownerGroup;
    a.eventStackObject = frame.stackObject;
    a.kind = animationKind(name, textKind);
    a.eventsOn = 1;

    auto& current = object->mainAnimation;
    auto& previous = object->secondAnimation;
    // Keeps the older record when the current one has run out but the older is still within its
    // length. With a start at 1300, a current from 1000 lasting 200 is over while a previous from
    // 0 lasting 2000 is not, so the current one is simply replaced.
    const bool keepPrevious = current && a.start - current->start >= current->length && previous &&
                              std::isfinite(previous->length) && a.start - previous->start < previous->length;
    // Must come before the next line, which overwrites the current record.
    if (!keepPrevious && current) previous = std::move(current);
    current = std::move(a);
    return true;
}

// Runs again on each visit to the same node. The first visit fills the main record and answers 0;
// later visits find that record, answer 0 while it plays and 0x0101 once it has reached its
// blend-out.
std::uint16_t Execution::animateSim(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    World& w = world();
    const double now = w.clockMs;
    const std::uint64_t depth = thread->frames.size() - 1;
    // The record belongs to this call only if depth, group, tree and node all match those stored
    // when it was started. Depth keeps a recursive call of the same tree from taking the outer
    // call's animation for its own.
    if (auto& cur = m.mainAnimation; cur && cur->startedDepth == depth && cur->startedGroup == frame.treeGroup &&
                                     cur->startedTree == frame.treeId && cur->startedNode == frame.node) {
        // An animation of unknown length never reaches its end: it is finished on the first
        // resume rather than holding the Sim forever.
        if (std::isfinite(cur->length) && now - cur->start < double(cur->length) - cur->blendOutTime) return 0;
        // The node ends when the blend-out begins, not at the full length. Start 1000, length 800
        // and blend-out 200 end it at 1600 and store (1800, 1600), which the next animation can
        // use as its start.
        if (std::isfinite(cur->length))
            m.animationSync = std::pair(cur->start + cur->length, cur->start + cur->length - cur->blendOutTime);
        // The tail moves to the second record so the main one is free for the next animation. The
        // reset below is still needed, since an optional that was moved from keeps holding a
        // value.
        if (cur->blendOut) m.secondAnimation = std::move(cur);
        cur.reset();
        return 0x0101;
    }
    const std::uint8_t flags = in.operands[2], flags2 = in.operands[8], list = in.operands[6];
    std::int32_t index = static_cast<std::int16_t>(word16(in, 0));
    if (flags & 0x04) index = static_cast<std::int16_t>(read(9, static_cast<std::uint16_t>(index), frame));

    int kind = content::kAnimationPlain;
    std::optional<std::string> name;
    if (list == kSocialList) {
        name = socialAnimation(frame, m, index, &kind);
    } else if (list == kSimList) {
        name = simListAnimation(m, index, &kind);
    } else {
        // Tries the list for the Sim's age first, then the original. If age doesn't change the
        // list, the first lookup is already exact and there is no retry.
        const std::uint8_t aged = content::animationAgeCode(list, ageOf(m));
        name = listedAnimation(frame, aged, index, aged == list, &kind);
        if (!name && aged != list) name = listedAnimation(frame, list, index, true, &kind);
    }
    if (!name) stop(2, "Animation name is empty string.", listDetail(list, index));

    std::optional<SimAnimation> clip;
    // A clip waiting on the Sim is used up here whether or not its name matches. If it matches,
    // its speed and position replace those of the operands.
    if (m.simAnimation) {
        if (equalNoCase(m.simAnimation->name, *name)) clip = *m.simAnimation;
        m.simAnimation.reset();
    }
    const std::int32_t speed = (flags & 0x02) ? tempValue(2) : static_cast<std::int8_t>(in.operands[3]);
    // Zero is accepted with a matching clip, because that clip brings its own speed.
    if (speed == 0 && !clip) stop(2, "Animation speed cannot be zero");
    std::optional<float> clipLength;
    if (w.animationLength) {
        clipLength = w.animationLength(*name);
        // Finishes at once, so an unknown clip can't leave the Sim waiting on this node.
        if (!clipLength) return 0x0101;
    }
    const double synced = syncedStartTime(m, flags2 & 0x02, flags2 & 0x08, now, now);
    // The sync times serve one start only, and must be read before they are cleared.
    m.animationSync.reset();

    PlayedAnimation a;
    a.name = *name;
    // Continues a clip by moving its start back: at 5000 with position 300 the start is 4700, so
    // the elapsed time is already 300.
    a.start = clip ? now - clip->position : synced;
    a.speed = clip ? clip->speed : static_cast<float>(speed) / 32.0f;
    a.mark = (flags2 & 0x01) ? (tempValue(3) != 0) : (flags & 0x01);
    a.blendOut = !(flags & 0x40);
    a.blendIn = !(flags & 0x80);
    // Gives 0, 2, 4 or 6. stopAnimations relies on these even steps when it filters by layer.
    a.priority = 2 * std::min<std::int32_t>(in.operands[12], 3);
    a.kind = animationKind(*name, kind);
    a.startedDepth = thread->frames.size() - 1;
    a.startedGroup = frame.treeGroup;
    a.startedTree = frame.treeId;
    a.startedNode = frame.node;
    a.eventTree = static_cast<std::int16_t>(word16(in, 4));
    a.eventGroup = frame.ownerGroup;
    a.eventStackObject = frame.stackObject;
    a.eventsOn = 1;
    a.held = (flags & 0x40) ? 1 : 0;
    // Both operands at zero mean that there is no related object, and the field keeps its default.
    if (in.operands[9] != 0 || word16(in, 10) != 0)
        a.relatedObject = static_cast<std::int16_t>(read(in.operands[9], word16(in, 10), frame));
    if (clip) {
        a.clipValue = clip->first;
        a.clipByte = static_cast<std::uint8_t>(clip->second);
    }
    a.length = clipLength && a.speed != 0 ? *clipLength / std::fabs(a.speed) : kInfinity;
    std::tie(a.blendInTime, a.blendOutTime) = blendTimePair(a.length, a.blendIn, a.blendOut);
    a.blendTimesSet = 1;
    // Events the continued clip has already passed are counted as done. At speed 2 an event at 400
    // falls at 200, so it counts when the position is 300.
    if (clip && w.animationEventsOf && a.speed != 0) {
        for (const AnimationEvent& e : w.animationEventsOf(*name))
            if (e.time / std::fabs(a.speed) <= clip->position) ++a.eventsDone;
    }
    // A second animation that is still within its length and has events on is marked as cut now.
    // The cutMark test keeps the first cut time if this happens again.
    if (auto& prev = m.secondAnimation;
        prev && prev->eventsOn && prev->state < 2 && now - prev->start < prev->length && !prev->cutMark) {
        prev->cutTime = now;
        prev->cutMark = 1;
    }
    m.mainAnimation = std::move(a);
    return 0;
}

// Adds an overlay on top of what the object is playing and answers true without waiting for it.
// Unlike the main animation, several overlays can run side by side.
bool Execution::animateOverlay(const bhav::Instruction& in, Frame& frame) {
    SimObject& m = me();
    World& w = world();
    const std::uint8_t flags = in.operands[2], flags2 = in.operands[15], list = in.operands[9];
    const auto objectId = static_cast<std::int16_t>(read(in.operands[6], word16(in, 7), frame));
    SimObject* object = w.object(objectId);
    if (!object) stop(2, "could not find object reference", std::to_string(objectId));
    std::int32_t index = static_cast<std::int16_t>(word16(in, 0));
    if (flags & 0x04) index = static_cast<std::int16_t>(read(9, static_cast<std::uint16_t>(index), frame));

    int kind = content::kAnimationPlain;
    std::optional<std::string> name;
    if (list == kSimList) {
        name = simListAnimation(m, index, &kind);
    } else {
        // The lists follow the age of the object if it is a person, otherwise that of 'me'.
        SimObject& lister = object->isPerson() ? *object : m;
        if (list == kSocialList && lister.isPerson()) {
            name = socialAnimation(frame, lister, index, &kind);
        } else {
            // For a person, list 0x86 is swapped for the one matching species and age, and other
            // lists change by age alone. An object lister leaves the list as it is, which makes
            // the lookup exact.
            std::uint16_t changed = list;
            if (lister.isPerson())
                changed =
                    list == kObjectList
                        ? static_cast<std::uint16_t>(content::overlayAnimationId(speciesOf(lister), ageOf(lister)))
                        : content::animationAgeCode(list, ageOf(lister));
            name = listedAnimation(frame, changed, index, changed == list, &kind);
            if (!name && changed != list) name = listedAnimation(frame, list, index, true, &kind);
        }
    }
    if (!name) stop(2, "Animation name is empty string.", listDetail(list, index));
    const auto speed = static_cast<std::int8_t>(in.operands[3]);
    if (speed == 0) stop(2, "Animation speed cannot be zero");
    std::int16_t count = 1;
    if (flags & 0x20) {
        count = tempValue(1);
        if (count == 0 || count < -1) stop(2, "Animate Overlay play count out of range", std::to_string(count));
    }
    // The operand is a percentage, so 50 gives 0.5. Values outside 0 to 100, such as -1 or 120,
    // mean full weight.
    float weight = static_cast<float>(static_cast<std::int8_t>(in.operands[10])) / 100.0f;
    if (weight < 0 || weight > 1) weight = 1;

    PlayingAnimation o;
    o.name = *name;
    o.start = eventTimeOrNow(w);
    o.speed = static_cast<float>(speed) / 32.0f;
    o.mark = (flags2 & 0x01) ? (tempValue(3) != 0) : (flags & 0x01);
    o.blendIn = !(flags & 0x80);
    o.blendOut = !(flags & 0x40);
    o.playCount = count;
    o.weight = weight;
    o.layer = std::min<std::uint8_t>(in.operands[11], 4);
    o.kind = animationKind(*name, kind);
    o.eventTree = static_cast<std::int16_t>(word16(in, 4));
    o.eventGroup = frame.ownerGroup;
    o.eventStackObject = frame.stackObject;
    o.extraWord = (flags2 & 0x08) ? tempValue(6) : std::int16_t(0);
    o.length = 0;
    if (w.animationLength) {
        const auto length = w.animationLength(*name);
        if (!length) return true;
        // An endless count of -1 is raised to 1 here, so the length then covers a single pass.
        o.length = *length / std::fabs(o.speed) * std::max<float>(count, 1);
        float inTime = 0, outTime = 0;
        if (count == -1) {
            inTime = o.blendIn ? kStandardBlendMs : 0;
            outTime = o.blendOut ? kStandardBlendMs : 0;
        } else {
            std::tie(inTime, outTime) = blendTimePair(o.length, o.blendIn, o.blendOut);
        }
        o.blendInTime = inTime;
        o.blendOutTime = outTime;
        // fadeOut uses the two times only when these are set, and the standard blend time
        // otherwise.
        o.hasBlendInTime = o.hasBlendOutTime = 1;
    }
    pushOverlay(*object, std::move(o));
    return true;
}

// Mode 0 stops by name, 1 only overlays, 2 only the main and second records, 3 both, and 4 to 11
// both but of one kind. Mark and layer narrow the choice in each of these modes. Finding nothing
// to stop still answers true.
bool Execution::stopAnimations(const bhav::Instruction& in, Frame& frame) {
    World& w = world();
    const std::uint8_t flags = in.operands[2], list = in.operands[6], mode = in.operands[7], layer = in.operands[8];
    const auto objectId = static_cast<std::int16_t>(read(in.operands[3], word16(in, 4), frame));
    SimObject* object = w.object(objectId);
    if (!object) stop(2, "could not find object reference", std::to_string(objectId));
    const std::uint8_t mark = (flags & 0x08) ? (tempValue(3) != 0) : (flags & 0x01);
    // Zero means overlays are removed at once instead of fading.
    const float fade = (flags & 0x20) ? 70.0f : (flags & 0x02) ? kStandardBlendMs : 0.0f;

    std::optional<std::string> name;
    if (mode == 0) {
        std::int32_t index = static_cast<std::int16_t>(word16(in, 0));
        if (flags & 0x04) index = static_cast<std::int16_t>(read(9, static_cast<std::uint16_t>(index), frame));
        if (list == kSimList) {
            if (!object->isPerson()) stop(2, "not a person", "animation list 0x80");
            name = simListAnimation(me(), index, nullptr);
        } else if (list == kSocialList && object->isPerson()) {
            name = socialAnimation(frame, *object, index, nullptr);
        } else {
            const std::uint8_t changed = object->isPerson() ? content::animationAgeCode(list, ageOf(*object)) : list;
            name = listedAnimation(frame, changed, index, changed == list, nullptr);
            if (!name && changed != list) name = listedAnimation(frame, list, index, true, nullptr);
        }
        // A name that can't be found has nothing to stop, and returning here guarantees that the
        // comparison in matches has a name to use.
        if (!name) return true;
    }
    // Kinds stopped by modes 4..11.
    static constexpr std::uint8_t kModeKinds[] = {3, 4, 5, 6, 2, 7, 8, 9};
    // Also keeps the index into kModeKinds within its eight entries.
    if (mode >= 12) return true;
    const auto matches = [&](std::uint8_t kind, std::int32_t priority, std::uint8_t recordMark,
                             const std::string& recordName) {
        if (mode >= 4 && kind != kModeKinds[mode - 4]) return false;
        // Layer 0 accepts everything. Otherwise layer n picks priorities 2n-2 and 2n-1: layer 3
        // matches a main animation of priority 4 and an overlay of priority 5.
        if (layer != 0 && layer * 2 != (priority & ~1) + 2) return false;
        // Bit 0x40 stops animations whatever their mark.
        if (!(flags & 0x40) && recordMark != mark) return false;
        if (mode == 0 && !equalNoCase(recordName, *name)) return false;
        return true;
    };
    const double at = eventTimeOrNow(w);
    if (mode != 2) {
        // Maps overlay layers to the priority scale of main animations so that one filter serves
        // both.
        static constexpr std::int32_t kLayerPriority[] = {1, 3, 5, 7, 0};
        auto& list = object->overlays;
        for (auto it = list.begin(); it != list.end();) {
            // An overlay already fading is left alone; a second fadeOut would overwrite its stored
            // weight and push its end later.
            if (!it->stopping &&
                matches(it->kind, kLayerPriority[std::min<std::uint8_t>(it->layer, 4)], it->mark, it->name)) {
                if (fade == 0) {
                    // erase answers the next element, so the increment at the end of the loop must
                    // be skipped.
                    it = list.erase(it);
                    continue;
                }
                it->fadeOut(at, fade);
            }
            ++it;
        }
    }
    if (mode != 1) {
        if (auto& cur = object->mainAnimation; cur && matches(cur->kind, cur->priority, cur->mark, cur->name)) {
            // The main record is shortened, not removed. Started at 1000 and stopped at 1600 it
            // gets length 600, and the waiting animateSim sees on its next visit that it is over.
            cur->length = static_cast<float>(std::max(at - cur->start, 0.0));
            cur->state = 2;
        }
        // With a fade time the second animation is left to run out by itself.
        if (auto& prev = object->secondAnimation;
            fade == 0 && prev && matches(prev->kind, prev->priority, prev->mark, prev->name))
            prev.reset();
    }
    return true;
}

// Replaces an object's animation with the zero pose, with events off. Does nothing for persons,
// when the pose's length is unknown, or while an endless animation is in the main record.
void Execution::resetToZeroPose(SimObject& object) {
    World& w = world();
    if (object.isPerson() || !w.animationLength) return;
    const auto length = w.animationLength(kZeroPose);
    if (!length) return;
    if (object.mainAnimation && !std::isfinite(object.mainAnimation->length)) return;
    PlayedAnimation a;
    a.name = kZeroPose;
    a.start = eventTimeOrNow(w);
    a.speed = 1.0f;
    a.length = *length;
    a.kind = content::kAnimationPlain;
    a.eventsOn = 0;
    object.secondAnimation.reset();
    object.mainAnimation = std::move(a);
}

// Either ends the Sim's look (bit 0x01) or starts a new one. A new look is written in three places
// that must agree: the controller's target, the request list and the person data.
bool Execution::lookAt(const bhav::Instruction& in, Frame& frame) {
    constexpr float kRadiansPerDegree = 0.017453292f;
    SimObject& m = me();
    const std::uint8_t flags = in.operands[0], flags2 = in.operands[15];
    std::int16_t target = -1;
    // Target stays -1 when the look is being ended or when bit 0x80 asks for none; only a real
    // target has to exist.
    if (!(flags & 0x80) && !(flags & 0x01)) {
        target = static_cast<std::int16_t>(read(in.operands[1], word16(in, 2), frame));
        if (!world().object(target)) stop(2, "could not find object reference", std::to_string(target));
    }
    // The operand byte holds half the speed in degrees, so 45 means 90, later turned into about
    // 1.57 radians. A value from a temp is not doubled.
    const float firstSpeed = (flags & 0x08) ? float(tempValue(1)) : float(in.operands[4]) * 2;
    if (!(firstSpeed > 0)) stop(2, "Look At turn speed must be above 0", floatText(firstSpeed));
    const float secondSpeed = (flags2 & 0x02)   ? float(tempValue(1))
                              : (flags2 & 0x01) ? float(tempValue(2))
                                                : float(in.operands[5]) * 2;
    if (!(secondSpeed > 0)) stop(2, "Look At turn speed must be above 0", floatText(secondSpeed));
    if (!m.isPerson()) stop(2, "not a person", "Look At");
    const double now = world().clockMs;
    // Both speeds were checked before this, so ending a look needs valid ones too. The request
    // list and person data are not touched.
    if (flags & 0x01) {
        m.lookAt.blendOut(now, secondSpeed * kRadiansPerDegree);
        return true;
    }
    // This number ends up as the target's time limit: 500 limits it to 500, and -1 makes it
    // unlimited.
    const std::int16_t bone = (flags & 0x10) ? tempValue(0) : static_cast<std::int16_t>(word16(in, 6));
    // The new count becomes the id of both the controller's target and the request, which ties the
    // two together.
    m.lookRequestCount += 1;
    LookController::Target t;
    t.id = m.lookRequestCount;
    t.startTime = now;
    t.turnInSpeed = firstSpeed * kRadiansPerDegree;
    t.turnOutSpeed = secondSpeed * kRadiansPerDegree;
    t.unlimited = bone == -1;
    t.timeLimit = bone == -1 ? 0.0f : float(bone);
    t.keepOutOfRange = (flags & 0x02) ? 1 : 0;
    t.state = 9900;
    t.weight = 1.0f;
    m.lookAt.setSecondTarget(t);
    LookRequest r;
    r.id = m.lookRequestCount;
    r.object = target;
    r.first = in.operands[14];
    r.second = in.operands[8];
    r.flag = (flags & 0x20) ? 0 : 1;
    r.eventTree = static_cast<std::int16_t>(word16(in, 9));
    r.group = frame.ownerGroup;
    r.stackObject = frame.stackObject;
    m.lookTargets.push_back(r);
    // Trimming after the push drops the oldest request and keeps the new one.
    if (m.lookTargets.size() > kMaxLookRequests) m.lookTargets.erase(m.lookTargets.begin());
    std::int16_t* pd = m.personData();
    pd[person::lookTarget] = target;
    // Packs two operands into one word: 2 and 5 give 0x2005. Only the low four bits of operand 14
    // fit above the shift.
    pd[person::lookTargetSlot] = static_cast<std::int16_t>(in.operands[14] << 12 | in.operands[8]);
    pd[person::lookState] = 9901;
    pd[person::lookBone] = bone;
    return true;
}

} // namespace vm_detail
} // namespace ts2::sim
