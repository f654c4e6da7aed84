/*
 * Pins the name hashes to fixed numbers and checks that keys differing just in the high instance
 * stay apart. The hashes identify resources by name, so a changed result here means that existing
 * names no longer match.
 */
#include "formats/resource_key.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace ts2::dbpf;

TEST(NameHashes, KnownValues) {
    EXPECT_EQ(crc24(""), 0xB704CEu);
    EXPECT_EQ(crc24("abc"), 0xBA1C7Bu);
    EXPECT_EQ(crc32(""), 0xFFFFFFFFu);
    // The standard check value of CRC-32/MPEG-2 and of CRC-24/OPENPGP.
    EXPECT_EQ(crc32("123456789"), 0x0376E6E7u);
    EXPECT_EQ(crc24("123456789"), 0x21CF02u);
    // The single instance is the 24-bit hash with 0x7F as its top byte; the pair form below uses
    // 0xFF there and adds the 32-bit hash as its second number.
    EXPECT_EQ(instanceOfName(""), 0x7FB704CEu);
    EXPECT_EQ(instanceOfName("abc"), 0x7FBA1C7Bu);
    EXPECT_EQ(instanceOfName("ABC"), 0x7FBA1C7Bu);
    EXPECT_EQ(instancePairOfName("abc"), std::make_pair(0xFFBA1C7Bu, 0x9B73448Cu));
}

TEST(NameHashes, OnlyAsciiLettersAreLowered) {
    // "\xC3\x84" is a two-byte character: its bytes must stay as they are.
    EXPECT_NE(instanceOfName("\xC3\x84"), instanceOfName("\xE3\xA4"));
    EXPECT_EQ(instanceOfName("A\xC3\x84Z"), instanceOfName("a\xC3\x84z"));
}

TEST(NameHashes, ListedNamesKeepTheBareCrc) {
    const auto listed = instancePairOfName("A-Teach-See_ANIM");
    EXPECT_EQ(listed.first >> 24, 0u);
    EXPECT_EQ(listed.first, crc24("a-teach-see_anim"));
    EXPECT_EQ(listed.second, crc32("a-teach-see_anim"));
    // One more letter makes the name unlisted, so the 0xFF top byte returns.
    EXPECT_EQ(instancePairOfName("a-teach-see_animx").first >> 24, 0xFFu);
    EXPECT_EQ(instancePairOfName("wall-wallpaperwcoffer-bump1_lifo").first >> 24, 0u);
}

TEST(ResourceKey, HighInstanceMakesADifferentKey) {
    const ResourceKey a{1, 2, 3, 0};
    const ResourceKey b{1, 2, 3, 1};
    EXPECT_NE(a, b);
    EXPECT_NE(ResourceKeyHash{}(a), ResourceKeyHash{}(b));
    std::unordered_set<ResourceKey> set{a, b, a};
    EXPECT_EQ(set.size(), 2u);
}
