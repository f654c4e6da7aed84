/*
 * Builds wants-and-fears records byte by byte and checks two readers and two writers against them.
 * readWantsAndFears takes versions 1 to 6, merges history groups of equal key and counts leftover
 * bytes; its result goes back through writeOlderWantsAndFears, which writes versions 1 to 5.
 * readExactWantsAndFears takes a record only if writeWantsAndFears can give the same bytes again,
 * so it keeps groups apart and refuses older layouts. want writes a single want in the layout of a
 * given version, and readOne and record6 wrap such wants in whole records.
 */
#include "formats/wants_and_fears.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;
namespace swaf = ts2::swaf;

// A want of version v: the argument bytes are given, the numbers and flag follow the version.
ByteBuilder& want(
    ByteBuilder& b, std::uint32_t v, std::uint8_t argType,
    const std::function<void(ByteBuilder&)>& argument = [](ByteBuilder&) {}) {
    b.u32(v).u16(0x0102).u32(0xAABBCCDD).u8(argType);
    argument(b);
    b.u32(1001);
    // Versions below 6 store one number, 6 to 8 store two, and from 9 on three. The flag byte
    // comes with version 5, so a version 5 want has one number and a flag.
    if (v >= 6) b.u32(1002);
    if (v >= 9) b.u32(1003);
    if (v >= 5) b.u8(0x77);
    return b;
}

swaf::Want readOne(const ByteBuilder& wantBytes) {
    // A version 1 record: wants list of one, no fears, history version 0, no groups.
    ByteBuilder b;
    // The zeros after the want are the fear count, the history version and the group count. A want
    // read with the wrong length would shift them, which the check of bytesLeft can show.
    b.u32(1).u32(1).raw(wantBytes.span()).u32(0).u32(0).u32(0);
    auto s = swaf::readWantsAndFears(b.span());
    EXPECT_EQ(s.bytesLeft, 0u);
    return s.wants.at(0);
}

TEST(WantsAndFears, ArgumentsByTypeAndVersion) {
    // argument writes the bytes that stand between the type and the numbers; arg and second are
    // the values expected from them.
    struct Case {
        std::uint32_t version;
        std::uint8_t argType;
        std::function<void(ByteBuilder&)> argument;
        std::int32_t arg;
        std::uint16_t second;
    };
    // Each type gained its fields at its own version. The second argument starts at version 7 for
    // type 0, at 8 for type 1 and at 3 for types 2 and 3. Types 4 and 5 have neither value in
    // version 1 and both in version 2. 16-bit arguments are signed, so 0xFFFE is -2. Type 6 stores
    // an index into a fixed list up to version 9 and the full 32-bit value in version 10; index 0
    // and index 9 both read as 0.
    const Case cases[] = {
        {6, 0, [](ByteBuilder&) {}, 0, 0},
        {7, 0, [](ByteBuilder& b) { b.u16(9); }, 0, 9},
        {7, 1, [](ByteBuilder& b) { b.u16(0xFFFE); }, -2, 0},
        {8, 1, [](ByteBuilder& b) { b.u16(0xFFFE).u16(9); }, -2, 9},
        {2, 2, [](ByteBuilder& b) { b.u32(0x80000000); }, INT32_MIN, 0},
        {3, 2, [](ByteBuilder& b) { b.u32(5).u16(9); }, 5, 9},
        {1, 3, [](ByteBuilder&) {}, 0, 0},
        {2, 3, [](ByteBuilder& b) { b.u32(5); }, 5, 0},
        {3, 3, [](ByteBuilder& b) { b.u32(5).u16(9); }, 5, 9},
        {1, 4, [](ByteBuilder&) {}, 0, 0},
        {2, 4, [](ByteBuilder& b) { b.u16(0x8000).u16(9); }, -32768, 9},
        {1, 5, [](ByteBuilder&) {}, 0, 0},
        {2, 5, [](ByteBuilder& b) { b.u32(5).u16(9); }, 5, 9},
        {1, 6, [](ByteBuilder&) {}, 0, 0},
        {3, 6, [](ByteBuilder& b) { b.u16(2).u16(9); }, static_cast<std::int32_t>(0x905FDBB5), 9},
        {9, 6, [](ByteBuilder& b) { b.u16(8).u16(9); }, static_cast<std::int32_t>(0x305FDC9F), 9},
        {3, 6, [](ByteBuilder& b) { b.u16(9).u16(9); }, 0, 9},
        {3, 6, [](ByteBuilder& b) { b.u16(0).u16(9); }, 0, 9},
        {10, 6, [](ByteBuilder& b) { b.u32(0x905FDBB5).u16(9); }, static_cast<std::int32_t>(0x905FDBB5), 9},
    };
    for (const Case& c : cases) {
        ByteBuilder b;
        want(b, c.version, c.argType, c.argument);
        const swaf::Want w = readOne(b);
        EXPECT_EQ(w.arg, c.arg) << c.version << "/" << int(c.argType);
        EXPECT_EQ(w.secondArg, c.second) << c.version << "/" << int(c.argType);
        EXPECT_EQ(w.simId, 0x0102);
        EXPECT_EQ(w.wantId, 0xAABBCCDDu);
        EXPECT_EQ(w.numbers.size(), c.version >= 9 ? 3u : c.version >= 6 ? 2u : 1u);
        EXPECT_EQ(w.flag, c.version >= 5 ? 0x77 : 0);
        // The older writer lays each want out in its own version: the same bytes, except an index
        // outside the fixed list, which reads as no argument and is written as index 0.
        ByteBuilder record;
        record.u32(1).u32(1).raw(b.span()).u32(0).u32(0).u32(0);
        const auto read = swaf::readWantsAndFears(record.span());
        const auto written = swaf::writeOlderWantsAndFears(read);
        // The wants are compared after a second read, which holds even for index 9: it reads as 0,
        // is written as index 0 and reads as 0 again.
        EXPECT_EQ(swaf::readWantsAndFears(written).wants, read.wants);
        if (c.argType != 6 || c.arg != 0) {
            EXPECT_EQ(written, record.bytes) << c.version << "/" << int(c.argType);
        }
    }
}

// A version 6 record: a current want, two wants, one fear, and two history groups of key 5.
ByteBuilder record6(std::uint32_t wantVersion = 10) {
    // Type 1 with 0xFFFF reads as -1, followed by the second argument 3.
    auto arg = [](ByteBuilder& b) { b.u16(0xFFFF).u16(3); };
    ByteBuilder b;
    // Version 6, then the flag that says a current want follows.
    b.u32(6).u32(1);
    want(b, wantVersion, 1, arg);
    // 5 is the number of want slots and 2 the number of wants that follow; the fears below have
    // the same two words.
    b.u32(5).u32(2);
    want(b, wantVersion, 1, arg);
    want(b, wantVersion, 0, [](ByteBuilder& x) { x.u16(4); });
    b.u32(3).u32(1);
    want(b, wantVersion, 2, [](ByteBuilder& x) { x.u32(7).u16(4); });
    // The third slot number, the history version and, because that version is 2, one more word.
    b.u32(0xFFFFFFFF).u32(2).u32(0x1234);
    b.u32(2).u32(5).u32(2);
    want(b, wantVersion, 0, [](ByteBuilder& x) { x.u16(1); });
    want(b, wantVersion, 0, [](ByteBuilder& x) { x.u16(2); });
    b.u32(5).u32(1);
    want(b, wantVersion, 0, [](ByteBuilder& x) { x.u16(3); });
    return b;
}

TEST(WantsAndFears, RecordOfVersionSix) {
    const auto b = record6();
    const auto s = swaf::readWantsAndFears(b.span());
    EXPECT_EQ(s.version, 6u);
    ASSERT_TRUE(s.current);
    EXPECT_EQ(s.current->arg, -1);
    EXPECT_EQ(s.wants.size(), 2u);
    EXPECT_EQ(s.fears.size(), 1u);
    EXPECT_EQ(s.fears[0].arg, 7);
    EXPECT_EQ(s.historyWord, 0x1234u);
    ASSERT_EQ(s.history.size(), 1u);
    // The groups of two and one wants share key 5 and are joined in file order, so the want with
    // second argument 3 comes last.
    ASSERT_EQ(s.history.at(5).size(), 3u);
    EXPECT_EQ(s.history.at(5)[2].secondArg, 3);
    const auto counts = s.slotCounts();
    EXPECT_EQ(counts.wants, 5u);
    EXPECT_EQ(counts.fears, 3u);
    EXPECT_EQ(counts.third, 0u); // stored as -1

    const auto exact = swaf::readExactWantsAndFears(b.span());
    ASSERT_TRUE(exact);
    ASSERT_EQ(exact->history.size(), 2u); // kept as two groups
    EXPECT_EQ(exact->history[0].second.size(), 2u);
    // Only the form with separate groups can give back the same bytes; the merged one has lost
    // where the first group ended.
    EXPECT_EQ(swaf::writeWantsAndFears(*exact), b.bytes);
    EXPECT_EQ(swaf::readExactWantsAndFears(swaf::writeWantsAndFears(*exact)), exact);
}

TEST(WantsAndFears, OldRecordsAndSlotCounts) {
    ByteBuilder v1;
    v1.u32(1).u32(0).u32(0).u32(0).u32(0);
    const auto s1 = swaf::readWantsAndFears(v1.span());
    EXPECT_FALSE(s1.current);
    // Version 1 stores no slot numbers, so the defaults 4, 3 and 1 apply.
    const auto c1 = s1.slotCounts();
    EXPECT_EQ(c1.wants, 4u);
    EXPECT_EQ(c1.fears, 3u);
    EXPECT_EQ(c1.third, 1u);

    ByteBuilder v3; // a current want flag but no third slot number
    // In order: version, no current want, 100 want slots, no wants, the largest 32-bit number as
    // fear slots, no fears, history version 2, its word 9 and no groups.
    v3.u32(3).u32(0).u32(100).u32(0).u32(0xFFFFFFFF).u32(0).u32(2).u32(9).u32(0);
    const auto s3 = swaf::readWantsAndFears(v3.span());
    const auto c3 = s3.slotCounts();
    // slotCounts limits its answer to 64, but the record keeps the stored numbers, which is why
    // the writer below returns the 100 unchanged.
    EXPECT_EQ(c3.wants, 64u);
    EXPECT_EQ(c3.fears, 64u);
    EXPECT_EQ(c3.third, 1u);
    EXPECT_EQ(s3.historyWord, 9u);
    EXPECT_EQ(s3.bytesLeft, 0u);
    EXPECT_EQ(swaf::writeOlderWantsAndFears(s1), v1.bytes);
    EXPECT_EQ(swaf::writeOlderWantsAndFears(s3), v3.bytes);
}

// A version-3 record as older games stored it, with a current want, wants of version 10 and
// history groups, reads back as written; values its layout can't hold are refused.
TEST(WantsAndFears, OlderRecordWriter) {
    auto s = swaf::readWantsAndFears(record6().span());
    s.version = 3;
    // Version 3 has no place for a third slot number, so the value taken from the version 6 record
    // must be cleared or the writer refuses it.
    s.thirdSlots = 0;
    const auto written = swaf::writeOlderWantsAndFears(s);
    const auto back = swaf::readWantsAndFears(written);
    EXPECT_EQ(back.version, 3u);
    EXPECT_EQ(back.current, s.current);
    EXPECT_EQ(back.wants, s.wants);
    EXPECT_EQ(back.fears, s.fears);
    EXPECT_EQ(back.history, s.history);
    EXPECT_EQ(back.historyWord, s.historyWord);
    EXPECT_EQ(back.slotCounts().third, 1u);
    EXPECT_EQ(back.bytesLeft, 0u);
    EXPECT_FALSE(swaf::readExactWantsAndFears(written));

    using R = swaf::WantsAndFears;
    const std::string notStored = "swaf: the record holds a value its version does not store";
    struct Case {
        std::function<void(R&)> change;
        std::string error;
    };
    // Each change spoils one thing in a record that was written without error above, so the
    // message can only come from that change.
    const Case cases[] = {
        {[](R& r) { r.thirdSlots = 1; }, notStored},
        {[](R& r) { r.version = 2; }, notStored}, // a current want
        {[](R& r) { r.hasCurrent = 0; }, notStored},
        {[](R& r) { r.wants[0].numbers.pop_back(); }, notStored},
        {[](R& r) {
             r.wants[0].version = 4;
             // Version 4 stores one number, so the list is cut to fit; only the flag 0x77, which
             // comes with version 5, is left to be refused.
             r.wants[0].numbers.resize(1);
         },
         notStored}, // its flag
        {[](R& r) {
             r.fears[0].version = 9;
             // The fear's argument is 7. Version 9 stores type 6 as a list index, and 7 is not a
             // value in that list.
             r.fears[0].argType = 6;
         },
         notStored}, // an argument outside the fixed list
        {[](R& r) { r.wants[0].version = 11; }, "swaf: a want version the game did not write"},
        {[](R& r) { r.version = 6; }, "swaf: only a record of version 1 to 5 is written in an older layout"},
    };
    for (const auto& c : cases) {
        auto r = s;
        c.change(r);
        EXPECT_EQ(errorOf([&] { swaf::writeOlderWantsAndFears(r); }), c.error);
    }
}

TEST(WantsAndFears, ExactReaderAndBytesAfterTheRecord) {
    auto b = record6();
    b.zeros(8);
    // Leftover bytes are refused unless the caller passes a place for their number. With one, the
    // same record is accepted and 8 is reported.
    EXPECT_FALSE(swaf::readExactWantsAndFears(b.span()));
    std::uint64_t left = 0;
    ASSERT_TRUE(swaf::readExactWantsAndFears(b.span(), &left));
    EXPECT_EQ(left, 8u);
    EXPECT_EQ(swaf::readWantsAndFears(b.span()).bytesLeft, 8u);

    EXPECT_FALSE(swaf::readExactWantsAndFears(record6(9).span())); // older wants
    auto cut = record6();
    cut.bytes.pop_back();
    EXPECT_FALSE(swaf::readExactWantsAndFears(cut.span(), &left));
    auto flagTwo = record6();
    // Byte 4 is the low byte of the current-want flag, right after the version. The exact reader
    // refuses a 2 there.
    flagTwo.bytes[4] = std::byte{2};
    EXPECT_FALSE(swaf::readExactWantsAndFears(flagTwo.span()));
}

TEST(WantsAndFears, TolerantFailures) {
    auto error = [](const ByteBuilder& b) { return errorOf([&] { swaf::readWantsAndFears(b.span()); }); };
    ByteBuilder v7;
    v7.u32(7);
    EXPECT_EQ(error(v7), "swaf: unknown version");
    ByteBuilder history3;
    history3.u32(1).u32(0).u32(0).u32(3);
    EXPECT_EQ(error(history3), "swaf: unknown history version");
    ByteBuilder want11;
    // The record ends after the want's version, so the version must be checked before the other
    // fields are read.
    want11.u32(1).u32(1).u32(11);
    EXPECT_EQ(error(want11), "swaf: unknown want version");
    ByteBuilder type7;
    type7.u32(1).u32(1).u32(10).u16(0).u32(0).u8(7);
    EXPECT_EQ(error(type7), "swaf: unknown argument type");
    ByteBuilder manyWants;
    manyWants.u32(1).u32(65537);
    EXPECT_EQ(error(manyWants), "swaf: too many wants");
    ByteBuilder manyGroups;
    manyGroups.u32(1).u32(0).u32(0).u32(0).u32(65537);
    EXPECT_EQ(error(manyGroups), "swaf: too many history groups");
    ByteBuilder cut;
    // 65536 is the largest count allowed, so this one passes the limit and fails only when the
    // first want is read; 65537 above fails at once.
    cut.u32(1).u32(65536);
    EXPECT_EQ(error(cut), "BinaryReader: unexpected end of data");
}

TEST(WantsAndFears, WriterRefusals) {
    swaf::Want w;
    w.numbers = {1, 2, 3};
    w.argType = 7;
    std::vector<std::byte> out;
    EXPECT_EQ(errorOf([&] { swaf::writeWant(out, w); }), "swaf: a want type the game does not write");
    w.argType = 4;
    // Type 4 is written as a signed 16-bit number: 32768 is one too many, while -32768 just fits.
    w.arg = 32768;
    EXPECT_EQ(errorOf([&] { swaf::writeWant(out, w); }), "SWAF: a want's argument does not fit its 16 bits");
    w.arg = -32768;
    EXPECT_EQ(errorOf([&] { swaf::writeWant(out, w); }), "no error");
    w.numbers = {1};
    EXPECT_EQ(errorOf([&] { swaf::writeWant(out, w); }), "swaf: a want without its three numbers");

    // A version 4 want read with its one number can't be written until it has three.
    ByteBuilder v4;
    want(v4, 4, 0);
    auto old = readOne(v4);
    EXPECT_EQ(errorOf([&] { swaf::writeWant(out, old); }), "swaf: a want without its three numbers");
    old.numbers = {1, 2, 3};
    // writeWant appends, so bytes from the earlier calls have to go before the size is checked.
    out.clear();
    swaf::writeWant(out, old);
    // 4 + 2 + 4 + 1 for version, sim, want and type, 2 for the second argument, 12 for three
    // numbers and 1 for the flag make 26. The version 4 layout it was read from takes only 15.
    EXPECT_EQ(out.size(), 26u);

    swaf::ExactWantsAndFears s;
    // 32768 is one past the largest signed 16-bit number.
    s.thirdSlots = 0x8000;
    EXPECT_EQ(errorOf([&] { swaf::writeWantsAndFears(s); }), "swaf: a slot number that does not fit 16 bits");
}

} // namespace
