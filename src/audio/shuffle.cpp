/*
 * Draws songs in a shuffled order that one seed reproduces, and turns a station's song switches
 * into bytes and back. Both kinds of draw share one position in a permutation of indexes; when it
 * has run through, whichever is called next shuffles anew. The parser reads the layout that the
 * encoder writes and refuses a wrong length, magic or marker.
 */
#include "audio/shuffle.hpp"

#include <utility>

namespace ts2::audio {

// The position starts at the end, so the first draw shuffles. The order's size comes from the
// member songs, which is declared first and so is filled first.
Shuffle::Shuffle(std::vector<std::uint64_t> songList, std::uint32_t seed)
    : songs(std::move(songList)), order(songs.size(), 0), position(songs.size()), generator(seed) {}

void shuffleSongs(Shuffle& s) {
    for (std::size_t i = 0; i < s.order.size(); ++i) s.order[i] = i;
    for (std::size_t n = s.order.size(); n >= 2; --n) {
        const std::uint32_t r = static_cast<std::uint32_t>(s.generator());
        const std::size_t j = r % n;
        std::swap(s.order[n - 1], s.order[j]);
    }
    // If the last pass ended on index 2 and the new order is 2, 0, 1, this gives 0, 2, 1; a single
    // song has to repeat.
    if (s.played && s.order.size() >= 2 && s.order[0] == s.lastIndex) std::swap(s.order[0], s.order[1]);
    s.position = 0;
}

std::uint64_t Shuffle::advance() {
    if (position >= order.size()) shuffleSongs(*this);
    lastIndex = order[position];
    played = true;
    ++position;
    return songs[lastIndex];
}

std::uint64_t Shuffle::current() {
    if (position >= order.size()) shuffleSongs(*this);
    return songs[order[position]];
}

namespace {

std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

} // namespace

std::optional<StationSettings> parseStationSettings(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 10) return std::nullopt;
    if (u32At(bytes, 0) != kStationSettingsMagic) return std::nullopt;
    if ((bytes[4] | (bytes[5] << 8)) != 2) return std::nullopt;
    const std::uint64_t count = u32At(bytes, 6);
    // Two records need exactly 10 + 18 = 28 bytes; the 64-bit count keeps the product from
    // wrapping.
    if (bytes.size() != 10 + 9 * count) return std::nullopt;
    StationSettings settings;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 10 + 9 * i;
        if (u32At(bytes, at) != kStationRecordMarker) return std::nullopt;
        settings[u32At(bytes, at + 4)] = bytes[at + 8] != 0;
    }
    return settings;
}

std::vector<std::uint8_t> encodeStationSettings(const StationSettings& settings) {
    std::vector<std::uint8_t> out;
    out.reserve(10 + 9 * settings.size());
    putU32(out, kStationSettingsMagic);
    out.push_back(2);
    out.push_back(0);
    putU32(out, static_cast<std::uint32_t>(settings.size()));
    for (const auto& [id, enabled] : settings) {
        putU32(out, kStationRecordMarker);
        putU32(out, id);
        out.push_back(enabled ? 1 : 0);
    }
    return out;
}

} // namespace ts2::audio
