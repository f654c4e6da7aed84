/*
 * Checks three readers of lot descriptions against records built field by field. The tolerant
 * reader takes many versions, throws when the front fields are cut and drops a damaged version 18
 * tail. The exact reader and the package reader accept one form each and answer anything else with
 * an empty result, so that what they accept can be written back byte for byte. The builders below
 * chain: a body goes into a front, and a front with a tail makes a full record.
 */
#include "formats/lot_description.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using namespace ts2::lotdesc;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// The body from the subversion on, every field the subversion has.
void appendBody(ByteBuilder& b, std::uint16_t sub, bool shortTexts = false) {
    b.u16(sub).u32(3).u32(4).u8(1).u8(2).u8(1);
    // Fields don't follow each other in the order of the subversions that brought them: the flags
    // of 5 and the texts of 6 come before the word list of 4.
    if (sub >= 5) b.u32(8);
    if (sub >= 6) {
        if (shortTexts) b.str7("Name").str7("Desc");
        else b.str32("Name").str32("Desc");
    }
    if (sub >= 4) b.u32(2).u32(0xA1).u32(0xA2);
    if (sub >= 7) b.u32(0x70);
    if (sub >= 8) b.u32(0x80);
    if (sub >= 9) b.u8(0x99).u32(0x9A).u32(0x9B);
    if (sub >= 10) b.u32(0x100);
    if (sub >= 11) b.u8(0x11);
}

// A lot description of the given version and subversion, up to and with word14.
ByteBuilder frontOf(std::uint16_t version, std::uint16_t sub) {
    ByteBuilder b;
    b.u16(version);
    appendBody(b, sub);
    // The extra text before version 10 and the extra word before 12 have no field to check. If the
    // reader failed to skip them, x or the lot number would come out wrong, so those checks cover
    // them.
    if (version < 10) b.str32("old");
    b.u32(20).u32(30).f32(1.5f);
    if (version < 12) b.u32(0xDEAD);
    b.u32(77);
    if (version >= 8) b.u8(3);
    if (version >= 11) b.str32("third");
    if (version > 12) b.u8(0);
    if (version > 13) b.u32(14);
    return b;
}

ByteBuilder fullRecord() {
    auto b = frontOf(18, 11);
    // The tail is a word, a byte, two more words, a signed entry count with four words per entry,
    // then a room count with pairs of 16-bit room and level.
    b.u32(0x18).u8(5).u32(6).u32(7);
    b.i32(1).u32(1).u32(2).u32(3).u32(4);
    b.u32(2).u16(3).u16(100).u16(5).u16(80);
    return b;
}

TEST(LotDescription, EveryVersionReadsItsFrontFields) {
    for (std::uint16_t version : {1, 7, 8, 9, 10, 11, 12, 13, 14, 17}) {
        for (std::uint16_t sub : {0, 3, 4, 5, 6, 7, 8, 9, 10, 11}) {
            SCOPED_TRACE(::testing::Message() << "version " << version << " subversion " << sub);
            const LotDescription d = readLotDescription(frontOf(version, sub).span());
            EXPECT_EQ(d.version, version);
            EXPECT_EQ(d.width, 3u);
            EXPECT_EQ(d.depth, 4u);
            EXPECT_EQ(d.lotType, 1);
            EXPECT_EQ(d.lotByte2, 2);
            EXPECT_EQ(d.creationOrientation, 1);
            EXPECT_EQ(d.flags, sub >= 5 ? 8u : 0u);
            EXPECT_EQ(d.name, sub >= 6 ? "Name" : "");
            EXPECT_EQ(d.description, sub >= 6 ? "Desc" : "");
            EXPECT_EQ(d.sub9Byte, sub >= 9 ? 0x99 : 0);
            EXPECT_EQ(d.sub9WordB, sub >= 9 ? 0x9Bu : 0u);
            EXPECT_EQ(d.x, 20u);
            EXPECT_EQ(d.y, 30u);
            EXPECT_EQ(d.elevation, 1.5f);
            EXPECT_EQ(d.lotNumber, 77u);
            // Before version 8 the record has no orientation of its own, and the result is 1, the
            // same as the creation orientation in the body.
            EXPECT_EQ(d.orientation, version >= 8 ? 3 : 1);
            EXPECT_EQ(d.thirdText, version >= 11 ? "third" : "");
            EXPECT_EQ(d.word14, version > 13 ? 14u : 0u);
            EXPECT_TRUE(d.roomLevels.empty());
        }
    }
}

TEST(LotDescription, Version18TailAndRoomLevels) {
    const LotDescription d = readLotDescription(fullRecord().span());
    EXPECT_EQ(d.word18, 0x18u);
    ASSERT_EQ(d.entries.size(), 1u);
    EXPECT_EQ(d.entries[0], (Entry{1, 2, 3, 4}));
    EXPECT_EQ(d.roomLevels, (std::map<std::int16_t, std::uint16_t>{{3, 100}, {5, 80}}));
    EXPECT_EQ(d.roomLevel(5), 80);
    // Room 4 isn't in the table, and a room without an entry counts as fully lit.
    EXPECT_EQ(d.roomLevel(4), 100);

    struct Case {
        std::vector<std::uint32_t> tail;
        std::map<std::int16_t, std::uint16_t> table;
    };
    // Each word after the count packs a pair, room in the low half and level in the high half.
    // Written little-endian, 5 | (80u << 16) becomes the two 16-bit values 5 and 80.
    const Case cases[] = {
        {{0}, {}},
        {{2, 5 | (80u << 16), 3 | (100u << 16)}, {}}, // rooms must rise
        {{2, 3 | (100u << 16), 5 | (80u << 16)}, {{3, 100}, {5, 80}}},
        {{1, 0 | (7u << 16)}, {{0, 7}}},
        {{1, 0xFFFF | (7u << 16)}, {{-1, 7}}}, // room numbers are compared unsigned, kept signed
    };
    for (const auto& c : cases) {
        auto b = frontOf(18, 11);
        b.u32(0x18).u8(0).u32(0).u32(0).i32(0);
        for (auto w : c.tail) b.u32(w);
        const auto r = readLotDescription(b.span());
        EXPECT_EQ(r.roomLevels, c.table);
        // The table keeps the stored level 7 for room 0; only the lookup overrides it.
        if (r.roomLevels.count(0)) {
            EXPECT_EQ(r.roomLevel(0), 100); // room 0 is always lit
        }
    }

    // Version 17 has no table, even when its end looks like one.
    auto v17 = frontOf(17, 11);
    // These bytes would be a count of one and room 3 at level 50.
    v17.u32(1).u16(3).u16(50);
    EXPECT_TRUE(readLotDescription(v17.span()).roomLevels.empty());
}

TEST(LotDescription, CutTailKeepsTheFront) {
    auto b = frontOf(18, 11);
    b.u32(0x18).u8(0).u32(0); // cut inside the skipped words
    const auto d = readLotDescription(b.span());
    EXPECT_EQ(d.lotNumber, 77u);
    // The word 0x18 was there in full, but the tail is taken whole or not at all, so it stays 0.
    EXPECT_EQ(d.word18, 0u);
    EXPECT_TRUE(d.entries.empty());

    auto badCount = frontOf(18, 11);
    // An entry count of −1 spoils the tail in the same way as a cut does.
    badCount.u32(0x18).u8(0).u32(0).u32(0).i32(-1).u32(0);
    const auto e = readLotDescription(badCount.span());
    EXPECT_EQ(e.word18, 0u);
    EXPECT_TRUE(e.roomLevels.empty()); // ends in a zero count

    auto cutFront = frontOf(12, 11);
    // Version 12 ends with the third text, so this removes its last two letters. That is front
    // data, and the reader throws instead of keeping what it has.
    cutFront.bytes.resize(cutFront.size() - 2);
    EXPECT_EQ(errorOf([&] { readLotDescription(cutFront.span()); }), "BinaryReader: unexpected end of data");
    // The name claims 50 bytes where only two follow.
    auto longText = ByteBuilder{}.u16(18).u16(6).u32(1).u32(1).u8(0).u8(0).u8(0).u32(0).u32(50).raw("ab");
    EXPECT_EQ(errorOf([&] { readLotDescription(longText.span()); }), "BinaryReader: unexpected end of data");
    EXPECT_EQ(errorOf([] { readLotDescription(ByteBuilder{}.u8(18).span()); }), "BinaryReader: unexpected end of data");
}

TEST(LotDescription, ExactRecordRoundTrips) {
    const auto b = fullRecord();
    const auto exact = readExactLotDescription(b.span());
    ASSERT_TRUE(exact.has_value());
    EXPECT_EQ(exact->body.name, "Name");
    EXPECT_EQ(exact->body.wordList, (std::vector<std::uint32_t>{0xA1, 0xA2}));
    EXPECT_EQ(exact->body.lateFields[0], std::byte{0x70});
    // The late fields are kept as raw bytes: 4 + 4 + 9 + 4 + 1 = 22 for subversions 7 to 11, so
    // index 21 is the single byte of subversion 11.
    EXPECT_EQ(exact->body.lateFields[21], std::byte{0x11});
    EXPECT_EQ(exact->orientation, 3);
    EXPECT_EQ(exact->byte18, 5);
    EXPECT_EQ(exact->word18c, 7u);
    EXPECT_EQ(exact->roomLevels, (std::vector<std::pair<std::int16_t, std::uint16_t>>{{3, 100}, {5, 80}}));
    EXPECT_EQ(writeLotDescription(*exact), b.bytes);

    // Anything but the one written form is refused.
    auto appended = b;
    appended.u8(0);
    EXPECT_FALSE(readExactLotDescription(appended.span()));
    auto cut = b;
    cut.bytes.pop_back();
    EXPECT_FALSE(readExactLotDescription(cut.span()));
    auto v17 = b;
    // Numbers are little-endian, so changing the low byte at offset 0 is enough to turn 18 into
    // 17. Offset 2 does the same for the subversion.
    v17.bytes[0] = std::byte{17};
    EXPECT_FALSE(readExactLotDescription(v17.span()));
    auto sub10 = b;
    sub10.bytes[2] = std::byte{10};
    EXPECT_FALSE(readExactLotDescription(sub10.span()));
    auto nonZero = fullRecord();
    // The front ends with a zero byte and the four bytes of word14, which puts the zero byte five
    // from the end.
    const std::size_t zeroByteAt = frontOf(18, 11).size() - 5;
    nonZero.bytes[zeroByteAt] = std::byte{1};
    EXPECT_FALSE(readExactLotDescription(nonZero.span()));
    EXPECT_FALSE(readExactLotDescription({}));
}

TEST(LotDescription, PackageCopyNeedsShortestTextLengths) {
    ByteBuilder b;
    b.zeros(64);
    b.bytes[3] = std::byte{0x42};
    appendBody(b, 11, true);
    const auto body = readLotPackageDescription(b.span());
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(body->header[3], std::byte{0x42});
    EXPECT_EQ(body->description, "Desc");
    // The body writer appends and leaves the header to the caller, so the 64 header bytes must go
    // in first.
    std::vector<std::byte> again(body->header.begin(), body->header.end());
    writeDescriptionBody(again, *body, TextForm::shortLength);
    EXPECT_EQ(again, b.bytes);

    // "Name" with a two-byte length prefix.
    ByteBuilder longForm;
    // 0x84 0x00 also means 4, but the writer would use the single byte 0x04, and the record would
    // not come back the same. The remaining fields are complete, so the length prefix is the only
    // cause of refusal.
    longForm.zeros(64).u16(11).u32(3).u32(4).u8(1).u8(2).u8(1).u32(8).u8(0x84).u8(0x00).raw("Name").str7("Desc");
    longForm.u32(0).zeros(22);
    EXPECT_FALSE(readLotPackageDescription(longForm.span()));
    // The body reader itself answers such a body with false rather than an error.
    auto reader = ts2::readerOf(longForm.span());
    // The body reader starts at the subversion, so the header has to be skipped first.
    reader.skip(64);
    LotDescriptionBody refused;
    // Starts as true so that the false checked below must come from the call.
    bool accepted = true;
    EXPECT_NO_THROW(accepted = readDescriptionBody(reader, TextForm::shortLength, refused));
    EXPECT_FALSE(accepted);
    auto appended = b;
    appended.u8(0);
    EXPECT_FALSE(readLotPackageDescription(appended.span()));
    EXPECT_FALSE(readLotPackageDescription(ByteBuilder{}.zeros(63).span()));
}

TEST(LotDescription, WriterOfTexts) {
    std::vector<std::byte> out;
    writeText(out, std::string(130, 'a'), TextForm::shortLength);
    EXPECT_EQ(out.size(), 132u);
    // Seven bits go into each byte, lowest first, with the top bit set while more follow: 130 = 1
    // * 128 + 2 gives 0x82, 0x01.
    EXPECT_EQ(out[0], std::byte{0x82});
    EXPECT_EQ(out[1], std::byte{0x01});
    // The text writer appends too; without this the second text would follow the first.
    out.clear();
    writeText(out, "ab", TextForm::counted);
    EXPECT_EQ(out, ByteBuilder{}.str32("ab").bytes);
}

} // namespace
