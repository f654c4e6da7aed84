/*
 * Turns the clips an object is playing at a given time into cobject::Animation parts.
 * clipEntriesOf reads the object's played clips, or else its sim animation, and its overlays into
 * plain entries; findAnimationPart picks the existing part nearest to a clip; animationPartFor
 * copies that part or builds a fresh one and lays the entry over it, so what the entry doesn't
 * cover survives from a copied part. ClipHandles is the state shared between calls: it supplies
 * the clock and the running number that goes into the handles of new sim clips.
 */
#include "sim/save/lot_save_scene.hpp"

#include "platform/lowercase.hpp"

#include <bit>
#include <cmath>
#include <limits>

namespace ts2::sim::lot_save_detail {
namespace {

// The same number as an integer and as a float: 0x7FFFFF00 is 2147483392, which a float holds
// exactly.
constexpr std::uint32_t kNever = 0x7FFFFF00;
constexpr float kNeverTime = 2147483392.0f;
constexpr float kDefaultBlend = 233.33333f; // the float 0x43695555

// The parts keep floats as raw words, so 1.0f is stored as 0x3F800000; a plain integer conversion
// would store 1.
std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }
float real(std::uint32_t value) { return std::bit_cast<float>(value); }

bool isOverlaySlot(std::string_view slot) { return slot.starts_with("ov") || slot == "osl"; }

// A person's played clip keeps no layer of its own: it plays in the main layer.
constexpr int kMainLayer = 2;

// Two zeros mean no target. The link must belong to the container the object is in now and must
// not be newer than the clip: a clip started at 400 gets no target from a link made at 500.
std::array<std::uint32_t, 2> containerTarget(const SimObject& object, const World& world, double start) {
    if (!object.isPerson() || object.objectData[od::container] <= 0) return {0, 0};
    if (object.containerLink.container != object.objectData[od::container] || object.containerLinkTime > start)
        return {0, 0};
    (void)world;
    return {static_cast<std::uint32_t>(object.containerLink.container), object.containerLink.slotBoneHash};
}

} // namespace

bool clipEnded(double length, float speed, double elapsed) {
    // Without a clip-length lookup an unknown length stays unknown: the clip never ends.
    (void)speed;
    // A clip of length 1000 has ended at exactly 1000; an infinite or NaN length fails the first
    // test and plays on.
    return std::isfinite(length) && elapsed >= length;
}

bool playedEnded(const PlayedAnimation& played, double time) {
    const double elapsed = time - played.start;
    return clipEnded(played.length, played.speed, elapsed);
}

bool isSimPart(const cobject::Animation& part) {
    return part.kind == 1 && part.request.secondName.size() == 3 && part.request.secondName.starts_with("si");
}

ClipEntry clipEntryOf(const PlayedAnimation& played, const SimObject& object, const World& world, double time) {
    ClipEntry entry;
    entry.clip = played.name;
    entry.speed = played.speed;
    entry.flag = played.mark & 1;
    entry.actor = static_cast<std::uint16_t>(played.relatedObject);
    // Negative when the clip starts after the given time; animationPartFor raises that to zero.
    entry.elapsed = time - played.start;
    entry.duration = played.length;
    entry.loops = played.repeats ? -1 : 1;
    entry.target = containerTarget(object, world, played.start);
    if (object.isPerson()) {
        static constexpr std::array<const char*, 4> slots = {"sil", "sim", "sih", "siu"};
        // With the main layer 2 this picks index 1, "sim", and the channel below becomes 2.
        entry.slotName = slots[kMainLayer / 2];
        entry.channel = kMainLayer & ~1;
    } else {
        entry.slotName = "obj";
        entry.channel = 2;
    }
    return entry;
}

// Entries come out in the order second clip, main clip, overlays. Without a main clip still
// playing, the sim animation stands in and the second clip is passed over, even if it hasn't
// ended. Overlays are taken without an end check.
std::vector<ClipEntry> clipEntriesOf(const SimObject& object, const World& world, double time,
                                     const std::vector<cobject::Animation>& parts,
                                     const cobject::Animation* simTemplate) {
    std::vector<ClipEntry> entries;
    const auto& current = object.mainAnimation;
    if (!current || playedEnded(*current, time)) {
        if (object.simAnimation && object.simAnimation->present) {
            const auto& walk = *object.simAnimation;
            ClipEntry entry;
            entry.clip = walk.name;
            entry.speed = walk.speed;
            entry.elapsed = walk.position;
            entry.loops = 1;
            entry.slotName = "sim";
            entry.channel = 2;
            // The slot and channel come from the nearest part only if it is a sim part; otherwise
            // "sim" and 2 stay. That part may belong to another clip, as the search falls back on
            // the slot.
            if (const auto* part = findAnimationPart(parts, walk.name, "sim", simTemplate); part && isSimPart(*part)) {
                entry.slotName = part->request.secondName;
                entry.channel = static_cast<std::int32_t>(part->instance.value4);
            }
            entries.push_back(std::move(entry));
        }
    } else {
        if (!object.isPerson() && object.secondAnimation && !playedEnded(*object.secondAnimation, time))
            entries.push_back(clipEntryOf(*object.secondAnimation, object, world, time));
        entries.push_back(clipEntryOf(*current, object, world, time));
    }
    static constexpr std::array<std::pair<const char*, int>, 5> overlaySlots = {
        {{"ovl", 1}, {"ovm", 3}, {"ovh", 5}, {"ovu", 7}, {"osl", 0}}};
    for (const auto& overlay : object.overlays) {
        ClipEntry entry;
        // The kind is the index into the table; 4 and everything above it give "osl", so the index
        // stays in range.
        const auto& [slot, channel] = overlaySlots[std::min<std::size_t>(overlay.kind, 4)];
        entry.clip = overlay.name;
        entry.slotName = slot;
        entry.channel = channel;
        entry.speed = overlay.speed;
        entry.weight = overlay.weight;
        entry.flag = overlay.mark & 1;
        entry.extraWord = overlay.extraWord;
        entry.loops = overlay.playCount;
        entry.elapsed = time - overlay.start;
        // The overlay's length covers all its plays, the entry's duration just one: length 3000
        // with a play count of 3 gives 1000. animationPartFor multiplies by the count again.
        entry.duration = overlay.playCount > 0 ? double(overlay.length) / overlay.playCount : double(overlay.length);
        // The blend-in is kept as float bits, the blend-out as a float; animationPartFor relies on
        // this difference.
        entry.blendIn = overlay.blendIn ? bits(overlay.hasBlendInTime ? overlay.blendInTime : kDefaultBlend) : 0;
        entry.blendOut = overlay.blendOut ? (overlay.hasBlendOutTime ? overlay.blendOutTime : kDefaultBlend) : 0.0f;
        entry.blended = true;
        entry.target = containerTarget(object, world, overlay.start);
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Preference runs from a kind 1 part with exactly this clip name, to the first kind 1 part in the
// slot, the first kind 1 part, the first part of another kind, and last simTemplate, so the result
// is null if there are no parts and no template. The pointer may lead into the vector and lasts
// only while that is unchanged.
const cobject::Animation* findAnimationPart(const std::vector<cobject::Animation>& parts, const std::string& clip,
                                            const std::string& slotName, const cobject::Animation* simTemplate) {
    const cobject::Animation* firstOther = nullptr;
    const cobject::Animation* slotMatch = nullptr;
    const cobject::Animation* firstClip = nullptr;
    for (const auto& part : parts) {
        if (part.kind != 1) {
            if (firstOther == nullptr) firstOther = &part;
            continue;
        }
        if (part.request.name == clip) return &part;
        if (slotMatch == nullptr && part.request.secondName == slotName) slotMatch = &part;
        if (firstClip == nullptr) firstClip = &part;
    }
    if (slotMatch) return slotMatch;
    if (firstClip) return firstClip;
    if (firstOther) return firstOther;
    return simTemplate;
}

// Bit 0 carries the entry's flag; the rest tells the slot family. Without handles the matched
// part's number is kept apart from that bit.
std::uint32_t clipHandleFor(const cobject::Animation& matched, const ClipEntry& entry, ClipHandles* handles) {
    const std::uint32_t b = entry.flag ? 1 : 0;
    const std::uint32_t kept = (matched.request.flags & ~1u) | b;
    if (handles == nullptr) return kept;
    if (isOverlaySlot(entry.slotName)) return 0x60000000 + b;
    if (entry.slotName == "obj") return 0x20000000 + b;
    if (entry.slotName.starts_with("si")) {
        // A sim clip that goes on keeps its number, provided it already lies in the sim range; any
        // other uses up a new one.
        if (matched.kind == 1 && lowercase(matched.request.name) == lowercase(entry.clip) &&
            matched.request.flags >= 0x40000000 && matched.request.flags <= 0x5FFFFFFF)
            return kept;
        const std::uint32_t n = ++handles->lastSimClip;
        // Number 5 with the flag set gives 0x40A00001. The mask keeps the result inside the sim
        // range, so numbers repeat after 256 clips.
        return 0x40000000 | ((n & 0xFF) << 21) | b;
    }
    return kept;
}

cobject::Animation animationPartFor(const cobject::Animation& matched, const ClipEntry& entry, ClipHandles* handles) {
    cobject::Animation part;
    const bool plain = matched.kind == 1 && real(matched.instance.words2[9]) == 1.0f && matched.tail != 0;
    if (plain) {
        part = matched;
    } else {
        part.kind = 1;
        auto& header = part.request;
        header.value2 = 1;
        header.block[0] = bits(-1.0f);
        header.block[1] = bits(-1.0f);
        header.block[2] = 1;
        header.block[3] = 1;
        header.block[4] = kNever;
        header.block[12] = bits(1.0f);
        header.block[13] = 0xFFFFFFFF;
        header.block[14] = 1;
        auto& clip = part.instance;
        clip.words1[1] = bits(1.0f);
        clip.words1[2] = 5;
        clip.value5 = bits(1.0f);
        clip.value7 = 1;
        // Index 9 set to 1.0 here, with kind 1 and the nonzero tail, lets a part built here pass
        // the plain test when it is matched later.
        for (const int i : {0, 8, 9, 16, 17, 24, 25}) clip.words2[static_cast<std::size_t>(i)] = bits(1.0f);
        clip.words3 = {1, 0, kNever, bits(kNeverTime), 1};
        part.tail = 1;
    }
    const bool sameClip = plain && lowercase(part.request.name) == lowercase(entry.clip);
    if (sameClip) {
        const auto stored = static_cast<std::int32_t>(part.request.value1);
        const std::int32_t code = entry.code;
        // Codes two apart count as the same for a continued clip: code 3 leaves a stored 5 alone
        // and code 5 a stored 3, while code 3 replaces a stored 1. Code 0 leaves the stored value
        // as it is.
        const bool paired = (code <= 4 && stored == code + 2) || (code >= 5 && stored == code - 2);
        if (code != 0 && code != stored && !paired) part.request.value1 = static_cast<std::uint32_t>(code);
    } else {
        part.resourceName = entry.clip + "_anim";
        if (entry.code != 0) part.request.value1 = static_cast<std::uint32_t>(entry.code);
        if (entry.code == 3 || entry.code == 5)
            part.instance.words1[2] = entry.blended && entry.blendOut == 0.0f ? 3 : 5;
    }
    part.request.name = entry.clip;
    part.request.secondName = entry.slotName;
    // Must be given matched, not part: part already bears the entry's name, so a copied part would
    // look like a continued clip and keep the old clip's number.
    part.request.flags = clipHandleFor(matched, entry, handles);
    auto& header = part.request;
    header.value4 = bits(entry.speed);
    header.value2 = static_cast<std::uint32_t>(entry.extraValue);
    header.half1 = entry.actor;
    header.half2 = entry.partner;
    header.block[5] = static_cast<std::uint32_t>(std::int32_t(entry.extraWord));
    header.value5 = entry.ownerGuid;
    header.pairB = entry.target;
    auto& clip = part.instance;
    clip.value4 = static_cast<std::uint32_t>(entry.channel);
    clip.value7 = static_cast<std::uint32_t>(entry.loops);
    clip.value5 = bits(entry.weight);
    clip.value1 = 1;
    // Such a clip keeps the curve copied with its part, as does an entry that isn't blended. The
    // name must match in case here, unlike for sameClip.
    const bool continuedObjectClip = entry.slotName == "obj" && matched.kind == 1 && matched.request.name == entry.clip;
    if (entry.blended && !continuedObjectClip) {
        const float blendIn = real(entry.blendIn);
        float hold = kNeverTime;
        // A negative loop count holds forever and zero counts as one play. Three plays of 1000
        // with blends of 200 and 300 hold for 2500; blends longer than the clip give zero.
        if (entry.loops >= 0) {
            const double r = entry.loops == 0 ? 1.0 : entry.loops;
            hold = std::isfinite(entry.duration)
                       ? static_cast<float>(std::max(0.0, r * entry.duration - blendIn - entry.blendOut))
                       : std::max(0.0f, -blendIn - entry.blendOut);
        }
        cobject::BlendCurve curve;
        curve.head1 = 1;
        curve.head2 = 0;
        // Rises from 0.001 to the weight, stays there for the hold time, then falls back to 0.001.
        curve.points = {{0, bits(0.001f), bits(entry.weight), blendIn},
                        {1, bits(entry.weight), bits(entry.weight), hold},
                        {2, bits(entry.weight), bits(0.001f), entry.blendOut}};
        clip.curve = curve;
    }
    // Has to come before the start is worked out, which counts back from the end. A copied part
    // with a nonzero end keeps it.
    if (handles != nullptr && clip.end == 0) clip.end = handles->clock;
    clip.value3 = kNever;
    double e = entry.elapsed;
    // Written as a negation so that NaN becomes zero too; the cap below keeps the whole
    // milliseconds within 32 bits.
    if (!(e >= 0)) e = 0;
    if (e > 1e9) e = 1e9;
    const double w = std::floor(e);
    clip.start = clip.end - static_cast<std::uint32_t>(static_cast<std::int64_t>(w));
    // Position within the current play: at 2300 of a 1000 long clip, a single play stays at 1000
    // and a looping one is at 300. The test for a positive duration also keeps fmod from dividing
    // by zero.
    if (std::isfinite(entry.duration) && entry.duration > 0)
        clip.value8 = static_cast<std::uint32_t>(entry.loops == 1 ? std::floor(std::min(entry.duration, w))
                                                                  : std::floor(std::fmod(w, entry.duration)));
    else clip.value8 = 0;
    return part;
}

} // namespace ts2::sim::lot_save_detail
