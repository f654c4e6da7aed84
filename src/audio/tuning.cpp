/*
 * Turns the text maps of sound properties into numbers for the tuning record and for single
 * tracks. Text passes through leadingNumber, is limited to a range and is then written to its
 * field; when no number comes out, the field keeps the value it had. The four tuning readers write
 * separate fields of one shared Tuning, so they can run in any order. Tracks take another path:
 * their keys are hexadecimal ids, matched after parsing, and their volume is put together only
 * once the whole map has been walked.
 */
#include "audio/tuning.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace ts2::audio {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A number in the general form (optional minus, digits, optional fraction, optional exponent;
// never a plus sign, an infinity or a hexadecimal form) at the start of the text.
std::optional<double> leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    text.remove_prefix(i);
    std::size_t end = 0;
    if (end < text.size() && text[end] == '-') ++end;
    const std::size_t digitsStart = end;
    while (end < text.size() && isDigit(text[end])) ++end;
    // Digits on both sides of the point count together, so ".5" and "5." are numbers while "-" and
    // "." are not.
    std::size_t digits = end - digitsStart;
    if (end < text.size() && text[end] == '.') {
        std::size_t f = end + 1;
        while (f < text.size() && isDigit(text[f])) ++f;
        digits += f - end - 1;
        end = f;
    }
    if (digits == 0) return std::nullopt;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t e = end + 1;
        if (e < text.size() && (text[e] == '-' || text[e] == '+')) ++e;
        const std::size_t expStart = e;
        while (e < text.size() && isDigit(text[e])) ++e;
        // The exponent is taken only when it has a digit; "2e" and "2e+" read as 2, with the rest
        // treated as trailing text.
        if (e > expStart) end = e;
    }
    double value = 0.0;
    // from_chars sees only the span scanned above, so words such as "inf" or "nan" never reach it,
    // and it does not depend on the locale.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + end, value, std::chars_format::general);
    // from_chars leaves value unchanged here, so the sign of the exponent decides: "1e-999" gives
    // 0 and "1e999" gives none.
    if (ec == std::errc::result_out_of_range) {
        // Too large for a double is not finite; too small is zero.
        bool tiny = false;
        const auto ePos = text.substr(0, end).find_first_of("eE");
        if (ePos != std::string_view::npos && ePos + 1 < end && text[ePos + 1] == '-') tiny = true;
        if (!tiny) return std::nullopt;
        return 0.0;
    }
    if (ec != std::errc{} || ptr == text.data()) return std::nullopt;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// The clamp is done in double before narrowing, so the float lies within the range whatever the
// text held.
void setClamped(const TextMap& map, std::string_view key, double lo, double hi, float& field) {
    if (const auto v = tuningNumber(map, key)) field = static_cast<float>(std::clamp(*v, lo, hi));
}

// Clamping comes first so that the integer cast is always in range; the fraction is then cut
// toward zero: 2.9 becomes 2, -0.5 becomes 0 and -7 becomes -1. Voices::makeRoom reads 0 and -1
// alike as no limit.
void setCount(double v, std::int32_t& field) {
    field = static_cast<std::int32_t>(std::trunc(static_cast<float>(std::clamp(v, -1.0, 4096.0))));
}

// Saturates at both ends, because casting a double outside the unsigned range is undefined.
// Fractions are dropped, so 3.9 becomes 3.
std::uint32_t toUnsigned(double v) {
    if (v <= 0.0) return 0;
    if (v >= 4294967295.0) return 4294967295u;
    return static_cast<std::uint32_t>(v);
}

// "0x" or "0X", then hexadecimal digits to the end, the value within 32 bits.
std::optional<std::uint32_t> propertyId(std::string_view key) {
    if (key.size() < 3 || key[0] != '0' || (key[1] != 'x' && key[1] != 'X')) return std::nullopt;
    // 64 bits leave room for one more digit on a full 32-bit value, so the check in the loop sees
    // the excess before it can wrap. The check is on the value and not on the digit count, so
    // leading zeros are accepted.
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < key.size(); ++i) {
        const char c = key[i];
        std::uint32_t d = 0;
        if (isDigit(c)) d = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
        else return std::nullopt;
        value = value * 16 + d;
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

} // namespace

std::optional<double> tuningNumber(const TextMap& map, std::string_view key) {
    const auto it = map.find(std::string(key));
    if (it == map.end()) return std::nullopt;
    return leadingNumber(it->second);
}

std::vector<double> tuningNumbers(const TextMap& map, std::string_view key) {
    std::vector<double> out;
    const auto it = map.find(std::string(key));
    if (it == map.end()) return out;
    std::string_view rest = it->second;
    // Each piece is read on its own, so text after a number does not end the list: "4 a,8,x,2"
    // gives 4 and 8, stopping at "x". An empty piece ends it too. Without a comma, substr takes
    // the whole rest and the loop ends after it.
    while (out.size() < 64) {
        const std::size_t comma = rest.find(',');
        const auto v = leadingNumber(rest.substr(0, comma));
        if (!v) break;
        out.push_back(*v);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return out;
}

void readPerformanceTuning(const TextMap& map, Tuning& t) {
    const auto levels = tuningNumbers(map, "MaxPlayingSoundsPerPerformanceLevel");
    // A short list changes only the first entries and the others keep their defaults; numbers past
    // the third are ignored. The lists below work the same way with their own sizes.
    for (std::size_t i = 0; i < std::min<std::size_t>(levels.size(), 3); ++i)
        setCount(levels[i], t.maxPlayingSounds[i]);
    const auto groups = tuningNumbers(map, "MaxPlayingSoundsPerPerformanceLevelByGroup");
    // The flat index is group * 3 + level, so the eighth number (k = 7) is group 2 at level 1.
    for (std::size_t k = 0; k < std::min<std::size_t>(groups.size(), 27); ++k)
        setCount(groups[k], t.maxPlayingSoundsByGroup[k]);
    const auto pitch = tuningNumbers(map, "SimSpeedPitchMultipliers");
    // The index is the simulation speed itself; Voices::place looks up entries 2 to 4 only.
    for (std::size_t i = 0; i < std::min<std::size_t>(pitch.size(), 5); ++i)
        t.simSpeedPitch[i] = static_cast<float>(std::clamp(pitch[i], 0.0, 8.0));
    const auto volume = tuningNumbers(map, "SimSpeedVolumeMultipliers");
    for (std::size_t i = 0; i < std::min<std::size_t>(volume.size(), 5); ++i)
        t.simSpeedVolume[i] = static_cast<float>(std::clamp(volume[i], 0.0, 8.0));
    setClamped(map, "SecondaryListenerInfluence", 0.0, 1.0, t.secondaryListenerInfluence);
    setClamped(map, "RolloffAspectRatio", 0.0, 1e6, t.rolloffAspectRatio);
    setClamped(map, "ListenerAttenuationPositionsScalar", -1000.0, 1000.0, t.listenerAttenuationPositionsScalar);
    setClamped(map, "2dMusicVolumeScalar", 0.0, 1.0, t.musicVolumeScalar2d);
}

void readListenerTuning(const TextMap& map, Tuning& t) {
    setClamped(map, "rolloff", 0.0, 1e6, t.rolloff);
    setClamped(map, "listenerminheight", -1000.0, 1000.0, t.listenerMinHeight);
    setClamped(map, "listenertocameraoffset", -1000.0, 1000.0, t.listenerToCameraOffset);
}

void readDippingTuning(const TextMap& map, Tuning& t) {
    setClamped(map, "sfxdippingvolume", 0.0, 1.0, t.sfxDippingVolume);
    setClamped(map, "voxdippingvolume", 0.0, 1.0, t.voxDippingVolume);
    setClamped(map, "musicdippingvolume", 0.0, 1.0, t.musicDippingVolume);
    // The text is in seconds and the field in milliseconds: "0.5" is stored as 500, and the clamp
    // limits the result to 60000.
    if (const auto v = tuningNumber(map, "dippingstarttime"))
        t.dippingStartMs = static_cast<double>(static_cast<float>(std::clamp(*v, 0.0, 60.0)) * 1000.0f);
    if (const auto v = tuningNumber(map, "dippingstoptime"))
        t.dippingStopMs = static_cast<double>(static_cast<float>(std::clamp(*v, 0.0, 60.0)) * 1000.0f);
}

void readMusicTuning(const TextMap& map, Tuning& t) {
    setClamped(map, "defaultmusicvolume", 0.0, 1.0, t.defaultMusicVolume);
    setClamped(map, "musicmindistance", 0.0, 1e6, t.musicMinDistance);
    setClamped(map, "musicmaxdistance", 0.0, 1e6, t.musicMaxDistance);
    setClamped(map, "musicpriority", 0.0, 1e6, t.musicPriority);
    // Unlike the dipping times, this value is already in milliseconds and is not scaled; only its
    // fraction is dropped.
    if (const auto v = tuningNumber(map, "trackfadeouttime"))
        t.trackFadeOutMs = static_cast<std::uint32_t>(static_cast<float>(std::clamp(*v, 0.0, 60000.0)));
}

Track readTrackSettings(const TextMap& map) {
    Track t;
    // 1024 stands for full volume in both parts, so a set that gives just one of them is scaled by
    // that one alone.
    double volumeA = 1024.0;
    double volumeB = 1024.0;
    // The map walks its keys in text order, and spellings of one id that differ in letter case are
    // separate keys; the last one in that order wins.
    for (const auto& [key, text] : map) {
        const auto id = propertyId(key);
        if (!id) continue;
        const auto v = leadingNumber(text);
        if (!v) continue;
        switch (*id) {
        case 0xFFF7B8DF: t.loop = *v != 0.0; break;
        case 0xFFCC156F: t.positional = *v != 0.0; break;
        case 0xFFAAB623: t.minDistance = static_cast<float>(std::clamp(*v, 0.0, 1e6)); break;
        case 0xFFA6A614: t.maxDistance = static_cast<float>(std::clamp(*v, 0.0, 1e6)); break;
        case 0xFF050A94: t.priority = static_cast<float>(std::clamp(*v, 0.0, 1e9)); break;
        case 0xFF90AAC8: volumeA = *v; break;
        case 0xFF53DBF3: volumeB = *v; break;
        case 0xFF595FFD: t.fadeMs = toUnsigned(*v); break;
        case 0xFFE1CF85: t.probability = toUnsigned(*v); break;
        case 0xFF303B1B: t.instanceMode = toUnsigned(*v); break;
        case 0xFF0150F2: t.rolloffFactor = static_cast<float>(std::clamp(*v, 0.0, 1e6)); break;
        case 0xFFFBD55D: t.song = *v != 0.0; break;
        default: break;
        }
    }
    // A factor of 0 would make rolloff() return full volume at every distance, so 0, and any
    // negative value clamped to it, becomes 1.
    if (t.rolloffFactor == 0.0f) t.rolloffFactor = 1.0f;
    // Both parts are needed, hence the product after the loop: 512 and 1024 give 0.5 * 1.0 = 0.5.
    // Values above 1 amplify, up to 16.
    t.volume = static_cast<float>(std::clamp((volumeA * 0x1p-10) * (volumeB * 0x1p-10), 0.0, 16.0));
    return t;
}

} // namespace ts2::audio
