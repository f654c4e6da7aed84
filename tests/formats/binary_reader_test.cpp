/*
 * Feeds short byte vectors to the binary reader and checks the values read as well as the position
 * left behind. The reader looks at the caller's vector, so a test can edit bytes and set position
 * back to read them again. A read that runs short leaves position at the start of the part that
 * failed, with an earlier count or length still consumed.
 */
#include "formats/binary_reader.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<std::byte> bytes(std::initializer_list<int> v) {
    std::vector<std::byte> out;
    for (int b : v) out.push_back(std::byte(b));
    return out;
}

using ts2::test::errorOf;

TEST(BinaryReader, ShortReadThrowsAndKeepsPosition) {
    auto b = bytes({1, 2, 3, 4, 5});
    auto r = ts2::readerOf(b);
    r.position = 2;
    // Three bytes are left and four are needed; position stays at 2, so the next read gives
    // 0x0403.
    EXPECT_EQ(errorOf([&] { r.readU32(); }), "BinaryReader: unexpected end of data");
    EXPECT_EQ(r.position, 2u);
    EXPECT_EQ(r.readU16(), 0x0403);
    EXPECT_EQ(r.readU8(), 5);
    r.skip(0);
    EXPECT_EQ(r.readBytes(0), "");
}

TEST(BinaryReader, LittleEndianNumbers) {
    auto b = bytes({0x78, 0x56, 0x34, 0x12});
    auto r = ts2::readerOf(b);
    EXPECT_EQ(r.readU32(), 0x12345678u);
}

TEST(BinaryReader, CountsAreCheckedAgainstBytesLeft) {
    auto b = bytes({2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto r = ts2::readerOf(b);
    // Two items of 4 bytes fit the 8 bytes left after the count; three would need 12.
    EXPECT_EQ(r.readCount(4), 2u);
    b[0] = std::byte(3);
    r.position = 0;
    EXPECT_EQ(errorOf([&] { r.readCount(4); }), "BinaryReader: bad count 3");
    EXPECT_EQ(r.position, 4u); // the count itself stays consumed
    r.position = 0;
    b[0] = std::byte(8);
    EXPECT_EQ(r.readCount(0), 8u);

    auto c = bytes({0, 0, 0, 0, 0, 0, 0, 0});
    auto rc = ts2::readerOf(c);
    EXPECT_EQ(rc.checkCount(2, 4), 2);
    EXPECT_EQ(errorOf([&] { rc.checkCount(3, 4); }), "BinaryReader: bad count 3");
    EXPECT_EQ(errorOf([&] { rc.checkCount(-1, 4); }), "BinaryReader: bad count -1");
    EXPECT_EQ(rc.position, 0u);
}

TEST(BinaryReader, VariableLengthStrings) {
    // Seven bits per byte, low group first: 0x80 gives 0 and goes on, 0x01 adds 1 << 7 = 128.
    std::vector<std::byte> b = bytes({0x80, 0x01});
    for (int i = 0; i < 128; ++i) b.push_back(std::byte('a' + i % 26));
    auto r = ts2::readerOf(b);
    EXPECT_EQ(r.readString().size(), 128u);

    // Five bytes that all announce another one are refused as a length.
    auto bad = bytes({0x80, 0x80, 0x80, 0x80, 0x80});
    auto rb = ts2::readerOf(bad);
    EXPECT_EQ(errorOf([&] { rb.readString(); }), "BinaryReader: bad string length");

    auto empty = bytes({0});
    auto re = ts2::readerOf(empty);
    EXPECT_EQ(re.readString(), "");
    EXPECT_EQ(re.position, 1u);

    auto longer = bytes({5, 'a', 'b'});
    auto rl = ts2::readerOf(longer);
    EXPECT_EQ(errorOf([&] { rl.readString(); }), "BinaryReader: unexpected end of data");
    EXPECT_EQ(rl.position, 1u);
}

TEST(BinaryReader, ZeroTerminated) {
    auto b = bytes({'h', 'i', 0, 'x'});
    auto r = ts2::readerOf(b);
    EXPECT_EQ(r.readZeroTerminated(), "hi");
    EXPECT_EQ(errorOf([&] { r.readZeroTerminated(); }), "BinaryReader: unexpected end of data");
}

} // namespace
