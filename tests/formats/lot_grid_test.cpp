/*
 * Checks the readers and writers of grid records by building each record byte by byte and
 * comparing the decoded cells or the exact error text. The builders share one header layout and
 * leave the cell data to the test, because the fixed-size readers work out the bytes per cell from
 * the data that follows the sizes. Failures go through errorOf, which gives the exception's text,
 * or "no error" if nothing was thrown. The raw grid tests at the end go the other way: they write
 * a grid, read it back and demand the same bytes.
 */
#include "formats/lot_grid.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using namespace ts2::lotrecords;
using ts2::test::ByteBuilder;
using ts2::test::errorOf;

namespace {

// Lays out 64 reserved bytes, type, version, then the class name behind a one-byte length. An
// 8-letter name therefore ends at byte 64 + 8 + 1 + 8 = 81, where the grid sizes start.
ByteBuilder header(std::uint32_t type, std::uint32_t version, std::string_view name, std::uint8_t reserved = 0) {
    ByteBuilder b;
    b.zeros(64);
    b.bytes[10] = std::byte(reserved);
    b.u32(type).u32(version).u8(static_cast<std::uint32_t>(name.size())).raw(name);
    return b;
}

// Sizes go in as x, y, levels, although the accessors take the level first. The caller appends the
// cells.
ByteBuilder levelGrid(std::uint32_t x, std::uint32_t y, std::uint32_t levels) {
    return header(kLevelGridType, 7, "c3DArray").u32(x).u32(y).u32(levels);
}

ByteBuilder tileGrid(std::uint32_t w, std::uint32_t h) { return header(kTileGridType, 2, "c2DArray").u32(w).u32(h); }

TEST(LevelGrid, ReadsFixedCellsInCellOrder) {
    auto b = levelGrid(2, 3, 2);
    // 2 × 3 × 2 = 12 cells get 96 bytes, from which the reader must derive 8 bytes a cell. The
    // cell number is part of each stored value, so a wrong index shows up as a wrong number.
    for (int i = 0; i < 12; ++i) b.u16(0x100 + i).u16(0x200 + i).f32(float(i)); // 8 bytes a cell
    b.bytes[20] = std::byte{1};                                                 // reserved bytes are ignored
    const LevelGrid g = readLevelGrid(b.span());
    EXPECT_EQ(g.typeId, kLevelGridType);
    EXPECT_EQ(g.version, 7u);
    EXPECT_EQ(g.bytesPerCell, 8u);
    // (level 1, x 1, y 2) is cell (1 × 2 + 1) × 3 + 2 = 11.
    EXPECT_EQ(g.u16At(1, 1, 2, 0), 0x10B);
    // The last argument counts units of the type being read, not bytes: 16-bit unit 1 is at byte 2
    // of the cell, float 1 at byte 4.
    EXPECT_EQ(g.u16At(1, 1, 2, 1), 0x20B);
    EXPECT_EQ(g.floatAt(1, 1, 2, 1), 11.0f);
    // Cell 1 starts with the 16-bit values 0x0101 and 0x0201. Stored low byte first, the second
    // becomes the high half of the 32-bit word.
    EXPECT_EQ(g.u32At(0, 0, 1, 0), 0x02010101u);
    EXPECT_EQ(g.u32At(0, 0, 1, 2), 0u);     // past the cell
    EXPECT_EQ(g.u16At(0, 0, 1, 3), 0x3F80); // the high half of 1.0f
    EXPECT_EQ(g.u16At(0, 0, 1, 4), 0);
    // One step outside the grid on either side of each axis. Each axis needs its own check, since
    // a flat index can still land on a real cell: (0, 2, 0) gives (0 × 2 + 2) × 3 + 0 = 6, which
    // is level 1, x 0, y 0.
    for (auto [l, x, y] : {std::array{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {2, 0, 0}, {0, 2, 0}, {0, 0, 3}}) {
        EXPECT_FALSE(g.contains(l, x, y));
        EXPECT_TRUE(g.cell(l, x, y).empty());
    }
    LevelGrid m = g;
    // The first byte of the cell is the low one, so 0x10B becomes 0x177.
    m.mutableCell(1, 1, 2)[0] = std::byte{0x77};
    EXPECT_EQ(m.u16At(1, 1, 2, 0), 0x177);
}

TEST(LevelGrid, SizesAndCellData) {
    struct Case {
        std::uint32_t x, y, levels;
        std::size_t data;
        const char* error;
    };
    // 5 × 2 × 1 is 10 cells: 30 bytes give 3 each and 31 leave one over. 0 bytes would divide
    // evenly too, but a grid with cells must have data. A grid with a zero side is valid only
    // without data. The limits are 1024 for x and y and 64 for levels.
    const Case cases[] = {
        {0, 0, 0, 0, "no error"},
        {0, 0, 0, 1, "c3DArray: data in an empty grid"},
        {5, 0, 3, 1, "c3DArray: data in an empty grid"},
        {5, 2, 1, 30, "no error"},
        {5, 2, 1, 31, "c3DArray: data does not fill the grid evenly"},
        {5, 2, 1, 0, "c3DArray: data does not fill the grid evenly"},
        {1025, 1, 1, 4, "c3DArray: bad size"},
        {1, 1025, 1, 4, "c3DArray: bad size"},
        {1, 1, 65, 4, "c3DArray: bad size"},
        {0x80000000u, 1, 1, 4, "c3DArray: bad size"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "x" << c.y << "x" << c.levels << " + " << c.data);
        auto b = levelGrid(c.x, c.y, c.levels);
        b.zeros(c.data);
        EXPECT_EQ(errorOf([&] { readLevelGrid(b.span()); }), c.error);
    }
    // The largest grid: 1024 × 1024 × 64 cells of one byte.
    auto big = levelGrid(1024, 1024, 64);
    big.zeros(1024u * 1024u * 64u);
    const auto g = readLevelGrid(big.span());
    // One byte for each cell is the least a grid with cells can hold.
    EXPECT_EQ(g.bytesPerCell, 1u);
    EXPECT_EQ(g.cell(63, 1023, 1023).size(), 1u);
    const auto empty = readLevelGrid(levelGrid(0, 0, 0).span());
    // With no cells there is nothing to divide by, so the size of a cell is reported as 0.
    EXPECT_EQ(empty.bytesPerCell, 0u);
    EXPECT_TRUE(empty.cell(0, 0, 0).empty());
}

TEST(LevelGrid, HeaderFailures) {
    EXPECT_EQ(errorOf([] { readLevelGrid(ByteBuilder{}.zeros(63).span()); }), "BinaryReader: unexpected end of data");
    EXPECT_EQ(errorOf([] { readLevelGrid(header(kLevelGridType, 1, "c2DArray").u32(1).u32(1).u32(1).span()); }),
              "c3DArray: unexpected class name");
    // The expected name with one letter more must fail, so comparing only the beginning is not
    // enough.
    EXPECT_EQ(errorOf([] { readLevelGrid(header(kLevelGridType, 1, "c3DArrayX").span()); }),
              "c3DArray: unexpected class name");
    auto cut = header(kLevelGridType, 1, "c3DArray");
    // The length byte still says 8, but only seven letters are left.
    cut.bytes.pop_back();
    EXPECT_EQ(errorOf([&] { readLevelGrid(cut.span()); }), "BinaryReader: unexpected end of data");
    auto noName = ByteBuilder{}.zeros(64).u32(1).u32(1).u8(8).raw("c3D");
    EXPECT_EQ(errorOf([&] { readLevelGrid(noName.span()); }), "BinaryReader: unexpected end of data");
}

TEST(ListGrid, ReadsOneListPerCell) {
    auto b = levelGrid(1, 2, 1);
    // Each cell is a count followed by that many words: the first cell has two, the second none.
    b.u32(2).u32(10).u32(11).u32(0);
    const ListGrid g = readListGrid(b.span());
    ASSERT_EQ(g.lists.size(), 2u);
    EXPECT_EQ(g.lists[0], (std::vector<std::uint32_t>{10, 11}));
    EXPECT_TRUE(g.lists[1].empty());

    auto left = b;
    // Nothing may follow the last list, not even a single byte.
    left.u8(0);
    EXPECT_EQ(errorOf([&] { readListGrid(left.span()); }), "c3DArray: data left after the grid");
    // Two cells need at least two counts, 8 bytes. The 4 bytes here fail that check before any
    // list is read.
    auto tooShort = levelGrid(1, 2, 1).u32(0);
    EXPECT_EQ(errorOf([&] { readListGrid(tooShort.span()); }), "c3DArray: too short for its grid");
    // 12 bytes pass the minimum of 8, but a count of 3 needs 12 more bytes and 8 are left.
    auto badCount = levelGrid(1, 2, 1).u32(3).u32(1).u32(2);
    EXPECT_EQ(errorOf([&] { readListGrid(badCount.span()); }), "BinaryReader: bad count 3");
}

TEST(TileGrid, FixedFormAndAccessors) {
    auto b = tileGrid(3, 2);
    for (int i = 0; i < 6; ++i) b.u32(0xA0 + i);
    const TileGrid g = readTileGrid(b.span());
    EXPECT_EQ(g.version, 2u);
    EXPECT_EQ(g.bytesPerCell, 4u);
    EXPECT_EQ(g.byteAt(2, 1), 0xA5); // y × width + x
    EXPECT_EQ(g.u32At(1, 1), 0xA4u);
    // Outside the grid byteAt gives 0, which a tile may also hold, while u32At gives no value, so
    // its caller can tell the two apart.
    EXPECT_EQ(g.byteAt(3, 0), 0);
    EXPECT_EQ(g.byteAt(-1, 0), 0);
    EXPECT_FALSE(g.u32At(0, 2).has_value());

    // Tiles of 3 bytes are too small for a 32-bit value. Tile 0 must not borrow its fourth byte
    // from tile 1.
    auto three = tileGrid(2, 1).zeros(6);
    const TileGrid t = readTileGrid(three.span());
    EXPECT_EQ(t.bytesPerCell, 3u);
    EXPECT_FALSE(t.u32At(0, 0).has_value());
    EXPECT_FALSE(t.u32At(1, 0).has_value());

    struct Case {
        std::uint32_t w, h;
        std::size_t data;
        const char* error;
    };
    // A side may be 1 to 4096. Unlike a level grid, a tile grid with a zero side is refused.
    for (const auto& c : {Case{4096, 1, 4096, "no error"}, Case{4097, 1, 4097, "c2DArray: bad size"},
                          Case{0, 1, 1, "c2DArray: bad size"}, Case{1, 0, 1, "c2DArray: bad size"},
                          Case{2, 2, 0, "c2DArray: data does not fill the grid evenly"},
                          Case{2, 2, 5, "c2DArray: data does not fill the grid evenly"}}) {
        SCOPED_TRACE(c.w);
        auto g2 = tileGrid(c.w, c.h).zeros(c.data);
        EXPECT_EQ(errorOf([&] { readTileGrid(g2.span()); }), c.error);
    }
    EXPECT_EQ(errorOf([] { readTileGrid(header(kTileGridType, 1, "c3DArray").u32(1).u32(1).u8(0).span()); }),
              "c2DArray: unexpected class name");
}

TEST(TileGrid, CountedForm) {
    auto b = tileGrid(3, 1);
    // Each tile is a count from 0 to 3 and that many bytes. The three tiles here hold nothing,
    // then 7 and 8, then 1, 2 and 3. Unpacked, each takes three bytes, with 0xFF in the unused
    // ones.
    b.u8(0).u8(2).u8(7).u8(8).u8(3).u8(1).u8(2).u8(3);
    const TileGrid g = readCountedTileGrid(b.span());
    EXPECT_EQ(g.bytesPerCell, 3u);
    const std::vector<std::byte> expected =
        ByteBuilder{}.u8(0xFF).u8(0xFF).u8(0xFF).u8(7).u8(8).u8(0xFF).u8(1).u8(2).u8(3).bytes;
    EXPECT_EQ(g.cells, expected);

    // All four bytes are present, so it is the count that is refused and not a lack of data.
    EXPECT_EQ(errorOf([] { readCountedTileGrid(tileGrid(1, 1).u8(4).zeros(4).span()); }),
              "c2DArray: more than three bytes in a tile");
    EXPECT_EQ(errorOf([] { readCountedTileGrid(tileGrid(2, 1).u8(0).span()); }), "c2DArray: too short for its grid");
    // Three bytes pass the minimum of one count per tile; the second tile then asks for 2 bytes
    // and finds 1.
    EXPECT_EQ(errorOf([] { readCountedTileGrid(tileGrid(2, 1).u8(0).u8(2).u8(1).span()); }),
              "BinaryReader: unexpected end of data");
    EXPECT_EQ(errorOf([] { readCountedTileGrid(tileGrid(1, 1).u8(0).u8(0).span()); }),
              "c2DArray: data left after the grid");
}

TEST(LotTexturePaints, ReadsNamesUpToTheLimit) {
    auto paints = [](std::uint32_t count) {
        ByteBuilder b;
        b.zeros(64).u32(kLotTexturePaintsType).u32(1).u32(2).u32(3).str7("lttx-base").u32(count);
        for (std::uint32_t i = 0; i < count; ++i) b.str7("paint");
        return b;
    };
    auto b = paints(256);
    b.u32(99); // not looked at
    const LotTexturePaints p = readLotTexturePaints(b.span());
    EXPECT_EQ(p.words[0], 1u);
    EXPECT_EQ(p.words[2], 3u);
    EXPECT_EQ(p.baseTexture, "lttx-base");
    EXPECT_EQ(p.paints.size(), 256u);
    // All 257 names are in the record, so only the limit of 256 can stop the read.
    EXPECT_EQ(errorOf([&] { readLotTexturePaints(paints(257).span()); }), "lot texture: too many paints");
    // The high bit of 0x80 says that another length byte follows. Five of them in a row leave the
    // length unfinished, and a 32-bit number needs no more than five.
    auto longLength = ByteBuilder{}.zeros(64).u32(0).u32(0).u32(0).u32(0).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80);
    EXPECT_EQ(errorOf([&] { readLotTexturePaints(longLength.span()); }), "BinaryReader: bad string length");
    auto pastEnd = ByteBuilder{}.zeros(64).u32(0).u32(0).u32(0).u32(0).u8(5).raw("abc");
    EXPECT_EQ(errorOf([&] { readLotTexturePaints(pastEnd.span()); }), "BinaryReader: unexpected end of data");
}

TEST(ClassHeader, NameLengthLimit) {
    std::vector<std::byte> out;
    writeClassHeader(out, 1, 2, std::string(127, 'a'));
    EXPECT_EQ(out.size(), 64u + 8 + 1 + 127);
    // The length byte follows the 64 reserved bytes and two 4-byte words. 127 is the largest
    // length that fits in seven bits.
    EXPECT_EQ(out[72], std::byte{127});
    EXPECT_EQ(errorOf([] {
                  std::vector<std::byte> o;
                  writeClassHeader(o, 1, 2, std::string(128, 'a'));
              }),
              "a class name is too long to write");
}

TEST(GridBytes, RoundTripsWrittenGridsAndRefusesOthers) {
    // 3 × 2 × 2 = 12 cells of 2 bytes.
    GridBytes three{true, 3, 2, 2, std::vector<std::byte>(12 * 2, std::byte{5})};
    const auto written = writeGrid(three);
    const auto back = readGrid(written);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->threeD);
    EXPECT_EQ(back->levelCount, 2u);
    EXPECT_EQ(back->cells, three.cells);
    EXPECT_EQ(writeGrid(*back), written);
    // The typed reader reads what the raw writer wrote.
    EXPECT_EQ(readLevelGrid(written).bytesPerCell, 2u);

    GridBytes two{false, 4, 4, 1, std::vector<std::byte>(16, std::byte{1})};
    const auto written2 = writeGrid(two);
    const auto back2 = readGrid(written2);
    ASSERT_TRUE(back2.has_value());
    EXPECT_FALSE(back2->threeD);
    EXPECT_EQ(back2->levelCount, 1u);
    EXPECT_EQ(writeGrid(*back2), written2);
    EXPECT_EQ(readTileGrid(written2).bytesPerCell, 1u);

    // A flat grid has exactly one level, so the writer refuses a second.
    two.levelCount = 2;
    EXPECT_EQ(errorOf([&] { writeGrid(two); }), "lot grid: bad size to write");
    EXPECT_EQ(errorOf([] { writeGrid(GridBytes{true, 1025, 1, 1, {}}); }), "lot grid: bad size to write");
    EXPECT_EQ(errorOf([] { writeGrid(GridBytes{true, 1, 1, 65, {}}); }), "lot grid: bad size to write");
    EXPECT_EQ(errorOf([] { writeGrid(GridBytes{true, 1, 1, 0, {}}); }), "no error");

    // Anything but the written form gives no grid.
    auto nonZero = written;
    // The typed readers ignore the reserved bytes, but here one that is not zero means no grid, as
    // the writer would put zeros there and the record would not come back unchanged.
    nonZero[33] = std::byte{1};
    EXPECT_FALSE(readGrid(nonZero));
    EXPECT_FALSE(readGrid(header(kTileGridType, 1, "c3DArray").u32(1).u32(1).span()));
    EXPECT_FALSE(readGrid(header(kLevelGridType, 2, "c3DArray").u32(1).u32(1).u32(1).span()));
    EXPECT_FALSE(readGrid(header(0x1234, 1, "c3DArray").u32(1).u32(1).u32(1).span()));
    EXPECT_FALSE(readGrid(header(kLevelGridType, 1, "c3DArray").u32(1).u32(1).u32(65).span()));
    EXPECT_FALSE(readGrid(header(kLevelGridType, 1, "c3DArray").u32(1).u32(1).span()));
    // Even input cut inside the reserved bytes gives an empty result and not an exception.
    EXPECT_FALSE(readGrid(ByteBuilder{}.zeros(63).span()));
}

} // namespace
