/*
 * Checks readInteractionTable against tables built for many versions, in both the short and the
 * extended header form. The builders write the fields in file order, olderInteraction for versions
 * below 84 and the tests themselves for 84. Defaults, the order of an advertisement's numbers and
 * the place of its counts all depend on the version. trailingBytes is checked often because it
 * reveals a field read at the wrong size even when the values look right.
 */
#include "formats/interaction_table.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/byte_builder.hpp"
#include "support/error_text.hpp"

using ts2::test::ByteBuilder;
using ts2::ttab::readInteractionTable;

namespace {

ByteBuilder shortHeader(std::uint16_t version, std::uint16_t count) {
    ByteBuilder b;
    b.fixed("table", 64).u16(count).u16(version);
    if (version >= 9) b.u8(0xAA);
    return b;
}

ByteBuilder extendedHeader(std::uint32_t version, std::uint16_t count) {
    // Two 0xFFFF words where the short form has count and version mark the extended form; the real
    // version follows in 32 bits and the count comes last.
    ByteBuilder b;
    b.fixed("table", 64).u16(0xFFFF).u16(0xFFFF).u32(version).u32(0xDEADBEEF).u16(count);
    return b;
}

// The six words every version stores after its trees (and counts).
void commonWords(ByteBuilder& b, std::uint32_t flags, std::uint32_t index) {
    b.u32(flags).u32(index).u32(1).f32(0.25f).u32(50).u32(7);
}

// An interaction of a version below 84 with one advertisement (words 5, 1, 2)
// in its first group and none elsewhere.
void olderInteraction(ByteBuilder& b, std::uint32_t v, std::uint32_t flags, std::uint32_t index) {
    b.u16(0x1000).u16(0x1001);
    if (v < 68) {
        // The group counts are written before the common words but their entries only at the very
        // end, so the reader has to keep the counts until then. There is one group below version
        // 68, seven up to 82 and eleven in 83.
        b.u32(1);
        commonWords(b, flags, index);
    } else {
        const int groups = v < 83 ? 7 : 11;
        for (int g = 0; g < groups; ++g) b.u32(g == 0 ? 1 : 0);
        commonWords(b, flags, index);
        if (v >= 69) b.u16(0x22);
        if (v >= 70) b.u32(0x33);
        if (v >= 74) b.f32(0.75f);
        if (v >= 76) b.u32(0x44).u32(0x55);
    }
    // Below version 84 the order is first, second, personalityType. Version 84 puts
    // personalityType in front, so the same 5, 1, 2 reads differently there.
    b.u16(5).u16(1).u16(2);
}

std::string errorReading(const ByteBuilder& b) {
    return ts2::test::errorOf([&] { readInteractionTable(b.span()); });
}

} // namespace

TEST(InteractionTable, HeaderForms) {
    ByteBuilder v8 = shortHeader(8, 0);
    ASSERT_EQ(v8.size(), 68u);
    const auto t8 = readInteractionTable(v8.span());
    EXPECT_EQ(t8.name, "table");
    EXPECT_EQ(t8.version, 8u);
    EXPECT_TRUE(t8.interactions.empty());

    ByteBuilder v9 = shortHeader(9, 0);
    EXPECT_EQ(readInteractionTable(v9.span()).trailingBytes, 0u);
    v9.bytes.pop_back();
    EXPECT_EQ(errorReading(v9), "BinaryReader: unexpected end of data");

    EXPECT_EQ(errorReading(shortHeader(7, 0)), "ttab: unknown version");
    ByteBuilder tiny;
    tiny.zeros(63);
    EXPECT_EQ(errorReading(tiny), "BinaryReader: unexpected end of data");

    // The extended form has no lower version bound: version 7 reads as an old table.
    ByteBuilder ext = extendedHeader(7, 1);
    olderInteraction(ext, 7, 0x50, 3);
    const auto t7 = readInteractionTable(ext.span());
    EXPECT_EQ(t7.version, 7u);
    ASSERT_EQ(t7.interactions.size(), 1u);
    EXPECT_EQ(t7.interactions[0].flags, 0u);
    EXPECT_EQ(t7.interactions[0].index, 3u);
}

TEST(InteractionTable, FieldsByVersion) {
    struct Case {
        std::uint32_t version;
        std::size_t groups;
        std::uint16_t settingB;
        std::uint32_t settingC;
        float memoryFactor;
        std::uint32_t iconA;
        std::uint32_t flags; // stored 0x50
    };
    // Each row sits at or next to a version where a field appears. Before that the field has a
    // default: settingB 0, settingC 3, memoryFactor 0.5 and both icons 0. Stored flags of 0x50
    // read as 0 until version 82.
    const Case cases[] = {
        {10, 1, 0, 3, 0.5f, 0, 0},
        {67, 1, 0, 3, 0.5f, 0, 0},
        {68, 7, 0, 3, 0.5f, 0, 0},
        {69, 7, 0x22, 3, 0.5f, 0, 0},
        {70, 7, 0x22, 0x33, 0.5f, 0, 0},
        {74, 7, 0x22, 0x33, 0.75f, 0, 0},
        {76, 7, 0x22, 0x33, 0.75f, 0x44, 0},
        {81, 7, 0x22, 0x33, 0.75f, 0x44, 0},
        {82, 7, 0x22, 0x33, 0.75f, 0x44, 0x50},
        {83, 11, 0x22, 0x33, 0.75f, 0x44, 0x50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ByteBuilder b = shortHeader(static_cast<std::uint16_t>(c.version), 2);
        olderInteraction(b, c.version, 0x50, 9);
        olderInteraction(b, c.version, 0x51, 10);
        const auto t = readInteractionTable(b.span());
        ASSERT_EQ(t.interactions.size(), 2u);
        const auto& it = t.interactions[0];
        EXPECT_EQ(it.actionTree, 0x1000);
        EXPECT_EQ(it.testTree, 0x1001);
        EXPECT_EQ(it.flags, c.flags);
        // The second interaction stores 0x51. Bit 0 survives in every version tested, so the
        // result is 1 before version 82 and 0x51 from then on. Reading it properly also proves the
        // first one ended at the right byte.
        EXPECT_EQ(t.interactions[1].flags, c.flags ^ 1u);
        EXPECT_EQ(it.index, 9u);
        EXPECT_EQ(it.attenuationCode, 1u);
        EXPECT_EQ(it.attenuationValue, 0x3E800000u);
        EXPECT_EQ(it.autonomy, 50u);
        EXPECT_EQ(it.settingA, 7u);
        EXPECT_EQ(it.settingB, c.settingB);
        EXPECT_EQ(it.settingC, c.settingC);
        // memoryFactor holds the float's raw bits as an integer, so they are copied into a float
        // before comparing.
        float mf;
        std::memcpy(&mf, &it.memoryFactor, 4);
        EXPECT_EQ(mf, c.memoryFactor);
        EXPECT_EQ(it.iconA, c.iconA);
        EXPECT_EQ(it.iconB, c.iconA ? 0x55u : 0u);
        ASSERT_EQ(it.advertisements.size(), c.groups);
        ASSERT_EQ(it.advertisements[0].size(), 1u);
        EXPECT_EQ(it.advertisements[0][0].first, 5);
        EXPECT_EQ(it.advertisements[0][0].second, 1);
        EXPECT_EQ(it.advertisements[0][0].personalityType, 2);
        EXPECT_TRUE(it.advertisementTables.empty());
        EXPECT_EQ(t.trailingBytes, 0u);
    }
}

TEST(InteractionTable, Version84Advertisements) {
    ByteBuilder b = shortHeader(84, 1);
    b.u16(1).u16(2);
    commonWords(b, 0x50, 4);
    b.u16(0x22).u32(0x33).f32(0.5f).u32(0x44).u32(0x55);
    // In version 84 each count stands directly before what it counts, unlike the older layout. The
    // tables add one more level: one table, two lists, the first empty and the second holding (9,
    // 8, 7) and (6, 5, 4).
    b.u32(2).u32(1).u16(5).u16(1).u16(2).u32(0);                             // two groups: [(5,1,2)], []
    b.u32(1).u32(2).u32(0).u32(2).u16(9).u16(8).u16(7).u16(6).u16(5).u16(4); // one table of two lists
    b.u8(0xEE);
    const auto t = readInteractionTable(b.span());
    const auto& it = t.interactions.at(0);
    EXPECT_EQ(it.flags, 0x50u);
    ASSERT_EQ(it.advertisements.size(), 2u);
    EXPECT_EQ(it.advertisements[0][0].personalityType, 5);
    EXPECT_EQ(it.advertisements[0][0].first, 1);
    EXPECT_EQ(it.advertisements[0][0].second, 2);
    EXPECT_TRUE(it.advertisements[1].empty());
    ASSERT_EQ(it.advertisementTables.size(), 1u);
    ASSERT_EQ(it.advertisementTables[0].size(), 2u);
    EXPECT_TRUE(it.advertisementTables[0][0].empty());
    ASSERT_EQ(it.advertisementTables[0][1].size(), 2u);
    EXPECT_EQ(it.advertisementTables[0][1][1].personalityType, 6);
    EXPECT_EQ(it.advertisementTables[0][1][1].first, 5);
    EXPECT_EQ(it.advertisementTables[0][1][1].second, 4);
    EXPECT_EQ(t.trailingBytes, 1u);
}

TEST(InteractionTable, CountsAreCappedAndCheckedAgainstTheData) {
    auto v84 = [](std::uint32_t groups, std::uint32_t entries, std::size_t padding) {
        ByteBuilder b = shortHeader(84, 1);
        b.u16(1).u16(2);
        commonWords(b, 0, 0);
        b.u16(0).u32(0).u32(0).u32(0).u32(0);
        b.u32(groups).u32(entries);
        b.zeros(padding);
        return b;
    };
    EXPECT_EQ(errorReading(v84(65537, 0, 0)), "ttab: count too large");
    EXPECT_EQ(errorReading(v84(1, 65537, 0)), "ttab: count too large");
    // 65536 passes the cap; without the bytes for it, it is refused before anything is reserved.
    EXPECT_EQ(errorReading(v84(65536, 0, 0)), "ttab: count larger than the data");
    EXPECT_EQ(errorReading(v84(1, 65536, 4)), "ttab: count larger than the data");
    // Two entries of three 16-bit numbers need 12 bytes, so 11 are refused. The accepted case
    // below has 4 more, which hold the zero count of the advertisement tables.
    EXPECT_EQ(errorReading(v84(1, 2, 11)), "ttab: count larger than the data");
    EXPECT_EQ(readInteractionTable(v84(1, 2, 4 + 12).span()).interactions[0].advertisements[0].size(), 2u);

    ByteBuilder old = shortHeader(60, 1);
    old.u16(1).u16(2).u32(3);
    commonWords(old, 0, 0);
    // Three entries need 18 bytes, one more than there are, so the older layout is checked against
    // the remaining data too.
    old.zeros(17);
    EXPECT_EQ(errorReading(old), "ttab: count larger than the data");

    EXPECT_EQ(errorReading(shortHeader(84, 2)), "ttab: count larger than the data");
    ByteBuilder cut = shortHeader(84, 1);
    // The least a version 84 interaction can take is 54 bytes: 4 for the trees, 24 for the common
    // words, 18 for the settings and icons, and 4 each for the group and table counts.
    cut.zeros(53);
    EXPECT_EQ(errorReading(cut), "ttab: count larger than the data");
    cut.zeros(1); // 54 bytes: room for the fixed fields, then a count runs past the end
    // This is the low byte of the group count. The one group it announces takes its own count from
    // the last four bytes, so nothing is left for the table count.
    cut.bytes[cut.size() - 8] = std::byte{1};
    EXPECT_EQ(errorReading(cut), "BinaryReader: unexpected end of data");
}

TEST(InteractionTable, Find) {
    ByteBuilder b = shortHeader(10, 3);
    olderInteraction(b, 10, 0, 4);
    olderInteraction(b, 10, 1, 0xFFFFFFFF);
    olderInteraction(b, 10, 2, 4);
    const auto t = readInteractionTable(b.span());
    // Interactions 0 and 2 share index 4, and the first one wins. The stored 0xFFFFFFFF is found
    // as -1.
    EXPECT_EQ(t.find(4), &t.interactions[0]);
    EXPECT_EQ(t.find(-1), &t.interactions[1]);
    EXPECT_EQ(t.find(5), nullptr);
}

TEST(InteractionTable, ClosingText) {
    struct Case {
        std::uint32_t version;
        ByteBuilder tail;
        std::string text;
        std::size_t trailing;
    };
    ByteBuilder zeroWord;
    zeroWord.u32(0);
    ByteBuilder prefixed;
    prefixed.u32(5).raw("hello");
    ByteBuilder varLength;
    varLength.str7("hi").u8(0xEE);
    ByteBuilder longLength;
    std::string big(200, 'x');
    longLength.str7(big);
    // The closing text starts at version 71, so in version 70 the same zero word is left over as 4
    // trailing bytes. The length may be a full word, as for "hello", or the compact form str7
    // writes. A length of 200 no longer fits in seven bits, which tests a longer prefix. A table
    // that ends without a text gives an empty one, not an error.
    const Case cases[] = {
        {71, zeroWord, "", 0},    {70, zeroWord, "", 4},    {71, prefixed, "hello", 0},
        {71, varLength, "hi", 1}, {90, longLength, big, 0}, {71, ByteBuilder{}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        ByteBuilder b = extendedHeader(c.version, 0);
        b.raw(c.tail.span());
        const auto t = readInteractionTable(b.span());
        EXPECT_EQ(t.text, c.text);
        EXPECT_EQ(t.trailingBytes, c.trailing);
    }
    // A short-form table never reads a text.
    ByteBuilder shortForm = shortHeader(84, 0);
    shortForm.u32(0);
    EXPECT_EQ(readInteractionTable(shortForm.span()).trailingBytes, 4u);

    ByteBuilder badLength = extendedHeader(71, 0);
    // Each of the five bytes has its top bit set, so the length never finishes. It has to be
    // refused as a bad length, not as missing data.
    badLength.u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80);
    EXPECT_EQ(errorReading(badLength), "BinaryReader: bad string length");
    ByteBuilder overLength = extendedHeader(71, 0);
    overLength.u8(3).raw("ab");
    EXPECT_EQ(errorReading(overLength), "BinaryReader: unexpected end of data");
}
