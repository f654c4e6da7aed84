/*
 * Builds slot resources in memory and checks how readSlots interprets them for different versions.
 * header writes the part before the entries and fullEntry appends one entry of 78 bytes; the
 * version decides which of its fields are read and whether numbers are floats or sixteenths. The
 * last test leaves the reader aside and checks the mask and height helpers on their own.
 */
#include "formats/slot.hpp"

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace ts2::slot;
using ts2::test::ByteBuilder;

namespace {

// The magic sits right after the name area. The tests place it at offset 64 and, for one version
// 71 resource, at 72, and the reader finds it in both places.
ByteBuilder header(std::size_t nameArea, std::uint32_t version, std::uint32_t count) {
    ByteBuilder b;
    b.zeros(nameArea).u32(0x534C4F54).u32(version).u32(0).u32(count);
    return b;
}

// The three floatWord values are raw bits, so the caller chooses whether they hold a float or an
// integer, as the version requires.
ByteBuilder& fullEntry(ByteBuilder& b, std::uint16_t kind, float x, std::uint32_t floatWord, float z = 0.5f) {
    b.u16(kind).f32(x).f32(2.0f).f32(z);
    b.i32(1).i32(2).i32(3).u32(0x40).i32(4);
    b.u32(floatWord).u32(floatWord).u32(floatWord);
    b.u32(6).u32(7).f32(0.25f).u32(3).i32(5).u32(32).i32(8).i32(9);
    return b;
}

void expectError(const ByteBuilder& b, const std::string& message) {
    try {
        readSlots(b.span());
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const std::runtime_error& e) {
        // Only std::runtime_error is caught; another exception type leaves the helper and fails
        // the test.
        EXPECT_EQ(std::string(e.what()), message);
    }
}

} // namespace

TEST(Slots, FullEntriesByVersion) {
    auto v70 = header(64, 70, 1);
    fullEntry(v70, 0, 16.0f, 0x41C00000); // 24.0f as a float
    const SlotResource s70 = readSlots(v70.span());
    ASSERT_EQ(s70.entries.size(), 1u);
    const Entry& e = s70.entries[0];
    // Version 70 stores x and y in sixteenths, so 16 becomes 1, while z is taken as it is. The
    // integer 32 behind float5 becomes 2 in the same way.
    EXPECT_EQ(e.x, 1.0f);
    EXPECT_EQ(e.y, 2.0f / 16);
    EXPECT_EQ(e.z, 0.5f);
    EXPECT_EQ(e.flags, 0x40u);
    EXPECT_EQ(e.int6, 6u);
    EXPECT_EQ(e.int7, 7u);
    EXPECT_EQ(e.float4, 0.25f);
    EXPECT_EQ(e.heightKind, 3u);
    EXPECT_EQ(e.int5, 5);
    EXPECT_EQ(e.float5, 2.0f);
    EXPECT_EQ(e.int9, 9);

    auto v71 = header(72, 71, 1);
    fullEntry(v71, 3, 16.0f, 0x41C00000);
    const SlotResource s71 = readSlots(v71.span());
    const Entry& f = s71.entries.at(0);
    EXPECT_EQ(f.x, 16.0f);
    EXPECT_EQ(f.float1, 24.0f);
    float stored;
    const std::uint32_t bits = 32;
    std::memcpy(&stored, &bits, 4);
    EXPECT_EQ(f.float5, stored); // version 71 keeps the stored float

    auto v66 = header(64, 66, 1);
    fullEntry(v66, 0, 16.0f, 24);
    // In version 66 the word is an integer: 24 / 16 = 1.5.
    EXPECT_EQ(readSlots(v66.span()).entries.at(0).float1, 1.5f);
}

TEST(Slots, ShortEntriesKeepDefaults) {
    auto b = header(64, 64, 3);
    // The entries are full size, yet version 64 must leave the later fields at their defaults: the
    // stored 4 and 0.25 do not show up in int4 and float4. The third kind being 2 shows that the
    // reader still steps over the whole entry.
    for (int i = 0; i < 3; ++i) fullEntry(b, static_cast<std::uint16_t>(i), 1, 2);
    const SlotResource s = readSlots(b.span());
    ASSERT_EQ(s.entries.size(), 3u);
    EXPECT_EQ(s.entries[2].kind, 2);
    EXPECT_EQ(s.entries[2].int4, -1);
    EXPECT_EQ(s.entries[2].float4, 0.1875f);
    EXPECT_EQ(s.entries[2].int5, -2);
    EXPECT_EQ(containerCount(s), 1u);
    EXPECT_TRUE(readSlots(header(64, 5, 0).span()).entries.empty());
}

TEST(Slots, Failures) {
    expectError(ByteBuilder{}.zeros(100), "slot: bad magic");
    expectError(header(64, 0, 0), "slot: unsupported version");
    expectError(header(64, 72, 0), "slot: unsupported version");
    // No entry data follows, so the count limit has to be checked before the entry size.
    expectError(header(64, 71, 4097), "slot: too many entries");
    auto unequal = header(64, 70, 3);
    // Three entries need 234 bytes; 233 does not divide by three.
    unequal.zeros(233);
    expectError(unequal, "slot: entries of unequal size");
    auto tiny = header(64, 70, 2);
    // Two bytes do divide by two, but one byte cannot hold an entry.
    tiny.zeros(2);
    expectError(tiny, "slot: entries of unequal size");
    auto nan = header(64, 70, 1);
    fullEntry(nan, 0, std::nanf(""), 2);
    expectError(nan, "slot: bad number");
}

TEST(Slots, MasksAndHeights) {
    // Numbers 1 to 32 select bit n - 1, except 13, which selects all bits. Numbers outside that
    // range give an empty mask.
    EXPECT_EQ(maskOf(13), 0xFFFFFFFFu);
    EXPECT_EQ(maskOf(1), 1u);
    EXPECT_EQ(maskOf(32), 0x80000000u);
    EXPECT_EQ(maskOf(0), 0u);
    EXPECT_EQ(maskOf(33), 0u);
    Entry e;
    e.z = 3.0f;
    settleHeight(e);
    EXPECT_EQ(e.heightKind, 5u);
    EXPECT_EQ(e.z, 3.0f);
    Entry g;
    g.z = 0.0f;
    settleHeight(g);
    EXPECT_EQ(g.heightKind, 1u);
    // Kinds 2, 3, 8 and 4 replace the 9.0 with a fixed height of their own, while kind 7 keeps it.
    for (auto [kind, z] : {std::pair{2u, 2.5f}, {3u, 4.15f}, {8u, 4.15f}, {4u, 5.15f}, {7u, 9.0f}}) {
        Entry h;
        h.heightKind = kind;
        h.z = 9.0f;
        settleHeight(h);
        EXPECT_EQ(h.z, z);
    }
}
