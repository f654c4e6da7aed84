/*
 * Checks the reader of typed key and value tables, from a file with every value kind to nesting
 * limits and damaged input. Keys and values share one encoding, a kind byte and then its payload,
 * and a value may itself be a table. Failures are compared by message, which shows whether a table
 * limit or the byte reader stopped the read.
 */
#include "formats/data_tables.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;
namespace dt = ts2::datatables;

TEST(DataTables, EveryValueKind) {
    ByteBuilder b;
    b.u32(3).u32(2);
    b.u32(10).str32("career").u32(5);
    b.u8(1).i32(-4).u8(0).f32(2.5f);                               // signed key, float value
    b.u8(2).u32(0xFFFFFFFF).u8(3).u32(2);                          // unsigned key, truth value
    b.u8(4).str32("name").u8(4).str32("");                         // text key and value
    b.u8(1).i32(1).u8(5).u32(1).u8(3).u32(0).u8(4).str32("inner"); // nested table
    // Repeated keys are not merged: entries 3 and 4 both have key 1 and stay in file order.
    b.u8(1).i32(1).u8(1).i32(7);                                   // the same key again
    b.u32(11).str32("").u32(0);
    b.u8(0xAB);
    const auto d = dt::readDataTables(b.span());
    EXPECT_EQ(d.version, 3u);
    // Bytes after the last table are counted and not refused.
    EXPECT_EQ(d.bytesLeft, 1u);
    ASSERT_EQ(d.tables.size(), 2u);
    const auto& t = d.tables[0];
    EXPECT_EQ(t.id, 10u);
    EXPECT_EQ(t.name, "career");
    ASSERT_EQ(t.entries.size(), 5u);
    EXPECT_EQ(t.entries[0].key.integer, -4);
    EXPECT_EQ(t.entries[0].value.number, 2.5f);
    EXPECT_EQ(t.entries[1].key.unsignedInteger, 0xFFFFFFFFu);
    EXPECT_TRUE(t.entries[1].value.truth);
    EXPECT_EQ(t.entries[2].key.text, "name");
    EXPECT_EQ(t.entries[2].value.kind, 4);
    ASSERT_EQ(t.entries[3].value.entries.size(), 1u);
    EXPECT_FALSE(t.entries[3].value.entries[0].key.truth);
    EXPECT_EQ(t.entries[3].value.entries[0].value.text, "inner");
    EXPECT_EQ(t.entries[4].key.integer, 1);
    EXPECT_EQ(t.entries[4].value.integer, 7);
    EXPECT_TRUE(d.tables[1].entries.empty());

    ByteBuilder none;
    none.u32(0).u32(0);
    EXPECT_EQ(dt::readDataTables(none.span()).bytesLeft, 0u);
}

// A table whose one entry holds `levels` tables nested inside each other.
ByteBuilder nested(int levels) {
    // Each pass opens a table with one entry, and the line after the loop fills the innermost one,
    // so the counts always match the data.
    ByteBuilder b;
    b.u32(1).u32(1).u32(0).str32("t").u32(1);
    for (int i = 0; i < levels; ++i) b.u8(1).i32(i).u8(5).u32(1);
    b.u8(1).i32(0).u8(1).i32(0);
    return b;
}

TEST(DataTables, NestingDepth) {
    const auto deep = dt::readDataTables(nested(32).span());
    // The pointer goes down through the first entry of each table; deep must stay alive while it
    // is in use.
    const dt::Value* v = &deep.tables[0].entries[0].value;
    int levels = 0;
    while (v->kind == 5) {
        v = &v->entries[0].value;
        ++levels;
    }
    EXPECT_EQ(levels, 32);
    EXPECT_EQ(errorOf([] { dt::readDataTables(nested(33).span()); }), "data tables: tables nested too deeply");
}

TEST(DataTables, Failures) {
    auto error = [](const ByteBuilder& b) { return errorOf([&] { dt::readDataTables(b.span()); }); };
    ByteBuilder many;
    // A table takes at least 12 bytes (id, name length, entry count). Enough are supplied for all
    // 100001, so only the fixed limit can refuse them.
    many.u32(0).u32(100001).zeros(12 * 100001);
    EXPECT_EQ(error(many), "data tables: bad count 100001");
    ByteBuilder tooFewBytes;
    // Two tables need 24 bytes and 23 follow, so here the byte reader refuses the count.
    tooFewBytes.u32(0).u32(2).zeros(23);
    EXPECT_EQ(error(tooFewBytes), "BinaryReader: bad count 2");
    ByteBuilder kind6;
    kind6.u32(0).u32(1).u32(0).str32("").u32(1).u8(6).zeros(12);
    EXPECT_EQ(error(kind6), "data tables: unknown value type 6");
    ByteBuilder longText;
    longText.u32(0).u32(1).u32(0).str32("").u32(1).u8(4).u32(100).zeros(10);
    EXPECT_EQ(error(longText), "BinaryReader: bad count 100");
    ByteBuilder manyEntries;
    manyEntries.u32(0).u32(1).u32(0).str32("").u32(50).zeros(100);
    EXPECT_EQ(error(manyEntries), "BinaryReader: bad count 50");
    ByteBuilder cut;
    cut.u32(0).u32(1).u32(0).str32("").u32(1).u8(4).str32("abc").u8(0).f32(1);
    // Two of the four float bytes are left, so the key reads well and the value fails.
    cut.bytes.resize(cut.size() - 2);
    EXPECT_EQ(error(cut), "BinaryReader: unexpected end of data");
}

} // namespace
