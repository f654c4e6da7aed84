/*
 * Builds the name of the sound variant that an event plays. A comma-separated word list becomes a
 * bit mask, the mask gains bits that depend on the event's name, and the set bits then append
 * details or swap the name through the alias table. The speaker's detail is a short code worked
 * out from age, sex, species and voice numbers.
 */
#include "audio/event_names.hpp"

#include "formats/resource_key.hpp"
#include "platform/lowercase.hpp"

#include <array>

namespace ts2::audio {

namespace {

struct FlagWord {
    int bit;
    std::string_view word;
};

constexpr std::array<FlagWord, 19> kFlagWords{{
    {1, "destsurfacetype"},
    {2, "sourcesurfacetype"},
    {3, "cleaningskill"},
    {4, "cookingskill"},
    {5, "socialskill"},
    {6, "repairskill"},
    {7, "gardeningskill"},
    {8, "musicskill"},
    {9, "creativeskill"},
    {10, "literacyskill"},
    {11, "physicalskill"},
    {12, "logicskill"},
    {14, "objectquality"},
    {15, "objectqualityeffect"},
    {16, "destfootstep"},
    {17, "sourcefootstep"},
    {18, "vox"},
    {19, "stitcher"},
    {20, "alias"},
}};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    return s;
}

} // namespace

// Words are trimmed and compared in lower case, and unknown ones are ignored: "Vox,
// DestSurfaceType" sets bits 18 and 1, so the mask is 0x40002.
std::uint32_t parseEventFlags(std::string_view value) {
    std::uint32_t mask = 0;
    while (!value.empty()) {
        const std::size_t comma = value.find(',');
        const std::string word = lowercase(trimmed(value.substr(0, comma)));
        for (const auto& f : kFlagWords)
            if (word == f.word) mask |= 1u << f.bit;
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return mask;
}

std::uint32_t eventNameFlags(std::string_view eventName, std::uint32_t mask) {
    mask |= kAliasFlag;
    if (eventName.size() >= 3 && eventName.substr(0, 3) == "vox") mask |= kVoxFlag;
    return mask;
}

std::string soundName(std::string_view eventName, std::uint32_t mask, const SoundDetails& details,
                      const std::map<std::uint32_t, std::string>& aliases) {
    std::string name(eventName);
    // Going from low to high bits fixes the order of the suffixes and leaves the alias, bit 20,
    // for last, so it is looked up under the full name: "step" with surfaces "wood" and "tile" is
    // searched as "step_wood_tile". A flag whose detail is absent adds nothing.
    for (int bit = 0; bit < 32; ++bit) {
        if ((mask & (1u << bit)) == 0) continue;
        switch (bit) {
        case 1:
            if (details.destSurface) name += "_" + *details.destSurface;
            break;
        case 2:
            if (details.sourceSurface) name += "_" + *details.sourceSurface;
            break;
        case 14:
            if (details.objectQuality) name += "_" + *details.objectQuality;
            break;
        case 18:
            if (details.speaker) name += "_" + voiceCode(*details.speaker);
            break;
        case 20: {
            const auto it = aliases.find(dbpf::crc32(lowercase(name)));
            if (it != aliases.end()) name = it->second;
            break;
        }
        default: break;
        }
    }
    return name;
}

char voiceVariantLetter(const Speaker& s) {
    if ((s.voiceFlags & 1) != 0) return 'g';
    if (s.species != 0 || s.teenVoice != 0) return 'a';
    const int count = (s.age > 18 && s.age <= 50) ? 2 : 1;
    int r = s.voice % count;
    // C++ remainders keep the sign: voice -3 with a count of 2 gives -1, which moves up to 1 and
    // letter 'b'.
    if (r < 0) r += count;
    return static_cast<char>('a' + r);
}

// With voiceFlags and teenVoice 0, a human of 30 with sex 1 and voice 1 gives "afb", one of 8
// gives "ca", and species 1 above age 15 gives "nda". Below age 3 the stage letter stands alone.
std::string voiceCode(const Speaker& s) {
    const bool human = s.species == 0;
    char stage = 'n';
    if (human) {
        if (s.age > 18 && s.teenVoice != 0) stage = 't';
        else if (s.age <= 1) stage = 'b';
        else if (s.age == 2) stage = 'p';
        else if (s.age <= 15) stage = 'c';
        else if (s.age <= 18) stage = 't';
        else if (s.age <= 50) stage = 'a';
        else stage = 'e';
    }
    std::string code(1, stage);
    if ((human && s.age <= 2) || s.age < 3) return code;
    if (s.age <= 15) return code + voiceVariantLetter(s);
    if (human) code += s.sex == 0 ? 'm' : s.sex == 1 ? 'f' : '?';
    else code += s.species == 1 ? 'd' : s.species == 2 ? 'l' : s.species == 3 ? 'k' : '?';
    return code + voiceVariantLetter(s);
}

} // namespace ts2::audio
