/*
 * Assembles cursor and animated cursor files in memory and checks what the readers make of them.
 * cursorFile lays out a one-image file, and aniFile wraps copies of such a file in RIFF chunks.
 * The readers answer bad input with an empty result and not an exception, hence the EXPECT_FALSE
 * checks. The last test needs no file: it drives CursorAnimation with hand-made steps and clock
 * times in seconds.
 */
#include "formats/cursor.hpp"

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

using namespace ts2::cursor;
using ts2::test::ByteBuilder;

namespace {

// A cursor file of one image; `pixels` are the colour rows as stored (bottom up),
// `mask` the mask rows, palette entries BGRA.
ByteBuilder cursorFile(int width, int height, int bits, std::vector<std::uint32_t> palette,
                       const std::vector<std::byte>& pixels, const std::vector<std::byte>& mask, int hotX = 1,
                       int hotY = 2, int type = 2) {
    ByteBuilder img;
    // The header's height is doubled because it counts the colour rows and the mask rows together.
    img.u32(40).i32(width).i32(height * 2).u16(1).u16(bits).u32(0).u32(0).i32(0).i32(0);
    img.u32(static_cast<std::uint32_t>(palette.size())).u32(0);
    for (auto c : palette) img.u32(c);
    img.raw(pixels).raw(mask);
    ByteBuilder b;
    // In a cursor the two 16-bit fields after the size bytes hold the hot spot. The directory
    // takes 6 + 16 = 22 bytes, which is the image offset written next.
    b.u16(0).u16(type).u16(1).u8(width).u8(height).u8(0).u8(0).u16(hotX).u16(hotY);
    b.u32(static_cast<std::uint32_t>(img.size())).u32(22);
    b.raw(img.span());
    return b;
}

std::vector<std::byte> fill(std::size_t n, std::uint8_t v) { return std::vector<std::byte>(n, std::byte{v}); }

} // namespace

TEST(Cursor, PalettedPixelsMaskAndHotSpot) {
    // 2 x 2 at 1 bit: bottom row (stored first) indices 1,0; top row 0,1. Mask hides
    // the top-right pixel.
    std::vector<std::byte> rows = {std::byte{0x80}, std::byte{0}, std::byte{0}, std::byte{0},
                                   std::byte{0x40}, std::byte{0}, std::byte{0}, std::byte{0}};
    std::vector<std::byte> mask = {std::byte{0},    std::byte{0}, std::byte{0}, std::byte{0},
                                   std::byte{0x40}, std::byte{0}, std::byte{0}, std::byte{0}};
    const auto c = readCursor(cursorFile(2, 2, 1, {0x00000000, 0x00FF8040}, rows, mask, 40, 40).span());
    ASSERT_TRUE(c);
    // Output is RGBA with the top row first, so the stored rows come out swapped. Palette entry
    // 0x00FF8040 is stored as the bytes 40 80 FF 00 and gives red FF, green 80, blue 40. The
    // masked top-right pixel keeps its colour and only its alpha becomes 0.
    EXPECT_EQ(c->pixels.rgba,
              (std::vector<std::uint8_t>{0, 0, 0, 255, 0xFF, 0x80, 0x40, 0, 0xFF, 0x80, 0x40, 255, 0, 0, 0, 255}));
    // A hot spot outside the image is pulled to the last pixel: 40 becomes 1 in a 2-pixel cursor.
    EXPECT_EQ(c->hotX, 1);
    EXPECT_EQ(c->hotY, 1);
    // An index past the palette.
    EXPECT_FALSE(readCursor(cursorFile(2, 2, 1, {0x00000000}, rows, mask).span()));
    // An icon file, and a file cut short.
    EXPECT_FALSE(readCursor(cursorFile(2, 2, 1, {0, 0}, rows, mask, 0, 0, 1).span()));
    auto cut = cursorFile(2, 2, 1, {0, 0}, rows, mask);
    cut.bytes.resize(cut.bytes.size() - 1);
    EXPECT_FALSE(readCursor(cut.span()));
}

TEST(Cursor, ThirtyTwoBitsWithoutAlphaUseTheMask) {
    std::vector<std::byte> colours = fill(32 * 32 * 4, 9);
    // Every fourth byte is the alpha. With all of them zero the image would be invisible, so the
    // reader must take opacity from the mask, where a 0 bit means opaque.
    for (std::size_t i = 3; i < colours.size(); i += 4) colours[i] = std::byte{0};
    const auto c = readCursor(cursorFile(32, 32, 32, {}, colours, fill(32 * 4, 0), 40, 40).span());
    ASSERT_TRUE(c);
    for (std::size_t i = 3; i < c->pixels.rgba.size(); i += 4) ASSERT_EQ(c->pixels.rgba[i], 255);
    EXPECT_EQ(c->hotX, 31);
    EXPECT_EQ(c->hotY, 31);
    const auto d = readCursor(cursorFile(32, 32, 24, {}, fill(32 * 32 * 3, 9), fill(32 * 4, 0xFF)).span());
    ASSERT_TRUE(d);
    EXPECT_EQ(d->pixels.rgba[3], 0);
}

namespace {

ByteBuilder& chunk(ByteBuilder& b, std::string_view id, std::span<const std::byte> data) {
    // The size field leaves out the pad byte that keeps the next chunk on an even offset.
    b.raw(id).u32(static_cast<std::uint32_t>(data.size())).raw(data);
    if (data.size() % 2) b.u8(0);
    return b;
}

std::vector<std::byte> aniFile(int frames, int steps, const std::vector<std::uint32_t>& seq,
                               const std::vector<std::uint32_t>& rate, std::uint32_t flags = 1) {
    const auto icon = cursorFile(1, 1, 24, {}, fill(4, 1), fill(4, 0));
    ByteBuilder anih;
    // The 36-byte header gives a default of 6 jiffies per step; flag bit 0 says that the frames
    // are stored as icon or cursor files.
    anih.u32(36).u32(frames).u32(steps).u32(1).u32(1).u32(24).u32(1).u32(6).u32(flags);
    ByteBuilder list;
    list.raw("fram");
    for (int i = 0; i < frames; ++i) chunk(list, "icon", icon.span());
    ByteBuilder body;
    body.raw("ACON");
    chunk(body, "anih", anih.span());
    if (!rate.empty()) {
        ByteBuilder r;
        for (auto v : rate) r.u32(v);
        chunk(body, "rate", r.span());
    }
    if (!seq.empty()) {
        ByteBuilder s;
        for (auto v : seq) s.u32(v);
        chunk(body, "seq ", s.span());
    }
    chunk(body, "LIST", list.span());
    ByteBuilder file;
    file.raw("RIFF").u32(static_cast<std::uint32_t>(body.size())).raw(body.span());
    return file.bytes;
}

} // namespace

TEST(Cursor, AnimatedCursors) {
    // Five steps over three frames need a "seq " chunk to say which frame each step shows.
    EXPECT_FALSE(readAnimatedCursor(aniFile(3, 5, {}, {})));
    const auto a = readAnimatedCursor(aniFile(3, 5, {0, 1, 2, 1, 0}, {2, 0, 3, 4, 5}));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->frames.size(), 3u);
    ASSERT_EQ(a->steps.size(), 5u);
    EXPECT_EQ(a->steps[3].frame, 1u);
    // A stored rate of 0 is raised to 1, so no step has zero length.
    EXPECT_EQ(a->steps[1].jiffies, 1u);
    EXPECT_EQ(a->steps[2].jiffies, 3u);
    const auto plain = readAnimatedCursor(aniFile(2, 2, {}, {}));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->steps[1].frame, 1u);
    EXPECT_EQ(plain->steps[1].jiffies, 6u);
    // Frame 3 does not exist among three frames; the next case has four sequence entries for five
    // steps.
    EXPECT_FALSE(readAnimatedCursor(aniFile(3, 5, {0, 1, 3, 1, 0}, {})));
    EXPECT_FALSE(readAnimatedCursor(aniFile(3, 5, {0, 1, 2, 1}, {})));
    EXPECT_FALSE(readAnimatedCursor(aniFile(2, 2, {}, {}, 0)));
    EXPECT_FALSE(readAnimatedCursor(aniFile(129, 129, {}, {})));
    auto cut = aniFile(2, 2, {}, {});
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(readAnimatedCursor(cut));
}

TEST(Cursor, AnimationTiming) {
    // A jiffy is 1/60 s, so each step lasts 0.1 s.
    const std::vector<CursorStep> steps = {{0, 6}, {1, 6}, {2, 6}};
    CursorAnimation a;
    EXPECT_EQ(a.advance(steps, 10.0), 0u);
    EXPECT_EQ(a.advance(steps, 10.05), 0u);
    EXPECT_EQ(a.advance(steps, 10.1), 1u);
    // This call comes 1.8 s after the switch was due at 10.2. So long a gap is not caught up: step
    // 1 stays and gets a fresh 0.1 s.
    EXPECT_EQ(a.advance(steps, 12.0), 1u);
    EXPECT_DOUBLE_EQ(a.nextSwitch, 12.1);
    // Less than a second late: the steps in between pass (2, 0, then 1 from 12.3 s).
    EXPECT_EQ(a.advance(steps, 12.35), 1u);
    a.reset();
    EXPECT_EQ(a.advance(steps, 20.0), 0u);
    EXPECT_EQ(a.advance({}, 20.0), 0u);
}
