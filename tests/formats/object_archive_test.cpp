/*
 * Checks that an object archive is accepted only if writing it again would give the same bytes.
 * archiveBytes assembles a whole archive from part records, value lists and a closing record, and
 * the tests read it, cut it or change single bytes. The reader answers bad input with an empty
 * result, whereas the writer and the value functions throw with a message. Parts carry no count:
 * they follow one another until the closing record, and the first real of a record tells the two
 * apart.
 */
#include "formats/object_archive.hpp"
#include "formats/xobj_writer.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"
#include "xobj_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;
namespace ar = ts2::archive;

// Sets the first real to 0 because the archive reader relies on it to recognise a part; with
// another value the record would be taken for the closing one.
std::vector<std::byte> partRecordBytes() {
    ts2::test::RecordFixture f;
    f.archived = true;
    f.firstReal = 0; // a part's record begins with the bits of 0.0
    return f.body().bytes;
}

std::vector<std::byte> closingBytes() {
    ts2::cobject::Record r;
    r.object.name = "chair";
    return ts2::cobject::recordBytes(r);
}

// Values: key 1 -> number 7, key 2 -> text "hi", key 3 -> [key 4 -> truth stored as `truth`].
void values(ByteBuilder& b, std::uint32_t truth = 1) {
    // The stored count is of pairs, but the reader keeps keys and values in one flat list. Three
    // pairs become six items, with keys at even positions and their values at odd ones, so "hi" is
    // item 3 and the nested list item 5.
    b.u32(3);
    b.u8(0).u32(1).u8(1).u32(7);
    b.u8(2).u32(2).u8(4).str32("hi");
    b.u8(0).u32(3).u8(5).u32(1).u8(0).u32(4).u8(3).u32(truth);
}

// The defaults give an archive that reads back; other arguments spoil one field. The object id is
// written twice, at offsets 28 and 32, and both copies must agree.
ByteBuilder archiveBytes(int parts = 1, std::uint32_t truth = 1, std::uint32_t trailer = 1) {
    ByteBuilder b;
    b.u32(4).u32(216).u32(1).u32(10).u32(11).u32(12).u32(1).u32(0xC0FFEE);
    b.u32(0xC0FFEE).u32(99);
    for (int i = 0; i < parts; ++i) {
        b.raw(partRecordBytes()).u32(trailer).u32(1).u32(0x77).str32("state");
        values(b, truth);
    }
    b.raw(closingBytes());
    return b;
}

// A value list nested `depth` deep, counting its own list as the first level.
std::vector<ar::Value> nested(int depth) {
    std::vector<ar::Value> list{ar::Value{0, 1, {}, {}}, ar::Value{3, 1, {}, {}}};
    // Each turn wraps the list so far as the value of a new key, so depth 16 means 15 wraps around
    // the innermost pair.
    for (int d = 1; d < depth; ++d) list = {ar::Value{0, 1, {}, {}}, ar::Value{5, 0, {}, list}};
    return list;
}

TEST(ObjectArchive, ReadsAndWritesBack) {
    const auto bytes = archiveBytes(2).bytes;
    const auto a = ar::readObjectArchive(bytes);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->entries, (std::vector<ar::ObjectArchive::Entry>{{10, 11, 12}}));
    ASSERT_EQ(a->objects.size(), 1u);
    const auto& o = a->objects[0];
    EXPECT_EQ(o.definitionId, 0xC0FFEEu);
    EXPECT_EQ(o.number, 99u);
    ASSERT_EQ(o.parts.size(), 2u);
    EXPECT_EQ(o.parts[0].record.objectPart->texts.at(0), "hello");
    ASSERT_EQ(o.parts[1].keyedLists.size(), 1u);
    const auto& kv = o.parts[1].keyedLists[0];
    EXPECT_EQ(kv.name, "state");
    // Three pairs at the top level; the pair inside the nested list is not counted here.
    ASSERT_EQ(kv.values.size(), 6u);
    EXPECT_EQ(kv.values[3].text, "hi");
    EXPECT_EQ(kv.values[5].values.at(1).kind, 3);
    EXPECT_EQ(o.closingRecord.object.name, "chair");
    EXPECT_EQ(ar::writeObjectArchive(*a), bytes);

    // With no entries and no objects the archive is just four words, and that is still valid, not
    // an empty result.
    ByteBuilder empty;
    empty.u32(4).u32(216).u32(0).u32(0);
    const auto e = ar::readObjectArchive(empty.bytes);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->objects.empty());
    EXPECT_EQ(ar::writeObjectArchive(*e), empty.bytes);
}

TEST(ObjectArchive, AnythingNotWrittenBackIsEmpty) {
    auto withTail = archiveBytes();
    withTail.u8(0);
    auto otherVersion = archiveBytes();
    otherVersion.bytes[0] = std::byte{5};
    auto otherRecordVersion = archiveBytes();
    otherRecordVersion.bytes[4] = std::byte{215};
    auto otherId = archiveBytes();
    // Changes only the second copy of the object id, from 0xC0FFEE to 0xC0FFEF, so it no longer
    // matches the first.
    otherId.bytes[32] = std::byte{0xEF};
    auto truncated = archiveBytes();
    truncated.bytes.pop_back();
    ByteBuilder noPart;
    // The closing record follows the object's number directly, so the object has no part, which
    // the writer would refuse as well.
    noPart.u32(4).u32(216).u32(0).u32(1).u32(5).u32(5).u32(0).raw(closingBytes());
    ByteBuilder badCount;
    badCount.u32(4).u32(216).u32(0x10000000);
    ByteBuilder badValueKind;
    badValueKind.u32(4).u32(216).u32(0).u32(1).u32(5).u32(5).u32(0).raw(partRecordBytes()).u32(1).u32(1).u32(0).u32(0);
    // One pair whose key has kind 6, which the writer refuses too. Everything around it is well
    // formed.
    badValueKind.u32(1).u8(6).u32(0).u8(0).u32(0).raw(closingBytes());

    const std::vector<std::pair<std::string, std::vector<std::byte>>> cases{
        {"stray byte", withTail.bytes},
        {"archive version 5", otherVersion.bytes},
        {"record version 215", otherRecordVersion.bytes},
        {"object id differs", otherId.bytes},
        {"truncated closing record", truncated.bytes},
        {"part trailer 2", archiveBytes(1, 1, 2).bytes},
        {"truth stored as 2", archiveBytes(1, 2).bytes},
        {"no part", noPart.bytes},
        {"oversized count", badCount.bytes},
        {"value kind 6", badValueKind.bytes},
        {"nothing", {}},
    };
    for (const auto& [what, bytes] : cases) EXPECT_FALSE(ar::readObjectArchive(bytes)) << what;
}

TEST(ObjectArchive, EveryCutArchiveIsEmpty) {
    const auto bytes = archiveBytes(2).bytes;
    // Tries each length from 0 to one byte short of the whole. With two parts, the cuts also fall
    // between parts and just before the closing record, where the data so far looks complete.
    for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(ar::readObjectArchive(std::span(bytes.data(), n))) << n;
}

TEST(ObjectArchive, ValueNesting) {
    // Counting from level 1, sixteen levels are allowed and the seventeenth is refused, in both
    // directions.
    for (int depth : {16, 17}) {
        std::vector<std::byte> out;
        if (depth == 16) {
            ar::writeValues(out, nested(depth), 1);
            auto r = ts2::readerOf(out);
            std::vector<ar::Value> back;
            ar::readValues(r, back, 1);
            EXPECT_EQ(back, nested(depth));
            EXPECT_EQ(r.remaining(), 0u);
        } else {
            EXPECT_EQ(errorOf([&] { ar::writeValues(out, nested(depth), 1); }),
                      "object archive: values nested too deep");
            std::vector<std::byte> deep;
            // Starting at level 0 gives the writer one spare level, the only way here to get
            // 17-level bytes for testing the reader's own limit.
            ar::writeValues(deep, nested(depth), 0); // written one level shallower
            auto r = ts2::readerOf(deep);
            std::vector<ar::Value> back;
            EXPECT_EQ(errorOf([&] { ar::readValues(r, back, 1); }), "object archive: values nested too deep");
        }
    }
}

TEST(ObjectArchive, WriterRefusals) {
    auto archive = *ar::readObjectArchive(archiveBytes().bytes);
    // Works on a copy, so the good archive stays usable for the cases below.
    auto withValues = [&](std::vector<ar::Value> v) {
        auto a = archive;
        a.objects[0].parts[0].keyedLists[0].values = std::move(v);
        return errorOf([&] { ar::writeObjectArchive(a); });
    };
    // Three items cannot be split into pairs: the last key has nothing after it.
    EXPECT_EQ(withValues({ar::Value{0, 1, {}, {}}, ar::Value{0, 2, {}, {}}, ar::Value{0, 3, {}, {}}}),
              "object archive: a key without a value");
    EXPECT_EQ(withValues({ar::Value{0, 1, {}, {}}, ar::Value{6, 2, {}, {}}}),
              "object archive: a value type the game does not write");
    auto noParts = archive;
    noParts.objects[0].parts.clear();
    EXPECT_EQ(errorOf([&] { ar::writeObjectArchive(noParts); }),
              "object archive: an object without parts cannot be written");

    // A part whose first real is not 0 writes, but reads back as the closing record.
    auto odd = archive;
    odd.objects[0].parts[0].record.reals1[0] = 1.0f;
    const auto written = ar::writeObjectArchive(odd);
    EXPECT_FALSE(ar::readObjectArchive(written));

    // A truth value is written as 0 or 1.
    auto truth = archive;
    // Reaches the truth value inside the nested list. 9 comes out as 1, so the bytes equal the
    // default archive; a stored 2 is refused on reading for the same reason.
    truth.objects[0].parts[0].keyedLists[0].values[5].values[1].number = 9;
    EXPECT_EQ(ar::writeObjectArchive(truth), archiveBytes().bytes);
}

} // namespace
