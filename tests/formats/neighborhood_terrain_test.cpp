/*
 * Tests the readers for a neighborhood's terrain and for its placed objects. The terrain tests
 * build one good record, then damage copies of it at fixed byte offsets. The object tests chain
 * calls on Objects, which must follow the order the reader expects: plants, roads, bridges,
 * decorations, each list with its own version and count, even when empty. Item layouts depend on
 * the list version and, in newer lists, on a version inside the item, so the case tables pair each
 * layout with the values it should yield.
 */
#include "formats/neighborhood_terrain.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;

// The sizes are written as given and not compared with the vectors, so a caller can claim a grid
// that its data does not fill. Changing the layout or the text lengths moves the offsets that the
// Failures test patches.
ByteBuilder terrain(std::uint32_t w, std::uint32_t h, std::vector<float> heights, std::vector<std::uint8_t> cells) {
    ByteBuilder b;
    b.u32(0xABCB5DA4).u32(1).u32(2).u32(3).u32(4).str32("Temperate");
    b.u32(0x6B943B43).u32(9).str32("cHeights").u32(w).u32(h);
    for (float f : heights) b.f32(f);
    b.u32(0x6B943B43).u32(9).str32("").u32(w).u32(h);
    for (auto c : cells) b.u8(c);
    return b;
}

TEST(NeighborhoodTerrain, ReadsBothGrids) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto b = terrain(2, 2, {1, nan, 3, std::numeric_limits<float>::infinity()}, {5, 6, 7, 8});
    b.u32(0xFFFFFFFF); // nothing after the second grid is read
    const auto t = ts2::nhoodterrain::readNeighborhoodTerrain(b.span());
    EXPECT_EQ(t.head, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(t.typeName, "Temperate");
    EXPECT_EQ(t.width, 2u);
    EXPECT_EQ(t.height, 2u);
    // NaN and infinity are both read as 0, while the finite heights keep their places.
    EXPECT_EQ(t.heights, (std::vector<float>{1, 0, 3, 0}));
    EXPECT_EQ(t.cellBytes.size(), 4u);
    EXPECT_EQ(t.cellBytes[3], std::byte{8});

    // A side of 0 is a valid, empty grid even though the other side is 5.
    const auto empty = ts2::nhoodterrain::readNeighborhoodTerrain(terrain(0, 5, {}, {}).span());
    EXPECT_TRUE(empty.heights.empty());
}

TEST(NeighborhoodTerrain, Failures) {
    auto good = terrain(2, 2, {1, 2, 3, 4}, {5, 6, 7, 8}).bytes;
    auto read = [](std::vector<std::byte> v) {
        return errorOf([&] { ts2::nhoodterrain::readNeighborhoodTerrain(v); });
    };
    // Works on a fresh copy each time, so one damaged byte does not carry over into the next
    // check.
    auto edit = [&](std::size_t at, std::uint8_t value) {
        auto v = good;
        v[at] = std::byte{value};
        return read(v);
    };
    EXPECT_EQ(edit(0, 0xA5), "neighborhood terrain: wrong type id");
    // Offset 21 is the second byte of the type name's length, which turns 9 into 65289.
    EXPECT_EQ(edit(21, 0xFF), "neighborhood terrain: bad type name");
    EXPECT_EQ(edit(34, 0x44), "neighborhood terrain: expected a c2DArray");
    // Height grid of 0x10000 × 2 cells in 16 bytes.
    EXPECT_EQ(edit(56, 0x01), "neighborhood terrain: array too large");
    ByteBuilder wide;
    // In 32-bit arithmetic the product of these two sides would wrap round to 1; the grid must
    // still be refused as too large.
    wide.u32(0xABCB5DA4).zeros(16).str32("").u32(0x6B943B43).u32(0).u32(0).u32(0xFFFFFFFF).u32(0xFFFFFFFF);
    EXPECT_EQ(read(wide.bytes), "neighborhood terrain: array too large");
    auto shortCells = good;
    // Three bytes remain for four cells. The size check reports it before the reader can run off
    // the end.
    shortCells.pop_back();
    EXPECT_EQ(read(shortCells), "neighborhood terrain: array too large");
    // Forty bytes end inside the word after the first grid's id, before any size is known, so the
    // plain reader error appears.
    auto cut = std::vector<std::byte>(good.begin(), good.begin() + 40);
    EXPECT_EQ(read(cut), "BinaryReader: unexpected end of data");
}

// Objects with one plant version, one road version and so on, each list built by `add`.
struct Objects {
    ByteBuilder b;
    // One word comes before the first list.
    Objects() { b.u32(77); }
    template <class F>
    Objects& list(std::uint16_t version, std::uint32_t count, F&& add) {
        // The count written is also the number of items added. Tests that need a false count write
        // to `b` directly instead.
        b.u16(version).u32(count);
        for (std::uint32_t i = 0; i < count; ++i) add(b);
        return *this;
    }
    Objects& none(std::uint16_t version = 1) {
        return list(version, 0, [](ByteBuilder&) {});
    }
};

void look(ByteBuilder& b) { b.u32(11).u32(12).u32(13).u32(14); }

TEST(NeighborhoodObjects, OldPlantsAreScaledAndNewOnesCarryTheirOwnVersion) {
    struct Case {
        std::uint16_t listVersion;
        std::function<void(ByteBuilder&)> add;
        float x;
        std::array<std::uint32_t, 4> look;
        float angle;
        std::uint32_t objectId;
    };
    const std::array<std::uint32_t, 4> kLook{11, 12, 13, 14}, kNone{};
    // List version 2 scales the position by 1.25: 4 becomes 5 and 8 becomes 10, while z stays 1.
    // From version 3 on, old plants are taken as they are.
    const Case cases[] = {
        {2, [](ByteBuilder& b) { b.f32(4).f32(8).f32(1); }, 5, kNone, 0, 0},
        {3, [](ByteBuilder& b) { b.f32(4).f32(8).f32(1); }, 4, kNone, 0, 0},
        {5, [](ByteBuilder& b) { b.f32(4).f32(8).f32(1).zeros(16); }, 4, kNone, 0, 0},
        {6,
         [](ByteBuilder& b) {
             // From list version 6 an item starts with a byte, then position and look, then its
             // own version. Own version 8 adds an angle followed by an object id.
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(8).f32(90).u32(0x55);
         },
         4, kLook, 90, 0x55},
        {6,
         [](ByteBuilder& b) {
             // The same item with a first byte of 1 instead of 2: the four look words are still
             // present but are dropped.
             look(b.u8(1).f32(4).f32(8).f32(1));
             b.u8(8).f32(90).u32(0x55);
         },
         4, kNone, 90, 0x55},
        {9,
         [](ByteBuilder& b) {
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(7).f32(45);
         },
         4, kLook, 45, 0},
        {9,
         [](ByteBuilder& b) {
             // The item's own version decides the scaling here: 2 gives 5 for x even inside a list
             // of version 9.
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(2);
         },
         5, kLook, 0, 0},
        {9,
         [](ByteBuilder& b) {
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(4).zeros(16);
         },
         4, kLook, 0, 0},
    };
    for (const Case& c : cases) {
        Objects o;
        // Two equal items are written and the second is checked, because it reads correctly only
        // if the first used up exactly its own bytes.
        o.list(c.listVersion, 2, c.add).none().none().none();
        const auto r = ts2::nhoodobjects::readNeighborhoodObjects(o.b.span());
        ASSERT_EQ(r.plants.size(), 2u);
        EXPECT_EQ(r.plants[1].x, c.x) << c.listVersion;
        EXPECT_EQ(r.plants[1].y, c.x * 2) << c.listVersion;
        EXPECT_EQ(r.plants[1].z, 1.f);
        EXPECT_EQ(r.plants[1].look, c.look) << c.listVersion;
        EXPECT_EQ(r.plants[1].angle, c.angle) << c.listVersion;
        EXPECT_EQ(r.plants[1].objectId, c.objectId) << c.listVersion;
    }
}

TEST(NeighborhoodObjects, Decorations) {
    struct Case {
        std::uint16_t listVersion;
        std::function<void(ByteBuilder&)> add;
        float x;
        bool keepsLook;
        float angle;
        std::uint32_t objectId;
    };
    const Case cases[] = {
        {2, [](ByteBuilder& b) { b.f32(4).f32(8).f32(1).f32(30); }, 5, false, 30, 0},
        {6, [](ByteBuilder& b) { b.f32(4).f32(8).f32(1).f32(30).zeros(16); }, 4, false, 30, 0},
        {7,
         [](ByteBuilder& b) {
             // A decoration stores the object id before the angle, the reverse of a plant.
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(9).u32(0x66).f32(30);
         },
         4, true, 30, 0x66},
        {7,
         [](ByteBuilder& b) {
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(7).f32(30);
         },
         4, true, 30, 0},
        {7,
         [](ByteBuilder& b) {
             // Own version 3 drops the look despite the first byte of 2. Plants differ, keeping
             // theirs with own versions 2 and 4.
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(3).f32(30);
         },
         4, false, 30, 0},
        {7,
         [](ByteBuilder& b) {
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(2).f32(30);
         },
         5, false, 30, 0},
        {7,
         [](ByteBuilder& b) {
             look(b.u8(2).f32(4).f32(8).f32(1));
             b.u8(6).f32(30).zeros(16);
         },
         4, false, 30, 0},
        {8,
         [](ByteBuilder& b) {
             // Own version 8 is new enough for a look, as the version 7 case shows, so it is the
             // first byte of 0 that discards it.
             look(b.u8(0).f32(4).f32(8).f32(1));
             b.u8(8).u32(0x66).f32(30);
         },
         4, false, 30, 0x66},
    };
    for (const Case& c : cases) {
        Objects o;
        o.none().none().none().list(c.listVersion, 1, c.add);
        o.b.u32(0xDEADBEEF); // ignored
        const auto r = ts2::nhoodobjects::readNeighborhoodObjects(o.b.span());
        ASSERT_EQ(r.decorations.size(), 1u);
        const auto& d = r.decorations[0];
        EXPECT_EQ(d.x, c.x) << c.listVersion;
        EXPECT_EQ(d.y, c.x * 2);
        const std::array<std::uint32_t, 4> kLook{11, 12, 13, 14}, kNone{};
        EXPECT_EQ(d.look, c.keepsLook ? kLook : kNone) << c.listVersion;
        EXPECT_EQ(d.angle, c.angle);
        EXPECT_EQ(d.objectId, c.objectId);
    }
}

void road(ByteBuilder& b) {
    // One road takes 124 bytes: 30 up to the corners, 80 for the twenty corner floats, 4 for the
    // type and 10 more. The count checks below depend on this size.
    b.u8(0).u32(1).u32(2).u32(3).f32(100).f32(200).f32(0).f32(0).u8(0);
    for (int i = 0; i < 20; ++i) b.f32(float(i));
    b.u32(0x1234).zeros(10);
}

TEST(NeighborhoodObjects, RoadsAndBridges) {
    for (std::uint16_t bridgeVersion : {2, 3}) {
        Objects o;
        o.none(6).list(1, 2, road).list(bridgeVersion, 1, [&](ByteBuilder& b) {
            road(b);
            // Version 3 puts one byte between the road part and the rest, so a bridge grows from
            // 164 to 165 bytes.
            if (bridgeVersion >= 3) b.u8(0);
            b.zeros(12).f32(0).f32(0).f32(0.6f).f32(0.8f).zeros(12);
        });
        o.none(7);
        const auto r = ts2::nhoodobjects::readNeighborhoodObjects(o.b.span());
        ASSERT_EQ(r.roads.size(), 2u);
        EXPECT_EQ(r.roads[1].head, (std::array<std::uint32_t, 3>{1, 2, 3}));
        EXPECT_EQ(r.roads[1].place[1], 200.f);
        EXPECT_EQ(r.roads[1].corners[19], 19.f);
        EXPECT_EQ(r.roads[1].roadType, 0x1234u);
        ASSERT_EQ(r.bridges.size(), 1u);
        EXPECT_EQ(r.bridges[0].road.roadType, 0x1234u);
        EXPECT_EQ(r.bridges[0].rotation, (std::array<float, 4>{0, 0, 0.6f, 0.8f}));
    }
}

TEST(NeighborhoodObjects, CountsAreCheckedBeforeAnyItemIsRead) {
    auto error = [](Objects& o) { return errorOf([&] { ts2::nhoodobjects::readNeighborhoodObjects(o.b.span()); }); };
    {
        Objects o;
        // Two positions of three floats need 24 bytes, and 23 are given. The version 6 case below
        // gives 29, where a first byte, position, look and own version need 30.
        o.b.u16(5).u32(2).zeros(23);
        EXPECT_EQ(error(o), "neighborhood objects: bad plant count");
        Objects six;
        six.b.u16(6).u32(1).zeros(29);
        EXPECT_EQ(error(six), "neighborhood objects: bad plant count");
    }
    {
        Objects o;
        // One byte short of a single road of 124.
        o.none().b.u16(1).u32(1).zeros(123);
        EXPECT_EQ(error(o), "neighborhood objects: bad road count");
    }
    {
        Objects o;
        // Two bridges of 164 bytes with the last byte missing. The version 3 case then offers 164
        // bytes where 165 are needed.
        o.none().none().b.u16(2).u32(2).zeros(164 + 163);
        EXPECT_EQ(error(o), "neighborhood objects: bad bridge count");
        Objects three;
        three.none().none().b.u16(3).u32(1).zeros(164);
        EXPECT_EQ(error(three), "neighborhood objects: bad bridge count");
    }
    {
        Objects o;
        // The smallest decoration of this version is 34 bytes: 1 + 12 + 16 + 1 and an angle of 4.
        o.none().none().none().b.u16(7).u32(1).zeros(33);
        EXPECT_EQ(error(o), "neighborhood objects: bad decoration count");
    }
    {
        Objects o;
        // The data stops before the count itself, so there is nothing to check and the reader's
        // own error comes through.
        o.none().none().none().b.u16(7);
        EXPECT_EQ(error(o), "BinaryReader: unexpected end of data");
    }
}

} // namespace
