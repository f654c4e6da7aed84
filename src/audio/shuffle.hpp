#pragma once
// A station's or music category's songs in a shuffled order that a 32-bit seed reproduces, and
// the small file in which a radio station keeps which of its songs play.
#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace ts2::audio {

class Shuffle {
public:
    Shuffle(std::vector<std::uint64_t> songs, std::uint32_t seed);
    // Both need a non-empty song list.
    std::uint64_t advance();
    std::uint64_t current();

    std::vector<std::uint64_t> songs;
    std::vector<std::uint64_t> order;
    std::uint64_t position = 0;
    bool played = false;
    std::uint64_t lastIndex = 0;
    std::mt19937 generator;
};

// A new permutation, from its start; the song that ended the last pass never opens the next.
void shuffleSongs(Shuffle& shuffle);

// Song id to enabled; a song without an entry plays.
using StationSettings = std::map<std::uint32_t, bool>;

inline constexpr std::uint32_t kStationSettingsMagic = 0x2BEA4862;
inline constexpr std::uint32_t kStationRecordMarker = 0xCBA908E1;

std::optional<StationSettings> parseStationSettings(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> encodeStationSettings(const StationSettings& settings);

} // namespace ts2::audio
