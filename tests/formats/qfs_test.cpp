/*
 * Checks the QFS compressor and decompressor, together and apart. A stream has a 4-byte total
 * length, the bytes 0x10 0xFB, the output size in three bytes with the highest first, and then
 * commands that mix literal bytes with copies from earlier output. Small inputs are compared with
 * exact packed bytes, large generated ones go through compress and back, and hand-built streams
 * drive the decoder through command forms and damage that a round trip need not reach. The
 * generators take fixed seeds, so a failure can be repeated.
 */
#include "formats/qfs.hpp"

#include "support/byte_builder.hpp"

#include "support/error_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ts2::test::ByteBuilder;
using Bytes = std::vector<std::byte>;

Bytes bytesOf(std::initializer_list<int> v) {
    Bytes out;
    for (int b : v) out.push_back(std::byte(b));
    return out;
}

Bytes textBytes(std::string_view s) { return ByteBuilder{}.raw(s).bytes; }

using ts2::test::errorOf;

// A stream header: the total length is not read by the decoder, so it is left 0 here.
ByteBuilder streamFor(std::uint32_t expected) {
    ByteBuilder b;
    // The output size goes in with its highest byte first: 71028 is 0x011574 and becomes 01 15 74.
    // Callers append their commands to the returned builder.
    b.u32(0).u8(0x10).u8(0xFB).u8(expected >> 16).u8(expected >> 8).u8(expected);
    return b;
}

// Gives values from 0 to distinct - 1, so distinct must not be 0. The sequence of mt19937 is fixed
// by the standard, which makes the bytes the same on all platforms.
Bytes randomBytes(std::size_t n, std::uint32_t seed, int distinct = 256) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = std::byte(rng() % distinct);
    return out;
}

// Words and numbers the way the game's text resources repeat them, with float arrays between.
Bytes mixedContent(std::size_t n, std::uint32_t seed) {
    static const char* words[] = {"object",      "lot",  "neighborhood", "Sim",       "wall", "floor", "_cres", "_txmt",
                                  "interaction", "want", "0x7F",         "behaviour", " ",    "\n",    "=",     ";"};
    // The result has exactly n bytes: a word is cut when the space runs out, and floats are added
    // only while four bytes fit. If fewer remain, a float round adds nothing and a later word
    // round fills the rest.
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(n);
    while (out.size() < n) {
        if (rng() % 4 == 0) {
            float f = float(rng() % 1000) / 8.0f;
            for (int i = 0; i < 12 && out.size() + 4 <= n; ++i) {
                // Steps of 0.25 make neighbouring floats share some of their bytes, which gives
                // short matches at a distance of four.
                f += 0.25f;
                std::byte raw[4];
                std::memcpy(raw, &f, 4);
                out.insert(out.end(), raw, raw + 4);
            }
        } else {
            const std::string_view w = words[rng() % std::size(words)];
            for (char c : w)
                if (out.size() < n) out.push_back(std::byte(c));
        }
    }
    return out;
}

Bytes roundTrip(const Bytes& input) { return ts2::qfs::decompress(ts2::qfs::compress(input)); }

TEST(Qfs, SignatureTest) {
    // The header takes nine bytes, so eight are not enough even with the right signature in place.
    EXPECT_FALSE(ts2::qfs::isCompressed(bytesOf({0, 0, 0, 0, 0x10, 0xFB, 0, 0})));
    EXPECT_TRUE(ts2::qfs::isCompressed(bytesOf({0, 0, 0, 0, 0x10, 0xFB, 0, 0, 0})));
    EXPECT_FALSE(ts2::qfs::isCompressed(bytesOf({0, 0, 0, 0, 0xFB, 0x10, 0, 0, 0})));
}

TEST(Qfs, SmallInputsPackExactly) {
    // The first byte counts the whole stream including itself, here 10. The ending command is 0xFC
    // plus the number of last literals, 0 to 3, so "a" ends with 0xFD and "abc" with 0xFF.
    EXPECT_EQ(ts2::qfs::compress({}), bytesOf({0x0A, 0, 0, 0, 0x10, 0xFB, 0, 0, 0, 0xFC}));
    EXPECT_EQ(ts2::qfs::compress(textBytes("a")), bytesOf({0x0B, 0, 0, 0, 0x10, 0xFB, 0, 0, 1, 0xFD, 'a'}));
    EXPECT_EQ(ts2::qfs::compress(textBytes("abc")), bytesOf({0x0D, 0, 0, 0, 0x10, 0xFB, 0, 0, 3, 0xFF, 'a', 'b', 'c'}));
    // Four different bytes make one literal run and an empty ending.
    EXPECT_EQ(ts2::qfs::compress(textBytes("abcd")),
              bytesOf({0x0F, 0, 0, 0, 0x10, 0xFB, 0, 0, 4, 0xE0, 'a', 'b', 'c', 'd', 0xFC}));
    // One literal, then a copy of 1028 bytes from distance 1.
    const Bytes run(1029, std::byte{'x'});
    // 0xCD holds one literal in its low two bits and 3 as the high bits of the length: 3 * 256 +
    // 0xFF + 5 = 1028. The two zero bytes store the distance less one. The size 1029 is 0x000405.
    EXPECT_EQ(ts2::qfs::compress(run),
              bytesOf({0x0F, 0, 0, 0, 0x10, 0xFB, 0x00, 0x04, 0x05, 0xCD, 0x00, 0x00, 0xFF, 'x', 0xFC}));
}

TEST(Qfs, RoundTripsManyShapes) {
    struct Case {
        const char* name;
        Bytes input;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"one byte", bytesOf({0x42})});
    cases.push_back({"five bytes", textBytes("hello")});
    cases.push_back({"short run", Bytes(11, std::byte{0})});
    cases.push_back({"long run", Bytes(100000, std::byte{0xAB})});
    cases.push_back({"random", randomBytes(70000, 1)});
    cases.push_back({"few symbols", randomBytes(60000, 2, 3)});
    cases.push_back({"text and floats", mixedContent(200000, 3)});
    {
        // A block repeated at distances in each of the three copy ranges.
        Bytes b = randomBytes(2000, 4);
        // Random filler with hardly any matches of its own; it pushes the repeated parts of b
        // further away.
        Bytes far = randomBytes(20000, 5);
        Bytes v = b;
        v.insert(v.end(), b.begin(), b.begin() + 500); // near: up to 1024 back
        v.insert(v.end(), far.begin(), far.begin() + 5000);
        // Position 7500 repeats bytes last seen at 2100, a distance of 5400.
        v.insert(v.end(), b.begin() + 100, b.begin() + 170); // middle: 1025..16384 back
        v.insert(v.end(), far.begin(), far.end());
        // The first b starts 27570 bytes back from here.
        v.insert(v.end(), b.begin(), b.end());              // far: over 16384 back
        // One command copies at most 1028 bytes, so a match of 1100 has to be split.
        v.insert(v.end(), far.begin(), far.begin() + 1100); // and longer than 1028
        cases.push_back({"three distance ranges", v});
    }
    {
        // Periods that make copies overlap what they produce.
        Bytes v;
        // A period of 2 repeated for 300 bytes can be one copy from distance 2 that reads bytes it
        // has just written. The factor 7 keeps the values within a period distinct, even where
        // they wrap at 256.
        for (int period = 2; period < 40; ++period)
            for (int i = 0; i < 300; ++i) v.push_back(std::byte((i % period) * 7 + period));
        cases.push_back({"short periods", v});
    }
    // The hash table grows with the input: sizes at each step, from the smallest table to the largest.
    cases.push_back({"two bytes", textBytes("ab")});
    cases.push_back({"smallest table, full", mixedContent(511, 11)});
    cases.push_back({"second table size", mixedContent(512, 12)});
    cases.push_back({"small resource", mixedContent(760, 13)});
    cases.push_back({"largest table, first size", mixedContent(32768, 14)});
    cases.push_back({"last slow size", mixedContent(250000, 6)});
    cases.push_back({"first fast size", mixedContent(250001, 7)});
    // Copies reach back 131072 bytes at most, so most of this input lies too far from its start to
    // refer to it.
    cases.push_back({"fast, beyond the window", mixedContent(600000, 8)});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = ts2::qfs::compress(c.input);
        ASSERT_TRUE(c.input.empty() || ts2::qfs::isCompressed(packed));
        // The decoder does not read the total length, so a wrong one would survive the round trip.
        // It is compared here on its own, lowest byte first.
        ASSERT_EQ(ts2::test::ByteBuilder{}.u32(std::uint32_t(packed.size())).bytes,
                  Bytes(packed.begin(), packed.begin() + 4));
        EXPECT_EQ(ts2::qfs::decompress(packed), c.input);
    }
}

TEST(Qfs, LargestInputRoundTripsAndOneMoreIsRefused) {
    // 0xFFFFFF is the largest size the three header bytes can hold.
    Bytes input = mixedContent(0xFFFFFF, 9);
    // Some stretches that don't compress, so every command form appears.
    const Bytes noise = randomBytes(300000, 10);
    // The noise replaces bytes in place, so the size stays at the limit and the one byte added
    // below goes over it.
    std::copy(noise.begin(), noise.end(), input.begin() + 5000000);
    EXPECT_EQ(roundTrip(input), input);

    input.push_back(std::byte{0});
    EXPECT_EQ(errorOf([&] { ts2::qfs::compress(input); }), "QFS: input of 16777216 bytes is too large to compress");
}

TEST(Qfs, ManyEqualTriplesStillRoundTrip) {
    // Only 0 and 1: every hash chain is long, which the search has to cut short.
    const Bytes input = randomBytes(240000, 11, 2);
    // Two values make only eight different triples, so 240000 bytes put about 30000 positions
    // behind each.
    EXPECT_EQ(roundTrip(input), input);
    // The same again above 250000 bytes, the size where the case names above put the start of the
    // fast way.
    const Bytes fastInput = randomBytes(400000, 12, 2);
    EXPECT_EQ(roundTrip(fastInput), fastInput);
}

TEST(Qfs, DecodesEveryCommandForm) {
    // Run of 4, then 0x05 0x01: one literal, a copy of 4 from distance 2 (overlapping).
    auto s = streamFor(9).u8(0xE0).raw("abcd").u8(0x05).u8(0x01).raw("e").u8(0xFC);
    // In 0x05 the low two bits give one literal and the next three a length of 1 + 3. The copy
    // starts at "de" and needs four bytes, so it must go byte by byte to read the "de" it has just
    // written.
    EXPECT_EQ(ts2::qfs::decompress(s.bytes), textBytes("abcdedede"));

    // 0x80 form: three literals, then a copy of 4 + 0x3F = 67 bytes from distance 3.
    s = streamFor(3 + 67).u8(0x80 + 0x3F).u8((3 << 6) | 0).u8(0x02).raw("xyz");
    // Works out the overlapping copy in the plainest way: each new character is the one three
    // places back, up to 3 + 67 = 70.
    std::string expected = "xyz";
    while (expected.size() < 70) expected += expected.substr(expected.size() - 3, 1);
    EXPECT_EQ(ts2::qfs::decompress(s.bytes), textBytes(expected));

    // 0xC0 form reaching more than 65536 back: distance 70000, length 1028.
    const Bytes head = randomBytes(70000, 13);
    s = streamFor(70000 + 1028);
    std::size_t at = 0;
    // 0xFB is the longest literal run, (0x1B + 1) * 4 = 112 bytes; from 0xFC on a byte means the
    // ending. 625 such runs cover the 70000 bytes exactly, so n below is 0.
    while (70000 - at >= 112) {
        s.u8(0xFB).raw(std::span(head).subspan(at, 112));
        at += 112;
    }
    const std::size_t left = 70000 - at; // 0 to 111: a run of its multiple of 4, then the rest
    if (left >= 4) {
        s.u8(0xE0 + left / 4 - 1).raw(std::span(head).subspan(at, left & ~std::size_t{3}));
        at += left & ~std::size_t{3};
    }
    // The distance is stored less 1 and the length less 5: 69999 is 0x1116F and 1023 is 0x3FF. Bit
    // 16 of the distance and the two high bits of the length go into the first byte, giving DC 11
    // 6F FF.
    const std::uint32_t o = 70000 - 1, len = 1028 - 5, n = std::uint32_t(70000 - at);
    s.u8(0xC0 + ((o >> 16) << 4) + ((len >> 8) << 2) + n).u8(o >> 8).u8(o).u8(len);
    s.raw(std::span(head).subspan(at, n));
    Bytes want = head;
    // At position 70000 a distance of 70000 leads back to the very first byte.
    want.insert(want.end(), head.begin(), head.begin() + 1028);
    EXPECT_EQ(ts2::qfs::decompress(s.bytes), want);
}

TEST(Qfs, StopsWhenTheOutputIsFull) {
    // The header says 0: nothing after it is read.
    EXPECT_TRUE(ts2::qfs::decompress(streamFor(0).u8(0x00).u8(0x00).bytes).empty());
    // Filled by a copy, no ending command; trailing garbage is ignored.
    EXPECT_EQ(ts2::qfs::decompress(streamFor(4).u8(0x01).u8(0x00).raw("q").bytes), textBytes("qqqq"));
    EXPECT_EQ(ts2::qfs::decompress(streamFor(4).u8(0x01).u8(0x00).raw("q").raw("\x01garbage").bytes),
              textBytes("qqqq"));
    // The run fills the output, so 0x77 is not taken as a command.
    EXPECT_EQ(ts2::qfs::decompress(streamFor(4).u8(0xE0).raw("wxyz").u8(0x77).bytes), textBytes("wxyz"));
}

TEST(Qfs, RefusesDamagedStreams) {
    struct Case {
        const char* name;
        Bytes stream;
        std::string error;
    };
    // Shared by the cases where the input runs out, whether inside a command, inside its literals
    // or before the output is full.
    const std::string early = "QFS: compressed data ends too early";
    // The numbers sit just past a limit. 0x00 0x04 is a copy from distance 5 with 4 bytes written.
    // 0x00 0x00 copies 3 bytes from distance 1: on an empty output it has no source, and after 4
    // of 6 bytes it would end at 7. In the overflow cases all literals are there, so the output
    // size is what stops them.
    const std::vector<Case> cases = {
        {"8 bytes", bytesOf({0, 0, 0, 0, 0x10, 0xFB, 0, 0}), "QFS: missing 0x10FB signature"},
        {"no signature", bytesOf({0, 0, 0, 0, 0x10, 0xFC, 0, 0, 1, 0xFD, 1}), "QFS: missing 0x10FB signature"},
        {"no commands", streamFor(3).bytes, early},
        {"2-byte form cut", streamFor(3).u8(0x00).bytes, early},
        {"3-byte form cut", streamFor(3).u8(0x80).u8(0).bytes, early},
        {"4-byte form cut", streamFor(3).u8(0xC0).u8(0).u8(0).bytes, early},
        {"literals cut", streamFor(8).u8(0xE0).raw("abc").bytes, early},
        {"literals of a copy cut", streamFor(8).u8(0x03).u8(0).raw("ab").bytes, early},
        {"ending literals cut", streamFor(3).u8(0xFF).raw("ab").bytes, early},
        {"input ends before output full", streamFor(8).u8(0xE0).raw("abcd").bytes, early},
        {"run overflows", streamFor(3).u8(0xE0).raw("abcd").bytes, "QFS: literal run overflows output"},
        {"ending overflows", streamFor(2).u8(0xFF).raw("abc").bytes, "QFS: literal run overflows output"},
        {"copy literals overflow", streamFor(2).u8(0x03).u8(0).raw("abc").bytes, "QFS: literal run overflows output"},
        {"copy before start", streamFor(3).u8(0x00).u8(0x00).bytes,
         "QFS: back-reference points before start of output"},
        {"copy one too far", streamFor(20).u8(0xE0).raw("abcd").u8(0x00).u8(0x04).bytes,
         "QFS: back-reference points before start of output"},
        {"copy overflows", streamFor(6).u8(0xE0).raw("abcd").u8(0x00).u8(0x00).bytes,
         "QFS: back-reference overflows output"},
        {"literals fill, copy follows", streamFor(3).u8(0x03).u8(0x00).raw("abc").bytes,
         "QFS: back-reference overflows output"},
        {"ending too soon", streamFor(300).u8(0xE0).raw("abcd").u8(0xFE).raw("ef").bytes,
         "QFS: stream ended after 6 of 300 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the whole message shows which check fired; a bare throw could come from a
        // different one.
        EXPECT_EQ(errorOf([&] { ts2::qfs::decompress(c.stream); }), c.error);
    }
}

TEST(Qfs, FailThrowsWithPrefix) {
    EXPECT_EQ(errorOf([] { ts2::qfs::fail("x"); }), "QFS: x");
}

} // namespace
