/*
 * Checks how Reia videos are indexed and their frames decoded. video builds a RIFF file in memory,
 * ReiaVideo finds the header and frames in it, and decodeFrame applies one frame to a picture.
 * Frames hold differences, so the picture passed in carries state from call to call.
 */
#include "formats/reia.hpp"

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using ts2::movie::ReiaVideo;
using ts2::test::ByteBuilder;
using ts2::tga::Pixels;

namespace {

std::vector<std::byte> video(std::uint32_t w, std::uint32_t h, std::uint32_t scale,
                             const std::vector<std::vector<std::byte>>& frames, bool cutLast = false) {
    ByteBuilder b;
    b.raw("RIFF").u32(0).raw("Reia");
    b.raw("head").u32(24).u32(0).u32(w).u32(h).u32(15).u32(scale).u32(0);
    // A chunk of odd size is followed by a padding byte its size does not count; the reader must
    // step over both.
    b.raw("junk").u32(3).u8(1).u8(2).u8(3).u8(0);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto& f = frames[i];
        // With cutLast the last frame claims ten bytes more than follow.
        b.raw("frme").u32(static_cast<std::uint32_t>(f.size() + (cutLast && i + 1 == frames.size() ? 10 : 0)));
        b.raw(f);
        if (f.size() % 2) b.u8(0);
    }
    return b.bytes;
}

} // namespace

TEST(Reia, IndexAndFirstFrame) {
    const auto bytes = video(64, 32, 0, {{std::byte{0}, std::byte{0}}});
    ReiaVideo v(bytes);
    EXPECT_EQ(v.width, 64u);
    EXPECT_EQ(v.rate, 15u);
    // A scale of 0 in the file is read as 1.
    EXPECT_EQ(v.scale, 1u);
    ASSERT_EQ(v.frames.size(), 1u);
    Pixels p;
    ASSERT_TRUE(v.decodeFrame(0, p));
    EXPECT_EQ(p.width, 64);
    // Each zero byte leaves one of the two 32 x 32 blocks unchanged, so the new picture stays
    // black and opaque.
    EXPECT_EQ(p.rgba[0], 0);
    EXPECT_EQ(p.rgba[3], 255);
    EXPECT_FALSE(v.decodeFrame(1, p));
    // A frame with a byte left over fails.
    const auto extra = video(64, 32, 1, {{std::byte{0}, std::byte{0}, std::byte{0}}});
    ReiaVideo ve(extra);
    EXPECT_FALSE(ve.decodeFrame(0, p));
    EXPECT_FALSE(ReiaVideo(std::span(bytes).first(19)).frames.size());
    // A frame too short for its blocks fails without making a 64 MB picture for them.
    const auto tiny = video(4096, 4096, 1, {{std::byte{0}}});
    Pixels untouched;
    EXPECT_FALSE(ReiaVideo(tiny).decodeFrame(0, untouched));
    EXPECT_TRUE(untouched.rgba.empty());
}

TEST(Reia, PacketsAddDifferences) {
    // One 32 x 32 block: a run of 129 (0x80), six runs of 128 (0x81) and a literal
    // packet of 127 triples cover its 1024 pixels.
    ByteBuilder f;
    // The leading 1 marks a coded block. Runs last 257 less the packet byte, literals the byte
    // plus 1: 129 + 6 * 128 + 127 = 1024.
    f.u8(1).u8(0x80).u8(1).u8(2).u8(3);
    for (int i = 0; i < 6; ++i) f.u8(0x81).u8(1).u8(2).u8(3);
    f.u8(126);
    for (int i = 0; i < 127; ++i) f.u8(1).u8(2).u8(3);
    const auto bytes = video(32, 32, 1, {f.bytes});
    ReiaVideo v(bytes);
    Pixels p;
    ASSERT_TRUE(v.decodeFrame(0, p));
    // Triples are stored blue first, so 1, 2, 3 comes out as red 3.
    EXPECT_EQ(p.rgba[0], 3);
    EXPECT_EQ(p.rgba[1], 2);
    EXPECT_EQ(p.rgba[2], 1);
    EXPECT_EQ(p.rgba[4095], 255);
    EXPECT_EQ(p.rgba[4094], 1);
    // Applying the same frame again adds again.
    ASSERT_TRUE(v.decodeFrame(0, p));
    EXPECT_EQ(p.rgba[0], 6);

    // One pixel too many.
    ByteBuilder over;
    over.u8(1).u8(0x80).u8(1).u8(2).u8(3);
    for (int i = 0; i < 6; ++i) over.u8(0x81).u8(1).u8(2).u8(3);
    // One more triple makes 1025 pixels.
    over.u8(127);
    for (int i = 0; i < 128; ++i) over.u8(1).u8(2).u8(3);
    const auto overBytes = video(32, 32, 1, {over.bytes});
    ReiaVideo vo(overBytes);
    Pixels q;
    EXPECT_FALSE(vo.decodeFrame(0, q));
}

TEST(Reia, FrameRunningPastTheEndIsNotIndexed) {
    const auto bytes = video(32, 32, 2, {{std::byte{0}}, {std::byte{0}}}, true);
    ReiaVideo v(bytes);
    EXPECT_EQ(v.frames.size(), 1u);
    EXPECT_EQ(v.scale, 2u);
    // 48 is not a multiple of the block size 32, so decoding fails.
    const auto odd = video(48, 32, 1, {{std::byte{0}}});
    Pixels p;
    EXPECT_FALSE(ReiaVideo(odd).decodeFrame(0, p));
}
