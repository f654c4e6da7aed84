/*
 * Checks how a sound event's name grows into the name that is looked up. Flag words become bits,
 * the bits choose which details are appended, and the result may be swapped for an alias. The
 * voice code is one such detail, built from the speaker's age, sex, voice and species.
 */
#include "audio/event_names.hpp"

#include "formats/resource_key.hpp"

#include <gtest/gtest.h>

namespace ts2::audio {
namespace {

// Words are trimmed and matched in either case, and unknown ones are skipped. Bit 20 is added to
// each name tested, while bit 18 needs a lowercase "vox_" prefix.
TEST(EventNames, FlagWords) {
    EXPECT_EQ(parseEventFlags(""), 0u);
    EXPECT_EQ(parseEventFlags("  DestSurfaceType ,\tvox "), (1u << 1) | (1u << 18));
    EXPECT_EQ(parseEventFlags("objectquality,nonsense,alias"), (1u << 14) | (1u << 20));
    EXPECT_EQ(eventNameFlags("door_open", 0), 1u << 20);
    EXPECT_EQ(eventNameFlags("vox_laugh", 0), (1u << 20) | (1u << 18));
    EXPECT_EQ(eventNameFlags("VOX_laugh", 0), 1u << 20);
}

// The parameters are ordered by how often the cases need them, not as in Speaker, whose order is
// age, sex, flags, voice, teen, species. The casts are needed because braces refuse narrowing from
// int.
Speaker speaker(int age, int sex, int voice = 0, int species = 0, int teen = 0, int flags = 0) {
    return Speaker{static_cast<std::int16_t>(age),   static_cast<std::int16_t>(sex),
                   static_cast<std::int16_t>(flags), static_cast<std::int16_t>(voice),
                   static_cast<std::int16_t>(teen),  static_cast<std::int16_t>(species)};
}

// Unknown sex or species shows as "?". Teens get "a" even with voice 1, which gives adults "b",
// and flag 1 puts "g" in place of the voice letter.
TEST(EventNames, VoiceCodes) {
    const std::vector<std::pair<Speaker, std::string>> cases{
        {speaker(30, 0, 3), "amb"},
        {speaker(30, 0, 4), "ama"},
        {speaker(60, 1), "efa"},
        {speaker(10, 0), "ca"},
        {speaker(1, 0), "b"},
        {speaker(2, 1), "p"},
        {speaker(17, 1), "tfa"},
        {speaker(25, 0, 1, 0, 1), "tma"},
        {speaker(25, 1, 1, 0, 1), "tfa"},
        {speaker(20, 0, 0, 3), "nka"},
        {speaker(2, 0, 0, 1), "n"},
        {speaker(10, 0, 0, 2), "na"},
        {speaker(20, 0, 0, 7), "n?a"},
        {speaker(30, 5), "a?a"},
        {speaker(40, 0, 1, 0, 0, 1), "amg"},
        {speaker(5, 0, 0, 0, 0, 1), "cg"},
    };
    for (const auto& [s, code] : cases) EXPECT_EQ(voiceCode(s), code) << code;
}

TEST(EventNames, SoundNameAppendsDetailsThenAliases) {
    SoundDetails d;
    d.destSurface = "wood";
    d.sourceSurface = "tile";
    d.speaker = speaker(30, 1, 1);
    const std::map<std::uint32_t, std::string> none;
    EXPECT_EQ(soundName("step", (1u << 1) | (1u << 2), d, none), "step_wood_tile");
    EXPECT_EQ(soundName("step", (1u << 14), d, none), "step");
    EXPECT_EQ(soundName("vox_hi", eventNameFlags("vox_hi", 0), d, none), "vox_hi_afb");
    const std::map<std::uint32_t, std::string> aliases{{dbpf::crc32("step_wood"), "Floor_Step"},
                                                       {dbpf::crc32("floor_step"), "never"}};
    // "STEP" becomes "step_wood", whose hash finds "Floor_Step". That name is returned as spelled
    // and not looked up again, or "never" would come out.
    EXPECT_EQ(soundName("STEP", eventNameFlags("STEP", 1u << 1), d, aliases), "Floor_Step");
    SoundDetails empty;
    EXPECT_EQ(soundName("step", 1u << 1, empty, none), "step");
}

} // namespace
} // namespace ts2::audio
