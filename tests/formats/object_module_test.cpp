/*
 * Covers the lot's object module, its groups resource and the object type table. Each module test
 * starts from moduleStart and adds the body it needs. The plain loader reads only the object pairs
 * and the wait table and ignores what follows, while the full reader parses the whole resource and
 * returns empty for what it can't write back. Version decides the layout: up to 190 the module
 * ends after its text, and from 197 it also holds groups.
 */
#include "formats/object_module.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;

ByteBuilder moduleStart(std::uint32_t version, std::uint32_t prefix = 0) {
    ByteBuilder b;
    // The name fills 64 bytes, so the prefix is at offset 64, the version at 68 and the magic word
    // at 72. Tests that edit bytes depend on these positions.
    b.fixed("lot_objm", 64).u32(prefix).u32(version).u32(0x4F626A4D);
    return b;
}

// A module in the writer's form: two objects, a wait table, numbers, text and,
// from version 197 on, one group.
ByteBuilder fullModule(std::uint32_t version) {
    auto b = moduleStart(version);
    b.u32(2).u32(7).u32(1).u32(9).u32(2);
    b.u32(3).u32(0xFFFF0001).u32(2).u32(3);
    b.u32(17).u32(2).u32(100).u32(200).u32(0).str7("lot text");
    // Versions 191 and 196 get a group here as well, so when the full reader refuses them it is
    // for the version number and not for a missing group section.
    if (version > 190) b.u32(1).u32(0x80000000).u32(2).u32(7).str7("chair").u32(9).str7("");
    return b;
}

TEST(ObjectModule, LoaderReadsPairsAndWaitTable) {
    auto b = moduleStart(216, 5);
    // Id 7 appears twice. The id list keeps both in file order, while the type map keeps the later
    // type, 4.
    b.u32(3).u32(7).u32(1).u32(9).u32(2).u32(7).u32(4);
    auto bare = b; // ends right after the pairs
    // Each wait entry takes four bytes, of which the first two are kept as a signed number: 0xFFFE
    // becomes -2 and 0x1234 is dropped. The text behind the table must not disturb the loader.
    b.u32(2).u16(0xFFFE).u16(0x1234).u16(3).u16(0).raw("ignored");
    const auto m = ts2::objm::readObjectModule(b.bytes);
    EXPECT_EQ(m.prefix, 5u);
    EXPECT_EQ(m.version, 216u);
    EXPECT_EQ(m.objectIds, (std::vector<std::uint32_t>{7, 9, 7}));
    EXPECT_EQ(m.typeOf.at(7), 4u);
    EXPECT_EQ(m.typeOf.at(9), 2u);
    EXPECT_EQ(m.waitTable, (std::vector<std::int16_t>{-2, 3}));
    const auto mb = ts2::objm::readObjectModule(bare.bytes);
    EXPECT_EQ(mb.objectIds.size(), 3u);
    EXPECT_TRUE(mb.waitTable.empty());
}

TEST(ObjectModule, LoaderRefusals) {
    auto wait = [](std::uint32_t count, std::size_t entries) {
        auto b = moduleStart(216);
        b.u32(0).u32(count).zeros(entries * 4);
        return b.bytes;
    };
    // 32767 entries is the most the loader takes. 32768 is refused below even though all of its
    // bytes are present.
    EXPECT_EQ(ts2::objm::readObjectModule(wait(32767, 32767)).waitTable.size(), 32767u);
    auto badMagic = moduleStart(216);
    badMagic.bytes[72] = std::byte{0};
    auto tooMany = moduleStart(216);
    // Two pairs need 16 bytes and only 12 follow the count.
    tooMany.u32(2).u32(1).u32(2).u32(3);
    auto halfEntry = moduleStart(216);
    halfEntry.u32(0).u32(1).u16(5);
    const std::vector<std::pair<std::vector<std::byte>, std::string>> cases{
        {wait(32768, 32768), "ObjM: wait table exceeds data"},
        {wait(3, 2), "ObjM: wait table exceeds data"},
        {halfEntry.bytes, "ObjM: wait table exceeds data"},
        {badMagic.bytes, "ObjM: bad magic"},
        {tooMany.bytes, "ObjM: object count exceeds data"},
        {std::vector<std::byte>(63), "BinaryReader: unexpected end of data"},
        {std::vector<std::byte>(70), "BinaryReader: unexpected end of data"},
    };
    for (const auto& [bytes, message] : cases) EXPECT_EQ(errorOf([&] { ts2::objm::readObjectModule(bytes); }), message);
}

TEST(ObjectModule, Groups) {
    ByteBuilder b;
    // Group 5 is stored twice, first with -1 and then with 1 and 2. After the groups comes a
    // counted list holding one word.
    b.zeros(64).u32(1).u32(2).u32(5).u32(1).u16(0xFFFF).u32(5).u32(2).u16(1).u16(2).u32(1).u32(0xAA);
    const auto g = ts2::objm::readGroups(b.bytes);
    EXPECT_EQ(g.version, 1u);
    ASSERT_EQ(g.groups.size(), 1u);
    EXPECT_EQ(g.groups.at(5), (std::vector<std::int16_t>{1, 2})); // a repeated group replaces
    auto shortTail = b;
    // Leaves three bytes for the one word of the trailing list, so its count of 1 no longer fits.
    shortTail.bytes.resize(shortTail.size() - 1);
    EXPECT_EQ(errorOf([&] { ts2::objm::readGroups(shortTail.bytes); }), "BinaryReader: bad count 1");

    ByteBuilder v3;
    v3.zeros(64).u32(3);
    EXPECT_EQ(errorOf([&] { ts2::objm::readGroups(v3.bytes); }), "ObjM groups: unknown version 3");
    ByteBuilder big;
    // The group claims three values of two bytes each but only two follow.
    big.zeros(64).u32(2).u32(1).u32(4).u32(3).u16(1).u16(2);
    EXPECT_EQ(errorOf([&] { ts2::objm::readGroups(big.bytes); }), "BinaryReader: bad count 3");

    ByteBuilder full;
    // Group 9 comes before group 3 and 3 is empty, so matching bytes show that neither the order
    // nor an empty group is lost.
    full.fixed("groups", 64).u32(2).u32(2).u32(9).u32(1).u16(0x8000).u32(3).u32(0);
    const auto gf = ts2::objm::readGroupsFull(full.bytes);
    ASSERT_TRUE(gf);
    EXPECT_EQ(gf->groups.size(), 2u);
    EXPECT_EQ(ts2::objm::writeGroups(*gf), full.bytes);
    auto tail = full;
    tail.u8(0);
    EXPECT_FALSE(ts2::objm::readGroupsFull(tail.bytes));
    EXPECT_FALSE(ts2::objm::readGroupsFull(b.bytes)); // version 1 is not rewritten
}

TEST(ObjectModule, FullReaderAcceptsOnlyWhatItWritesBack) {
    for (std::uint32_t v : {148u, 197u, 216u}) {
        const auto b = fullModule(v);
        const auto m = ts2::objm::readObjectModuleFull(b.bytes);
        ASSERT_TRUE(m) << v;
        EXPECT_EQ(m->oldLayout, v <= 190);
        if (v >= 197) {
            // Without a version argument the writer uses 216, so at 197 only the size can match,
            // because the version word differs.
            EXPECT_EQ(ts2::objm::writeObjectModule(*m).size(), b.size());
        }
        if (v == 216) {
            EXPECT_EQ(ts2::objm::writeObjectModule(*m), b.bytes);
        }
    }
    for (std::uint32_t v : {147u, 191u, 196u, 217u})
        EXPECT_FALSE(ts2::objm::readObjectModuleFull(fullModule(v).bytes)) << v;

    // The old layout ends after its text and comes back as version 216 with no groups.
    const auto old = ts2::objm::readObjectModuleFull(fullModule(190).bytes);
    ASSERT_TRUE(old);
    EXPECT_TRUE(old->oldLayout);
    EXPECT_EQ(old->text, "lot text");
    auto upgraded = fullModule(216);
    // Removes the whole group section: count, two group words, then id 7 with "chair" (4+6) and id
    // 9 with an empty name (4+1). The zero written next is the count of groups.
    upgraded.bytes.resize(upgraded.size() - (4 + 4 + 4 + 4 + 6 + 4 + 1));
    upgraded.u32(0);
    EXPECT_EQ(ts2::objm::writeObjectModule(*old), upgraded.bytes);
    auto oldTail = fullModule(190);
    oldTail.u32(0);
    EXPECT_FALSE(ts2::objm::readObjectModuleFull(oldTail.bytes));

    // A length written with more groups than it needs can't be written back.
    auto longForm = moduleStart(216);
    // 0x80 0x00 spells length 0 in two bytes where one zero byte would do. The writer uses the
    // short form, so the full reader must refuse this, while the loader stops before reaching it.
    longForm.u32(0).u32(0).u32(0).u32(0).u32(0).u8(0x80).u8(0x00).u32(0);
    EXPECT_FALSE(ts2::objm::readObjectModuleFull(longForm.bytes));
    EXPECT_NO_THROW(ts2::objm::readObjectModule(longForm.bytes));

    auto prefixed = moduleStart(216, 1);
    prefixed.u32(0).u32(0).u32(0).u32(0).u32(0).u8(0).u32(0);
    EXPECT_FALSE(ts2::objm::readObjectModuleFull(prefixed.bytes));
    auto truncated = fullModule(216);
    truncated.bytes.pop_back();
    EXPECT_FALSE(ts2::objm::readObjectModuleFull(truncated.bytes));
    auto hugeCount = moduleStart(216);
    // The count promises 0x20000000 pairs of eight bytes with nothing behind it, and must give an
    // empty result, not an exception or a huge allocation.
    hugeCount.u32(0x20000000);
    EXPECT_FALSE(ts2::objm::readObjectModuleFull(hugeCount.bytes));
}

// An older lot's module is written in its own version's layout and reads back as it was; what
// that layout can't hold, and versions the game never wrote, are refused.
TEST(ObjectModule, OlderVersionsWriteTheirOwnLayout) {
    for (std::uint32_t v : {148u, 180u, 190u, 197u, 215u, 216u}) {
        const auto b = fullModule(v);
        const auto m = ts2::objm::readObjectModuleFull(b.bytes);
        ASSERT_TRUE(m) << v;
        // Passing the version keeps the old layout, so old modules also match byte for byte
        // instead of being raised to 216.
        const auto written = ts2::objm::writeObjectModule(*m, v);
        EXPECT_EQ(written, b.bytes) << v;
        const auto again = ts2::objm::readObjectModuleFull(written);
        ASSERT_TRUE(again) << v;
        EXPECT_EQ(again->version, v);
        EXPECT_EQ(again->objects, m->objects);
        EXPECT_EQ(again->groups, m->groups);
    }
    auto grouped = *ts2::objm::readObjectModuleFull(fullModule(216).bytes);
    EXPECT_EQ(errorOf([&] { ts2::objm::writeObjectModule(grouped, 180); }),
              "ObjM: a module of version 190 or older holds no groups");
    // Groups are removed first, so that these refusals can only come from the version number.
    grouped.groups.clear();
    for (std::uint32_t v : {147u, 191u, 196u, 217u})
        EXPECT_EQ(errorOf([&] { ts2::objm::writeObjectModule(grouped, v); }),
                  fmt::format("ObjM: version {} is not one the game wrote", v));
}

TEST(ObjectTypes, ReadWriteAndFind) {
    ByteBuilder b;
    b.zeros(64).u32(0x6F626A74).u32(85).u32(3);
    b.u32(0); // a definition id of 0 is an entry when more data follows
    for (int i = 0; i < 10; ++i) b.u16(i);
    b.u16(5).u16(2).str7("Sim").u32(0).u32(0);
    b.u32(0xDEADBEEF).zeros(20).u16(5).u16(0).str7("Chair").u32(1).u32(77);
    b.u32(0);
    const auto t = ts2::objt::readObjectTypes(b.bytes);
    ASSERT_EQ(t.entries.size(), 2u);
    EXPECT_EQ(t.aux, 3u);
    EXPECT_EQ(t.entries[0].definitionId, 0u);
    EXPECT_EQ(t.entries[0].values[9], 9);
    EXPECT_EQ(t.entries[1].name, "Chair");
    EXPECT_EQ(t.entries[1].extra, 77u);
    // Only the low 16 bits are compared, so 0x30005 looks for 5. Both entries have that number and
    // the first one wins.
    EXPECT_EQ(t.find(0x30005), &t.entries[0]);
    EXPECT_EQ(t.find(6), nullptr);
    EXPECT_EQ(ts2::objt::writeObjectTypes(t), b.bytes);

    ByteBuilder empty;
    // The 64-byte name, three header words and the closing zero make 80 bytes, the smallest table.
    empty.fixed("name", 64).u32(0x6F626A74).u32(80).u32(0).u32(0);
    EXPECT_EQ(empty.size(), 80u);
    auto e = ts2::objt::readObjectTypes(empty.bytes);
    EXPECT_TRUE(e.entries.empty());
    auto written = ts2::objt::writeObjectTypes(e);
    EXPECT_EQ(written.size(), 80u);
    // A table read as version 80 is written as version 85.
    EXPECT_EQ(ts2::objt::readObjectTypes(written).version, 85u);

    // Without the closing zero even an empty table is incomplete.
    empty.bytes.resize(76);
    EXPECT_EQ(errorOf([&] { ts2::objt::readObjectTypes(empty.bytes); }), "BinaryReader: unexpected end of data");
    ByteBuilder bad;
    bad.zeros(64).u32(0x6F626A75).u32(85).u32(0).u32(0);
    EXPECT_EQ(errorOf([&] { ts2::objt::readObjectTypes(bad.bytes); }), "objt: bad magic");
    auto cut = b;
    // Takes off the closing zero and two bytes of the last entry's final word.
    cut.bytes.resize(cut.size() - 6);
    EXPECT_EQ(errorOf([&] { ts2::objt::readObjectTypes(cut.bytes); }), "BinaryReader: unexpected end of data");
}

} // namespace
