/*
 * Covers the song shuffle and the station settings file. The shuffle must give the same order for
 * the same seed and avoid direct repeats, with current showing what advance will return. Settings
 * files are built byte by byte with header and record, to check what the parser refuses, and then
 * written by the encoder and read back.
 */
#include "audio/shuffle.hpp"

#include <gtest/gtest.h>

namespace ts2::audio {
namespace {

TEST(Shuffle, ReproducibleAndNeverRepeatsAcrossPasses) {
    const std::vector<std::uint64_t> songs{10, 11, 12, 13, 14};
    Shuffle a(songs, 77);
    Shuffle b(songs, 77);
    // Zero is no song in these lists, so the first comparison cannot fail by chance. 500 draws
    // from five songs cross many pass boundaries, where a repeat could occur.
    std::uint64_t last = 0;
    for (int i = 0; i < 500; ++i) {
        const std::uint64_t s = a.advance();
        EXPECT_EQ(s, b.advance());
        EXPECT_NE(s, last);
        last = s;
    }
    Shuffle two({1, 2}, 3);
    last = 0;
    for (int i = 0; i < 200; ++i) {
        const std::uint64_t s = two.advance();
        EXPECT_NE(s, last);
        last = s;
    }
    // With a single song a repeat cannot be avoided, so it is returned each time.
    Shuffle one({9}, 5);
    EXPECT_EQ(one.advance(), 9u);
    EXPECT_EQ(one.advance(), 9u);
}

TEST(Shuffle, CurrentNamesTheNextAdvance) {
    Shuffle s({1, 2, 3}, 1);
    for (int i = 0; i < 10; ++i) {
        const std::uint64_t c = s.current();
        EXPECT_EQ(s.current(), c);
        EXPECT_EQ(s.advance(), c);
    }
}

// The count fills only byte 6, so this helper is good for up to 255 records.
std::vector<std::uint8_t> header(std::uint32_t count) {
    return {0x62, 0x48, 0xEA, 0x2B, 2, 0, static_cast<std::uint8_t>(count), 0, 0, 0};
}
// Appends 9 bytes: marker, id, both with the low byte first, and the on flag.
void record(std::vector<std::uint8_t>& b, std::uint32_t id, std::uint8_t on, std::uint32_t marker = 0xCBA908E1) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(marker >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
    b.push_back(on);
}

// The length must fit the count exactly: a missing record or one extra byte refuses the file. An
// empty but valid file gives an empty map, not an empty optional. For a repeated id the later
// record wins.
TEST(StationSettingsFile, ValidAndInvalidFiles) {
    EXPECT_EQ(parseStationSettings(header(0)), StationSettings{});
    EXPECT_FALSE(parseStationSettings(header(1)));
    auto extra = header(0);
    extra.push_back(0);
    EXPECT_FALSE(parseStationSettings(extra));
    auto badVersion = header(0);
    badVersion[4] = 1;
    EXPECT_FALSE(parseStationSettings(badVersion));
    auto badMarker = header(1);
    record(badMarker, 5, 1, 0x12345678);
    EXPECT_FALSE(parseStationSettings(badMarker));
    EXPECT_FALSE(parseStationSettings(std::vector<std::uint8_t>(9, 0)));
    auto twice = header(2);
    record(twice, 5, 1);
    record(twice, 5, 0);
    EXPECT_EQ(parseStationSettings(twice), (StationSettings{{5, false}}));
}

TEST(StationSettingsFile, RoundTripsInIdOrder) {
    const StationSettings s{{0xFFFFFFF0u, true}, {3, false}, {70, true}};
    const auto bytes = encodeStationSettings(s);
    EXPECT_EQ(bytes.size(), 10u + 27u);
    // Byte 14 follows the 10-byte header and the first 4-byte marker, so it is the low byte of the
    // smallest id.
    EXPECT_EQ(bytes[14], 3);
    EXPECT_EQ(parseStationSettings(bytes), s);
}

} // namespace
} // namespace ts2::audio
