/*
 * Tests the movie reader on tiny files made in memory: BitWriter produces the coded blocks,
 * frameChunk wraps them in a tagged chunk, MadVideo indexes the result and MadDecoder turns
 * indexed frames into pixels. The file bytes are passed again to decodeFrame along with the index.
 * A decoder keeps its last picture as the reference, so a key frame has to be decoded before the
 * predicted frames that follow it, with the same decoder. Index errors are thrown, while a damaged
 * frame makes decodeFrame return false.
 */
#include "formats/mad.hpp"

#include "support/byte_builder.hpp"
#include "support/mad_builder.hpp"

#include <gtest/gtest.h>

using namespace ts2::movie;
using ts2::test::BitWriter;
using ts2::test::ByteBuilder;
using ts2::test::frameChunk;
using ts2::tga::Pixels;

namespace {

std::string fmt_bad(int w, int h) { return "movie: bad picture size " + std::to_string(w) + " x " + std::to_string(h); }

// Covers just the constructor, that is, the indexing. An empty result means the file was accepted;
// an exception not derived from std::runtime_error escapes and fails the test.
std::string errorOf(const std::vector<std::byte>& bytes) {
    try {
        MadVideo v(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(Mad, GreyKeyFrame) {
    BitWriter w;
    // A 16 x 16 macroblock has six blocks, four for luma and two for chroma. With each DC at 0
    // they all rest at the middle value, 128.
    for (int i = 0; i < 6; ++i) w.dcBlock(0);
    ByteBuilder b;
    frameChunk(b, "MADk", 16, 16, 8, w.bytes());
    const MadVideo v(b.bytes);
    EXPECT_EQ(v.width, 16);
    EXPECT_EQ(v.frameDuration, 40);
    ASSERT_EQ(v.frames.size(), 1u);
    MadDecoder d;
    ASSERT_TRUE(d.decodeFrame(b.bytes, v, v.frames[0]));
    Pixels p;
    d.picture(p);
    ASSERT_EQ(p.rgba.size(), 16u * 16 * 4);
    // Every fourth byte is alpha and must be opaque; the three colours equal the luma because the
    // chroma is neutral.
    for (std::size_t i = 0; i < p.rgba.size(); ++i) ASSERT_EQ(p.rgba[i], i % 4 == 3 ? 255 : 128) << i;
}

TEST(Mad, DcAndOneCoefficient) {
    BitWriter w;
    w.dcBlock(16).dcBlock(16).dcBlock(16).dcBlock(16).dcBlock(0).dcBlock(0);
    ByteBuilder b;
    frameChunk(b, "MADk", 16, 16, 8, w.bytes());
    const MadVideo v(b.bytes);
    MadDecoder d;
    ASSERT_TRUE(d.decodeFrame(b.bytes, v, v.frames[0]));
    Pixels p;
    d.picture(p);
    // The DC value is added to the middle: 128 + 16 = 144.
    EXPECT_EQ(p.rgba[0], 144);

    // One AC coefficient (run 0, level 1 at scan position 1) changes the block.
    BitWriter ac;
    // Eight bits of DC, the code for run 0 and level 1, a sign bit of 0 for plus, then the two-bit
    // end of block.
    ac.put(0, 8).put(0x3, 2).put(0, 1).put(0x2, 2);
    for (int i = 0; i < 5; ++i) ac.dcBlock(0);
    ByteBuilder b2;
    frameChunk(b2, "MADk", 16, 16, 16, ac.bytes());
    const MadVideo v2(b2.bytes);
    MadDecoder d2;
    ASSERT_TRUE(d2.decodeFrame(b2.bytes, v2, v2.frames[0]));
    Pixels p2;
    d2.picture(p2);
    // Pixels 0 and 7 are the two ends of the block's top row. They would be equal if the
    // coefficient had been dropped, as a lone DC gives a flat block.
    EXPECT_NE(p2.rgba[0], p2.rgba[7 * 4]);
}

TEST(Mad, PredictedMacroblocksCopyTheReference) {
    BitWriter key;
    // The first two blocks become 128 + 20 = 148 and 128 - 20 = 108, and the rest of both
    // macroblocks stays at 128.
    key.dcBlock(20).dcBlock(-20).dcBlock(0).dcBlock(0).dcBlock(0).dcBlock(0);
    key.dcBlock(0).dcBlock(0).dcBlock(0).dcBlock(0).dcBlock(0).dcBlock(0);
    BitWriter inter;
    // Macroblock 0: all predicted, motion (0, 0), each block its own offset step.
    inter.put(1, 1).step(0).step(0);
    inter.step(0).step(1).step(0).step(0).step(0).step(0);
    // Macroblock 1: blocks 0 and 4 predicted from motion (-16, 0), the rest coded.
    inter.put(0x40 | 0x11, 8).step(-16).step(0);
    // The low six bits of 0x51 are 010001, marking blocks 0 and 4 as predicted. Data follows in
    // block order, so these two bring an offset step and the other four a coded block.
    inter.step(0).dcBlock(5).dcBlock(5).dcBlock(5).step(0).dcBlock(0);
    ByteBuilder b;
    frameChunk(b, "MADk", 32, 16, 8, key.bytes());
    frameChunk(b, "MADm", 32, 16, 8, inter.bytes());
    const MadVideo v(b.bytes);
    ASSERT_EQ(v.frames.size(), 2u);
    EXPECT_EQ(v.frames[1].kind, 1);
    MadDecoder d;
    ASSERT_TRUE(d.decodeFrame(b.bytes, v, v.frames[0]));
    ASSERT_TRUE(d.decodeFrame(b.bytes, v, v.frames[1]));
    Pixels p;
    d.picture(p);
    // Green can stand for luma because the chroma is neutral throughout, which makes the three
    // colours equal. The row length of 32 is the width of this movie.
    auto lumaOf = [&](int x, int y) { return int(p.rgba[(std::size_t(y) * 32 + x) * 4 + 1]); };
    // Block 0 copied unchanged (148), block 1 offset by 2 x 1 (108 + 2 = 110) away from edges.
    EXPECT_EQ(lumaOf(0, 0), 148);
    EXPECT_EQ(lumaOf(15, 0), 110);
    // Macroblock 1's block 0 points 16 to the left: macroblock 0's block 0.
    EXPECT_EQ(lumaOf(20, 0), lumaOf(4, 0));
}

TEST(Mad, MotionOutsideThePictureRepeatsEdges) {
    BitWriter key;
    key.dcBlock(30).dcBlock(0).dcBlock(0).dcBlock(0).dcBlock(0).dcBlock(0);
    BitWriter inter;
    // The motion applies to the whole macroblock, so pixel (15, 15) reads from (-1, -1) and pixel
    // (0, 0) from (-16, -16). No source position is inside the picture, and clamping takes each of
    // them to (0, 0), where the value is 128 + 30 = 158.
    inter.put(1, 1).step(-16).step(-16);
    for (int i = 0; i < 6; ++i) inter.step(0);
    ByteBuilder b;
    frameChunk(b, "MADk", 16, 16, 8, key.bytes());
    frameChunk(b, "MADe", 16, 16, 8, inter.bytes());
    const MadVideo v(b.bytes);
    MadDecoder d;
    ASSERT_TRUE(d.decodeFrame(b.bytes, v, v.frames[0]));
    ASSERT_TRUE(d.decodeFrame(b.bytes, v, v.frames[1]));
    Pixels p;
    d.picture(p);
    // Every luma sample comes from the top-left corner (158).
    EXPECT_EQ(p.rgba[(15 * 16 + 15) * 4], 158);
}

TEST(Mad, BadBlocksFailTheFrame) {
    BitWriter w;
    // Run of 63 after position 1 passes 63: escape with level 1 and run 63.
    w.put(0, 8).put(0x1, 6).put(1, 10).put(63, 6);
    ByteBuilder b;
    frameChunk(b, "MADk", 16, 16, 8, w.bytes());
    const MadVideo v(b.bytes);
    MadDecoder d;
    EXPECT_FALSE(d.decodeFrame(b.bytes, v, v.frames[0]));
    // Twelve zero bits are no code.
    BitWriter z;
    z.put(0, 8).put(0, 16);
    ByteBuilder b2;
    frameChunk(b2, "MADk", 16, 16, 8, z.bytes());
    const MadVideo v2(b2.bytes);
    EXPECT_FALSE(d.decodeFrame(b2.bytes, v2, v2.frames[0]));
    MadFrame outside = v2.frames[0];
    outside.size += 100;
    EXPECT_FALSE(d.decodeFrame(b2.bytes, v2, outside));
}

TEST(Mad, Indexing) {
    // Zero bits are no valid block, yet these files index without error, since the constructor
    // does not decode the frames.
    const std::vector<std::byte> stream(4, std::byte{0});
    ByteBuilder twoSizes;
    frameChunk(twoSizes, "MADk", 320, 240, 8, stream);
    frameChunk(twoSizes, "MADk", 160, 120, 8, stream);
    frameChunk(twoSizes, "MADm", 320, 240, 8, stream);
    const MadVideo v(twoSizes.bytes);
    // The first frame fixes the picture size. The 160 x 120 chunk is left out of the index without
    // an error, and the later 320 x 240 one is still taken.
    EXPECT_EQ(v.frames.size(), 2u);
    EXPECT_EQ(v.width, 320);

    // 1040 is a multiple of 16 and so fails for being too large, 24 is large enough but no
    // multiple of 16, and 8 is smaller than one macroblock.
    for (auto [w, h] : {std::pair{8, 8}, {1040, 16}, {24, 24}}) {
        ByteBuilder b;
        frameChunk(b, "MADk", w, h, 8, stream);
        EXPECT_EQ(errorOf(b.bytes), fmt_bad(w, h));
    }
    EXPECT_EQ(errorOf(ByteBuilder{}.raw("SCHl").u32(12).u32(0).bytes), "movie: no video frames");
    // One byte over 64 MiB. The buffer holds no frames either, so this also shows that the size is
    // checked first.
    EXPECT_EQ(errorOf(std::vector<std::byte>(0x4000001)), "movie: file is too large");
}

TEST(Mad, AudioHeader) {
    const std::vector<std::byte> stream(4, std::byte{0});
    auto withAudio = [&](ByteBuilder header) {
        ByteBuilder b;
        // The length in a chunk counts its own 8 bytes of tag and length, hence the 8 added to the
        // header size.
        b.raw("SCHl").u32(static_cast<std::uint32_t>(8 + header.size())).raw(header.span());
        frameChunk(b, "MADk", 16, 16, 8, stream);
        b.raw("SCDl").u32(12).u32(7);
        return MadVideo(b.bytes);
    };
    ByteBuilder good;
    // Entries are a tag, a length and a value with the high byte first, unlike the chunk lengths:
    // 0xAC 0x44 is 44100, and 1, 0 is 256. 0xFD stands alone without a length, and 0xFF ends the
    // list.
    good.raw("PT").u16(0).u8(0x06).u8(1).u8(9).u8(0xFD).u8(0x80).u8(1).u8(1).u8(0x82).u8(1).u8(2);
    good.u8(0x84).u8(2).u8(0xAC).u8(0x44).u8(0x85).u8(2).u8(1).u8(0).u8(0xFF);
    const MadVideo a = withAudio(good);
    EXPECT_EQ(a.audio.channels, 2);
    EXPECT_EQ(a.audio.sampleRate, 44100);
    EXPECT_EQ(a.audio.sampleCount, 256);
    EXPECT_EQ(a.audioChunks.size(), 1u);

    ByteBuilder noRevision;
    // The 0x80 entry is absent. The header does name one channel, but the sound is reported as
    // absent and its data chunks are not listed.
    noRevision.raw("PT").u16(0).u8(0xFD).u8(0x82).u8(1).u8(1).u8(0xFF);
    const MadVideo n = withAudio(noRevision);
    EXPECT_EQ(n.audio.channels, 0);
    EXPECT_TRUE(n.audioChunks.empty());

    ByteBuilder compressed;
    // The same header with 0x80 present but 0x83 set to 7: the movie still opens, with zero
    // channels.
    compressed.raw("PT").u16(0).u8(0xFD).u8(0x80).u8(1).u8(1).u8(0x83).u8(1).u8(7).u8(0xFF);
    EXPECT_EQ(withAudio(compressed).audio.channels, 0);
}
