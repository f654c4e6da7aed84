#pragma once
// The simulation's sound events as the sound system receives them, and the name of the sound
// variant an event plays: the game's "events" set says which of the event's details (surfaces,
// object quality, the speaking Sim's voice) pick the variant, and the alias table may rename it.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ts2::audio {

// The Sim who makes a sound, from its person data.
struct Speaker {
    std::int16_t age = 0;
    std::int16_t sex = 0;
    std::int16_t voiceFlags = 0;
    std::int16_t voice = 0;
    std::int16_t teenVoice = 0;
    std::int16_t species = 0;
};

struct SoundDetails {
    std::optional<std::string> destSurface;
    std::optional<std::string> sourceSurface;
    std::optional<std::string> objectQuality;
    std::optional<Speaker> speaker;
};

// A simulation sound event as the game controller hands it over.
struct ObjectSoundEvent {
    std::string name;
    std::int16_t object = 0;
    bool stop = false;
    std::optional<SoundDetails> details;
    std::optional<std::array<float, 3>> position;
};

// The variant flag bits that change a sound's name.
inline constexpr std::uint32_t kDestSurfaceFlag = 1u << 1;
inline constexpr std::uint32_t kSourceSurfaceFlag = 1u << 2;
inline constexpr std::uint32_t kObjectQualityFlag = 1u << 14;
inline constexpr std::uint32_t kVoxFlag = 1u << 18;
inline constexpr std::uint32_t kAliasFlag = 1u << 20;

// The variant words of one "events" entry, comma-separated, as a mask.
std::uint32_t parseEventFlags(std::string_view value);
// The mask with the alias bit, and the vox bit for names beginning "vox".
std::uint32_t eventNameFlags(std::string_view eventName, std::uint32_t mask);
// Aliases: CRC-32 of the lower-cased alias name to the target name as written.
std::string soundName(std::string_view eventName, std::uint32_t mask, const SoundDetails& details,
                      const std::map<std::uint32_t, std::string>& aliases);
std::string voiceCode(const Speaker& speaker);
char voiceVariantLetter(const Speaker& speaker);

} // namespace ts2::audio
