/*
 * Builds the names of locomotion clips from age, gender and turn angle, and picks clips from a
 * list made out of a walk style's texts. The plain builders only join strings and do not check
 * that a clip exists. For a style, walkStyleClips splits the texts into entries, styleEntryClips
 * looks each one up and appends what it finds, and the pickers then search that list by kind and
 * turn. List order decides which clip wins, so it must be kept. An empty string or an empty
 * optional means there is no clip.
 */
#include "sim/walk/walk_clip_names.hpp"

#include "sim/route/route_facing.hpp"
#include "sim/world.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace ts2::sim {
namespace {

// The order is relied on: walkStyleClips indexes its prefix table by these values and compares
// bands with >=.
enum class Band { Baby, Toddler, Child, Teen, Adult, Elder };

// Upper limits are inclusive: 15 is still Child, 16 is Teen, 50 is Adult and 51 is Elder. Zero and
// negative ages fall into Baby.
Band bandOf(int age) {
    if (age <= 1) return Band::Baby;
    if (age == 2) return Band::Toddler;
    if (age <= 15) return Band::Child;
    if (age <= 18) return Band::Teen;
    if (age <= 50) return Band::Adult;
    return Band::Elder;
}

std::string genderWord(int gender) { return gender == 1 ? "female-" : "male-"; }
// Returns a literal rather than a string because walkStyleClips keeps the result in a string_view,
// which would dangle on a temporary.
const char* genderText(int gender) { return gender == 1 ? "female-" : "male-"; }

// The prefix of walk-cycle names from childhood on; empty below.
std::string walkPrefix(int age, int gender) {
    switch (bandOf(age)) {
    case Band::Child: return "c-";
    case Band::Teen: return "t-" + genderWord(gender);
    case Band::Adult: return "a-" + genderWord(gender);
    case Band::Elder: return "e-" + genderWord(gender);
    default: return {};
    }
}

// Indexed by variant number. Slot 9 is a gap that walkVariantName turns away before it gets here.
constexpr const char* kStyleWords[] = {"normal", "normal", "sexy",  "pregnant", "happy",  "depressed",
                                       "angry",  "skip",   "sneak", "",         "hotsand"};

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 127 can be.
    for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// An entry's name or alternative: cut at the first at sign, blanks and tabs stripped.
std::string_view cleanPart(std::string_view s) {
    // Cutting comes before stripping, so blanks in front of the at sign go too: "walk @2" becomes
    // "walk".
    if (auto at = s.find('@'); at != std::string_view::npos) s = s.substr(0, at);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Either sign matches, since one clip serves both turning directions by being mirrored;
// mirroredFor then tells which case it was.
bool turnMatches(float clipTurn, float wanted) {
    return std::fabs(clipTurn - wanted) <= 0.001f || std::fabs(clipTurn + wanted) <= 0.001f;
}

// A style clip whose own turn already equals the wanted one plays as it is; one that turns the
// other way plays mirrored, which negates its turn.
bool mirroredFor(float clipTurn, float wanted) { return !(std::fabs(clipTurn - wanted) <= 0.001f); }

} // namespace

// An adult of gender 1 gets "a-female-walk-alt0-normal", a child "c-walk-alt0-normal" without a
// gender word, and a baby an empty name.
std::string walkName(int age, int gender) {
    if (bandOf(age) == Band::Toddler) return "p-walk";
    auto p = walkPrefix(age, gender);
    return p.empty() ? p : p + "walk-alt0-normal";
}

std::string walkShortName(int age, int gender) {
    if (bandOf(age) == Band::Toddler) return "p-walkShort";
    auto p = walkPrefix(age, gender);
    return p.empty() ? p : p + "walkShort-alt0-normal";
}

std::string walkVariantName(int age, int gender, int variant, bool shortClip) {
    // Variant 0 goes to the plain builders because they know the toddler names; for other variants
    // a toddler has no prefix and gets an empty name.
    if (variant == 0) return shortClip ? walkShortName(age, gender) : walkName(age, gender);
    // Guards the table index below. For example, variant 2 for an adult of gender 1 gives
    // "a-female-walk-alt2-sexy".
    if (variant < 0 || variant > 10 || variant == 9) return {};
    auto p = walkPrefix(age, gender);
    if (p.empty()) return {};
    return p + (shortClip ? "walkShort" : "walk") + "-alt" + std::to_string(variant) + "-" + kStyleWords[variant];
}

std::string stepInPlaceName(int age) {
    switch (bandOf(age)) {
    case Band::Baby:
    case Band::Toddler: return {};
    case Band::Child: return "c-stepInPlace";
    default: return "a-stepInPlace";
    }
}

std::string walkPoseName(int age) {
    switch (bandOf(age)) {
    case Band::Baby: return {};
    case Band::Toddler: return "p-walkPose";
    case Band::Child: return "c-walkPose";
    case Band::Elder: return "e-walkPose";
    default: return "a-walkPose";
    }
}

std::string walkPoseName(const WalkStyle* style, int age, int gender, const ClipLookup& lookup, int species) {
    if (!style) return walkPoseName(age);
    // A style without a clip of kind 1 gives an empty name; it does not fall back to the plain
    // pose name. The whole style list is built anew on each call.
    auto clip = firstClipOfKind(walkStyleClips(*style, age, gender, lookup, species), 1);
    return clip ? clip->name : std::string();
}

std::string adultClipName(std::string_view name) {
    // Only elder names have an adult counterpart: "e-walkPose" becomes "a-walkPose", while other
    // prefixes give an empty string.
    if (name.size() < 2 || name.substr(0, 2) != "e-") return {};
    return "a-" + std::string(name.substr(2));
}

std::optional<TurnClipName> turnInPlaceName(float from, float to, int age) {
    auto band = bandOf(age);
    if (band == Band::Baby || !std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
    // turnSteps gives a signed count of eighth turns. For an adult, n = 2 gives
    // "a-TurnInPlace-90", mirrored; n = -2 gives the same name, not mirrored, with a negative
    // angle. No turn needs no clip, hence the empty result for 0.
    int n = turnSteps(from, to);
    if (n == 0) return std::nullopt;
    // Elders share the adult clips, and the toddler prefix already carries the word "walk", giving
    // "p-walkTurnInPlace-90".
    const char* prefix = band == Band::Toddler ? "p-walk"
                         : band == Band::Child ? "c-"
                         : band == Band::Teen  ? "t-"
                                               : "a-";
    return TurnClipName{std::string(prefix) + "TurnInPlace-" + std::to_string(std::abs(n) * 45), n > 0,
                        static_cast<float>(n) * kQuarterPi};
}

std::optional<StepClipNames> stepClipNames(float angle, int age) {
    if (age < 3 || !std::isfinite(angle)) return std::nullopt;
    // The angle is measured from 0, and unlike a turn in place a count of 0 is valid: an adult
    // gets "a-step-0" and "a-stepShort-0". The two R names stay empty.
    int n = turnSteps(0, angle);
    std::string prefix = age < 16 ? "c-" : "a-";
    std::string d = "-" + std::to_string(std::abs(n) * 45);
    return StepClipNames{
        prefix + "step" + d, prefix + "stepShort" + d, n > 0, static_cast<float>(n) * kQuarterPi, {}, {}};
}

// Shared by go and stop clips. With "Go", an adult and two eighth turns, the names are
// "a-turnAndGo-alt-90", "a-turnAndGoShort-alt-90" and the same pair with R before "-alt"; a
// toddler's first name is "p-walkTurnAndGo-90".
std::optional<StepClipNames> turnAndClipNames(std::string_view word, float from, float to, int age) {
    if (age < 2 || !std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
    int n = turnSteps(from, to);
    std::string k = std::to_string(std::abs(n) * 45);
    bool toddler = bandOf(age) == Band::Toddler;
    std::string base = toddler ? "p-walkTurnAnd" : age < 16 ? "c-turnAnd" : "a-turnAnd";
    base += word;
    std::string suffix = toddler ? "-" + k : "-alt-" + k;
    return StepClipNames{base + suffix,       base + "Short" + suffix, n > 0, static_cast<float>(n) * kQuarterPi,
                         base + "R" + suffix, base + "ShortR" + suffix};
}

std::optional<StepClipNames> goClipNames(float from, float to, int age) {
    return turnAndClipNames("Go", from, to, age);
}

std::optional<StepClipNames> stopClipNames(float from, float to, int age) {
    return turnAndClipNames("Stop", from, to, age);
}

// Appends clips text by text and entry by entry, keeping duplicates, because the pickers below
// take the first, second or up to the fourth match.
std::vector<LocoClip> walkStyleClips(const WalkStyle& style, int age, int gender, const ClipLookup& lookup,
                                     int species) {
    std::vector<LocoClip> out;
    bool pet = species >= 1 && species <= 3;
    // The age limit applies to non-pets alone; a pet aged 0 or 1 uses the young prefix. An empty
    // lookup function must be caught here, as calling it would throw.
    if ((!pet && age <= 1) || !lookup) return out;
    std::string_view prefix, fallback, gword;
    if (pet) {
        static constexpr const char* young[] = {"w-", "w-", "k-"};
        static constexpr const char* grown[] = {"d-", "l-", "f-"};
        static constexpr const char* old[] = {"i-", "j-", "g-"};
        int s = species - 1;
        if (age <= 18) {
            prefix = young[s];
        } else if (age <= 50) {
            prefix = grown[s];
        } else {
            prefix = old[s];
            // Old pets, like teens and elders further down, borrow the adult clip when their own
            // is not found.
            fallback = grown[s];
        }
    } else {
        auto band = bandOf(age);
        static constexpr const char* prefixes[] = {"", "p-", "c-", "t-", "a-", "e-"};
        prefix = prefixes[static_cast<int>(band)];
        if (band == Band::Teen || band == Band::Elder) fallback = "a-";
        if (band >= Band::Teen) gword = genderText(gender);
    }
    for (const std::string* text : {&style.first, &style.second, &style.third}) {
        std::string_view rest = *text;
        while (true) {
            auto comma = rest.find(',');
            // Commas are split off before brackets are looked at, so an alternative cannot contain
            // a comma. "walk(run), pose" gives the name "walk" with alternative "run", then the
            // name "pose".
            std::string_view entry = rest.substr(0, comma);
            auto open = entry.find('(');
            std::string_view name = cleanPart(entry.substr(0, open));
            std::string_view alternative;
            if (open != std::string_view::npos) {
                auto inner = entry.substr(open + 1);
                // With no closing bracket, find returns npos and the alternative takes the rest of
                // the entry.
                alternative = cleanPart(inner.substr(0, inner.find(')')));
            }
            // The alternative is tried only if the name added nothing at all; one clip out of five
            // angles is enough to skip it.
            bool added = !name.empty() && styleEntryClips(name, prefix, gword, fallback, lookup, out);
            if (!added && !alternative.empty()) styleEntryClips(alternative, prefix, gword, fallback, lookup, out);
            // Must come before the advance: npos + 1 wraps to 0, so the loop would read the last
            // entry forever.
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return out;
}

bool styleEntryClips(std::string_view entry, std::string_view prefix, std::string_view genderWord,
                     std::string_view fallbackPrefix, const ClipLookup& lookup, std::vector<LocoClip>& out) {
    if (!lookup) return false;
    // Lower case is used only to sort the entry into a class; the look-up gets the entry's own
    // spelling.
    std::string low = lower(entry);
    // "stepInPlace" contains "step" but is one clip without angles, so it is kept out of the turn
    // class and handled like a pose.
    bool hasStepInPlace = low.find("stepinplace") != std::string::npos;
    bool turnLike = low.find("turn") != std::string::npos || (low.find("step") != std::string::npos && !hasStepInPlace);
    bool poseLike = low.find("pose") != std::string::npos || hasStepInPlace;
    // Turns, steps and poses carry no gender word: "walk-alt0-normal" is looked up as
    // "a-female-walk-alt0-normal", but "turnAndGo-alt" as "a-turnAndGo-alt-0" up to "-180".
    std::string body = std::string(turnLike || poseLike ? std::string_view() : genderWord) + std::string(entry);
    bool any = false;
    static constexpr int kAngles[] = {0, 45, 90, 135, 180};
    for (int i = 0; i < (turnLike ? 5 : 1); ++i) {
        std::string tail = turnLike ? body + "-" + std::to_string(kAngles[i]) : body;
        auto clip = lookup(std::string(prefix) + tail);
        // The fallback works per angle, so one entry can mix both prefixes. It is not tried when
        // the first look-up finds a clip that the kind test below then drops.
        if (!clip && !fallbackPrefix.empty()) clip = lookup(std::string(fallbackPrefix) + tail);
        if (clip && clip->kind != 0 && (clip->kind != 100 || clip->speed > 0)) {
            out.push_back(std::move(*clip));
            any = true;
        }
    }
    return any;
}

std::optional<LocoClip> firstClipOfKind(const std::vector<LocoClip>& clips, int kind) {
    for (const auto& c : clips)
        if (c.kind == kind) return c;
    return std::nullopt;
}

std::optional<LocoClip> secondClipOfKind(const std::vector<LocoClip>& clips, int kind) {
    bool seen = false;
    for (const auto& c : clips) {
        if (c.kind != kind) continue;
        if (seen) return c;
        seen = true;
    }
    return std::nullopt;
}

std::optional<TurnClipName> turnInPlaceFromStyle(const std::vector<LocoClip>& clips, float from, float to) {
    if (!std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
    int n = turnSteps(from, to);
    if (n == 0) return std::nullopt;
    // The wanted turn is rounded to whole eighths. If it is -90 degrees and the first matching
    // clip turns +90, that clip is returned as mirrored with the angle -90.
    float wanted = static_cast<float>(n) * kQuarterPi;
    for (const auto& c : clips)
        if (c.kind == 8 && turnMatches(c.turn, wanted))
            return TurnClipName{c.name, mirroredFor(c.turn, wanted), wanted};
    return std::nullopt;
}

// Position in the list gives each match its role: first is the short clip, second the full one,
// third the short R clip and fourth the full R clip. Reordering a style's entries therefore swaps
// names.
std::optional<StepClipNames> stepClipNamesFromStyle(const std::vector<LocoClip>& clips, int kind, float from,
                                                    float to) {
    if (!std::isfinite(from) || !std::isfinite(to)) return std::nullopt;
    float wanted = static_cast<float>(turnSteps(from, to)) * kQuarterPi;
    // Points into the caller's list; the names are copied out before returning, so nothing refers
    // to it afterwards.
    std::vector<const LocoClip*> found;
    for (const auto& c : clips) {
        if (found.size() == 4) break;
        if (c.kind == kind && turnMatches(c.turn, wanted)) found.push_back(&c);
    }
    // Only the short clip is required; the other names may come back empty. Its turn alone decides
    // the mirrored flag for all four.
    if (found.empty() || found[0]->name.empty()) return std::nullopt;
    auto nameAt = [&](std::size_t i) { return i < found.size() ? found[i]->name : std::string(); };
    return StepClipNames{nameAt(1), nameAt(0), mirroredFor(found[0]->turn, wanted), wanted, nameAt(3), nameAt(2)};
}

} // namespace ts2::sim
