#include "formats/tga.hpp"

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using namespace ts2::tga;
using ts2::test::ByteBuilder;

namespace {

ByteBuilder tgaHeader(int type, int w, int h, int bits, int descriptor, int idLength = 0, int mapType = 0) {
    ByteBuilder b;
    b.u8(idLength).u8(mapType).u8(type).zeros(5).u16(0).u16(0).u16(w).u16(h).u8(bits).u8(descriptor);
    b.zeros(idLength);
    return b;
}

} // namespace

TEST(Tga, RefusesWhatItDoesNotRead) {
    EXPECT_FALSE(decodeImage(ByteBuilder{}.u8(0).u8(0).u8(2).span(), 16));
    EXPECT_FALSE(readTga(tgaHeader(2, 2, 2, 16, 0).zeros(8).span(), 16));
    EXPECT_FALSE(readTga(tgaHeader(2, 2, 2, 24, 0, 0, 1).zeros(12).span(), 16));
    EXPECT_FALSE(readTga(tgaHeader(2, 0, 2, 24, 0).zeros(12).span(), 16));
    EXPECT_FALSE(readTga(tgaHeader(1, 2, 2, 8, 0).zeros(12).span(), 16));
    EXPECT_FALSE(readTga(tgaHeader(2, 2, 2, 24, 0).zeros(11).span(), 16)); // one byte short
    EXPECT_FALSE(readTga(tgaHeader(2, 17, 1, 24, 0).zeros(51).span(), 16));
    EXPECT_TRUE(readTga(tgaHeader(2, 16, 1, 24, 0).zeros(48).span(), 16));
    // 8193 x 8193 passes the side limit but not the pixel limit.
    EXPECT_FALSE(readTga(tgaHeader(10, 8193, 8193, 24, 0).zeros(4096).span(), 16384));
    EXPECT_FALSE(readTga(tgaHeader(3, 2, 2, 24, 0).zeros(12).span(), 16));
}

TEST(Tga, BottomUpRowsAreTurnedAndColoursSwapped) {
    auto b = tgaHeader(2, 2, 2, 32, 0, 3);
    // File rows bottom first: blue, green, red, alpha.
    b.u8(1).u8(2).u8(3).u8(4).u8(5).u8(6).u8(7).u8(8);
    b.u8(9).u8(10).u8(11).u8(12).u8(13).u8(14).u8(15).u8(16);
    const auto p = decodeImage(b.span(), 16);
    ASSERT_TRUE(p);
    const std::vector<std::uint8_t> expected = {11, 10, 9, 12, 15, 14, 13, 16, 3, 2, 1, 4, 7, 6, 5, 8};
    EXPECT_EQ(p->rgba, expected);

    auto mirrored = tgaHeader(3, 2, 1, 8, 0x30);
    mirrored.u8(10).u8(20);
    const auto m = readTga(mirrored.span(), 16);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->rgba, (std::vector<std::uint8_t>{20, 20, 20, 255, 10, 10, 10, 255}));
}

TEST(Tga, RunLengthPacketsAndOvershoot) {
    auto b = tgaHeader(10, 5, 1, 24, 0x20);
    b.u8(0x01).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6); // two literal pixels
    b.u8(0xFF).u8(7).u8(8).u8(9);                   // a run of 128, only 3 needed
    const auto p = readTga(b.span(), 16);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgba,
              (std::vector<std::uint8_t>{3, 2, 1, 255, 6, 5, 4, 255, 9, 8, 7, 255, 9, 8, 7, 255, 9, 8, 7, 255}));
    auto cut = tgaHeader(10, 5, 1, 24, 0x20);
    cut.u8(0x04).u8(1).u8(2).u8(3).u8(4).u8(5).u8(6);
    EXPECT_FALSE(readTga(cut.span(), 16));
}

TEST(Tga, PictureFormatsByFirstBytes) {
    // A 1 x 1 BMP goes through stb_image.
    ByteBuilder bmp;
    bmp.raw("BM").u32(58).u32(0).u32(54);
    bmp.u32(40).i32(1).i32(1).u16(1).u16(24).u32(0).u32(4).i32(2835).i32(2835).u32(0).u32(0);
    bmp.u8(30).u8(20).u8(10).u8(0);
    const auto p = decodeImage(bmp.span(), 16);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgba, (std::vector<std::uint8_t>{10, 20, 30, 255}));
    // A BMP header with no pixels behind it.
    ByteBuilder tooShort;
    tooShort.raw("BM").u32(58).u32(0).u32(54);
    tooShort.u32(40).i32(4000).i32(4000).u16(1).u16(24).u32(0).u32(0).i32(0).i32(0).u32(0).u32(0);
    EXPECT_FALSE(decodeImage(tooShort.span(), 16384));
    EXPECT_FALSE(decodeImage(bmp.span(), 0));
}

TEST(Tga, PngChunkLongerThanTheFileIsRefusedBeforeDecoding) {
    // A 1 x 1 RGBA PNG (CRCs left zero: stb_image doesn't check them), its data chunk
    // holding one stored zlib block; `idat` states the data chunk's length.
    const auto png = [](std::uint32_t idat) {
        const auto be32 = [](ByteBuilder& b, std::uint32_t v) { b.u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); };
        ByteBuilder b;
        b.u8(0x89).raw("PNG\r\n\x1a\n");
        be32(b, 13);
        b.raw("IHDR");
        be32(b, 1);
        be32(b, 1);
        b.u8(8).u8(6).u8(0).u8(0).u8(0).u32(0);
        be32(b, idat);
        b.raw("IDAT").u8(0x78).u8(0x01).u8(0x01).u16(5).u16(0xFFFA).u8(0).u8(10).u8(20).u8(30).u8(255);
        be32(b, 0x01A4013C);
        b.u32(0);
        be32(b, 0);
        b.raw("IEND").u32(0);
        return b;
    };
    const auto p = decodeImage(png(16).span(), 16);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rgba, (std::vector<std::uint8_t>{10, 20, 30, 255}));
    // stb_image would first grow its buffer to the stated 2 GB.
    EXPECT_FALSE(decodeImage(png(0x7FFFFFF0).span(), 16));
}
