/*
 * Builds effects files in memory, byte by byte, and checks what readEffectsFile, merge, findEffect
 * and readCurve make of them. Block builders feed file, which adds effect records and a name
 * table; the tests then compare the parsed result or, through expectError, the exact error text.
 * Blocks carry no length of their own, so a builder must emit precisely the fields its version
 * has: one byte too many or too few shifts everything after it.
 */
#include "formats/effects.hpp"

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::effects;
using ts2::test::ByteBuilder;

namespace {

ByteBuilder& text(ByteBuilder& b, std::string_view s) { return b.str32(s); }
ByteBuilder& values(ByteBuilder& b, std::initializer_list<float> v) {
    b.u32(static_cast<std::uint32_t>(v.size()));
    for (float f : v) b.f32(f);
    return b;
}
// Consecutive numbers make neighbouring fields differ, so a reader that slips by one word gives a
// wrong value instead of a lucky match.
ByteBuilder& words(ByteBuilder& b, int n, std::uint32_t first = 1) {
    for (int i = 0; i < n; ++i) b.u32(first + i);
    return b;
}

struct EntrySpec {
    std::uint8_t kind;
};

// A particle block of the given version; `k` is the float of item 10.
std::vector<std::byte> particle(int version, std::uint32_t lowFlags, float k, std::vector<EntrySpec> entries = {}) {
    ByteBuilder b;
    b.u16(version);
    if (version >= 5) b.u32(0xAB);
    b.u32(lowFlags);
    words(b, 15).f32(1).f32(2).u32(3);
    words(b, 3);
    // This float is element 21 of the block's words: 15 words, two floats, one word and three more
    // words come before it. Below version 3 it isn't stored and the reader supplies -1.0.
    if (version >= 3) b.f32(0.5f);
    values(b, {1, 2}).u32(1).u16(2).u32(3);
    values(b, {3}).u32(4);
    values(b, {}).u32(5).u32(6).u32(7).u32(8);
    b.zeros(12).u8(0);
    b.f32(k);
    // Before version 6 the reader has to derive the block's pair from k alone. Later versions
    // store the second half too, 9.0 here.
    if (version < 6) {
        b.u32(0);
    } else {
        b.f32(9.0f).zeros(8);
    }
    b.u32(1).u32(2);
    values(b, {4}).u32(0x81000001).f32(7); // kept curve, then a dropped wave
    if (version >= 5) {
        b.u32(1).u32(1).u32(2).u32(3);
        words(b, 3);
    }
    values(b, {}).u32(0);
    b.u32(0);
    words(b, 3);
    text(b, "texture");
    b.u8(1).u8(2).u8(3).u8(4);
    words(b, 2).u8(5).u8(6);
    words(b, 10);
    b.u32(0);
    b.u32(1).zeros(28);
    b.u32(0x01020304);
    // The skipped list: one entry with bit 1 set, so a byte m and a word follow.
    b.u32(1).u32(2).u8(1);
    text(b, "a").zeros(44).u32(0).zeros(8);
    text(b, "b");
    text(b, "c");
    text(b, "passed");
    if (version == 11) b.zeros(12);
    b.zeros(40);
    words(b, 6);
    // From version 8 the entries form a counted list, and those of kind 0 are dropped on reading.
    // Older blocks store the fields of one entry inline, which the reader keeps only when flag bit
    // 27 is set.
    if (version >= 8) {
        b.u16(0).u32(static_cast<std::uint32_t>(entries.size()));
        for (const EntrySpec& e : entries) {
            b.u16(0).u8(e.kind);
            words(b, 3);
            values(b, {1});
            b.u32(1).u32(2);
        }
    } else {
        words(b, 3);
        values(b, {1});
        b.u32(1);
    }
    if (version >= 7) b.u32(0).u32(0).u32(0);
    if (version >= 4) text(b, "name29");
    if (version >= 9) b.u32(0);
    if (version == 11) {
        values(b, {});
        b.u8(0).zeros(8);
        values(b, {});
        b.u8(0).u32(0);
    }
    return b.bytes;
}

std::vector<std::byte> metaParticle(int version) {
    ByteBuilder b;
    b.u16(version).u32(1).u32(2);
    words(b, 21);
    // Element 21 again, right after the 21 words above; version 1 lacks it and reads as -1.0.
    if (version >= 2) b.f32(3.0f);
    values(b, {1});
    words(b, 2);
    values(b, {2});
    b.u32(0);
    values(b, {}).u32(0);
    values(b, {}).u32(0);
    b.u32(0);
    b.u32(0);
    words(b, 3);
    values(b, {}).u32(0);
    text(b, "child_effect");
    b.u8(1);
    words(b, 10);
    b.u32(1);
    words(b, 7);
    b.u32(0x01020304);
    b.u32(0);
    words(b, 24);
    b.zeros(12);
    words(b, 2);
    b.u32(0);
    // Version 4 swaps the inline entry fields for a counted list, the same change particle blocks
    // make at version 8.
    if (version == 4) {
        b.u16(0).u32(0);
    } else {
        b.zeros(12);
        values(b, {});
        b.u32(0);
    }
    if (version >= 3) b.u32(0);
    b.u32(0);
    if (version >= 3) b.u32(0);
    b.u32(0);
    return b.bytes;
}

std::vector<std::byte> model(std::string_view name, float size, int version = 1) {
    ByteBuilder b;
    b.u16(version);
    text(b, name).f32(size).f32(1).f32(2).f32(3).f32(4);
    return b.bytes;
}

// kind counts from 1 and blockIndex from 0 within that kind, so kind 1 with index 0 is the first
// particle block and kind 10 with index 0 the first model.
struct PartSpec {
    std::string name;
    std::uint8_t kind;
    std::uint32_t blockIndex;
};
struct EffectSpec {
    std::uint16_t level;
    std::vector<PartSpec> parts;
};

// A whole file: blocks by kind (1..13), effects, names.
std::vector<std::byte> file(const std::vector<std::vector<std::vector<std::byte>>>& blocks,
                            const std::vector<EffectSpec>& effects,
                            const std::vector<std::pair<std::string, std::uint32_t>>& names, bool trailing = false,
                            std::uint16_t recordVersion = 3) {
    ByteBuilder b;
    b.u16(0);
    // Kinds left off the end of blocks still get a count of 0, because the thirteen counts have
    // fixed places.
    for (int kind = 0; kind < 13; ++kind) {
        const auto& list =
            kind < static_cast<int>(blocks.size()) ? blocks[kind] : std::vector<std::vector<std::byte>>{};
        b.u32(static_cast<std::uint32_t>(list.size()));
        for (const auto& block : list) b.raw(block);
    }
    b.u16(recordVersion).u32(static_cast<std::uint32_t>(effects.size()));
    for (const EffectSpec& e : effects) {
        // All 32 flag bits are set, and the reader keeps the low 17, giving 0x1FFFF. Records below
        // version 3 store the code in 16 bits.
        b.u32(0xFFFFFFFF).u16(e.level);
        if (recordVersion < 3) b.u16(7);
        else b.u32(7);
        b.zeros(16).u32(static_cast<std::uint32_t>(e.parts.size()));
        for (const PartSpec& p : e.parts) {
            // A part's values leave out its name, kind, flags, the byte after the flags and the
            // block index. That leaves 1 float, 9 words, 3 zeros, 2 bytes, 6 words, 2 numbers
            // sized by the record version, 2 short numbers and 1 float, 26 in all. The byte 1 is
            // therefore values[13] and the first version-sized number values[21].
            text(b, p.name).u8(p.kind).u32(0x10).u8(0).f32(1.0f);
            words(b, 9).u32(0).u32(0).u32(0).u8(1).u8(2);
            words(b, 6);
            if (recordVersion < 3) b.u16(1).u16(2);
            else b.u32(1).u32(2);
            b.u16(3).u16(4).f32(0.5f).u32(p.blockIndex);
        }
    }
    for (const auto& [n, i] : names) text(b, n).u32(i);
    // The name table has no count. It ends at the exact lower-case text "end" paired with
    // 0xFFFFFFFF, so an effect may itself be named "end" as long as its index differs.
    text(b, "end").u32(0xFFFFFFFF);
    if (trailing) {
        b.u32(1);
        text(b, "x").u32(1).u32(2);
        b.u16(0).u32(1).u32(5);
        text(b, "y");
    }
    return b.bytes;
}

void expectError(const std::vector<std::byte>& bytes, const std::string& message) {
    try {
        readEffectsFile(bytes);
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

} // namespace

TEST(Effects, EmptyFile) {
    const EffectsFile f = readEffectsFile(file({}, {}, {}));
    for (auto c : f.blockCounts) EXPECT_EQ(c, 0u);
    EXPECT_TRUE(f.effects.empty());
    EXPECT_TRUE(f.names.empty());
    // The trailing tables are read and passed over; cut inside the second, they fail.
    EXPECT_NO_THROW(readEffectsFile(file({}, {}, {}, true)));
    auto cut = file({}, {}, {}, true);
    // The second table is 15 bytes: a 16-bit number, two words, then "y" as a four-byte length and
    // one character.
    cut.resize(cut.size() - 15); // ends right after the first table
    expectError(cut, "BinaryReader: unexpected end of data");
    expectError(ByteBuilder{}.u8(0).bytes, "BinaryReader: unexpected end of data");
    expectError(ByteBuilder{}.u16(1).bytes, "effects: unknown file version");
}

TEST(Effects, NameIndexAndLevels) {
    // Effects 0 to 4 have levels 1, 3, 4, 0 and 5. Names are folded to lower case, so "fire"
    // collects four indices, even 99, which no effect has. As 99 comes last, its presence also
    // proves that neither "END" nor "end" with index 3 closed the table.
    const auto bytes = file({}, {{1, {}}, {3, {}}, {4, {}}, {0, {}}, {5, {}}},
                            {{"Fire", 0},
                             {"fire", 1},
                             {"fire", 2},
                             {"END", 0xFFFFFFFF},
                             {"end", 3},
                             {"high", 2},
                             {"high", 4},
                             {"zero", 3},
                             {"fire", 99}});
    const EffectsFile f = readEffectsFile(bytes);
    ASSERT_EQ(f.names.at("fire").size(), 4u);
    EXPECT_TRUE(f.names.count("end"));
    ASSERT_TRUE(f.findEffect("FIRE", 3));
    // The highest level not above the requested one wins: "fire" has 1, 3 and 4, so asking for 2
    // falls back to 1. "high" has only 4 and 5, so 3 finds nothing. A level 0 effect isn't found
    // at level 3, though hasEffect knows its name.
    EXPECT_EQ(f.findEffect("fire", 3)->level, 3);
    EXPECT_EQ(f.findEffect("fire", 2)->level, 1);
    EXPECT_EQ(f.findEffect("high", 3), nullptr);
    EXPECT_EQ(f.findEffect("zero", 3), nullptr);
    EXPECT_TRUE(f.hasEffect("Zero"));
    EXPECT_FALSE(f.hasEffect("nothing"));
}

TEST(Effects, EffectRecordsInBothVersions) {
    for (std::uint16_t version : {2, 3}) {
        const auto bytes = file({}, {{2, {{"sparks", 1, 0}, {"nested", 0, 0xFFFFFFFF}}}}, {{"a", 0}}, false, version);
        const EffectsFile f = readEffectsFile(bytes);
        ASSERT_EQ(f.effects.size(), 1u);
        const Effect& e = f.effects[0];
        EXPECT_EQ(e.flags, 0x1FFFFu);
        EXPECT_EQ(e.code, 7u);
        ASSERT_EQ(e.parts.size(), 2u);
        EXPECT_EQ(e.parts[0].name, "sparks");
        EXPECT_EQ(e.parts[0].flags, 0x10u);
        EXPECT_EQ(e.parts[0].values.size(), 26u);
        EXPECT_EQ(e.parts[0].values[13], 1u);
        EXPECT_EQ(e.parts[0].values[21], 1u);
        EXPECT_EQ(e.parts[1].blockIndex, -1);
    }
}

TEST(Effects, ParticleBlockVersions) {
    {
        const auto f = readEffectsFile(file({{particle(4, 1u << 27, 2.0f)}}, {}, {}));
        ASSERT_EQ(f.particles.size(), 1u);
        const ParticleBlock& p = f.particles[0];
        EXPECT_EQ(p.flags, 1u << 27);
        EXPECT_EQ(p.triples.size(), 1u); // no item 14 below version 5
        ASSERT_EQ(p.entries.size(), 1u);
        EXPECT_EQ(p.entries[0].kind, 1);
        // Old blocks store one tail word where version 8 entries have two, so the second is filled
        // with the bits of -1.0f.
        EXPECT_EQ(p.entries[0].tail[1], 0xBF800000u);
        EXPECT_EQ(p.strings.back(), "name29");
        EXPECT_EQ(p.strings.front(), "texture");
        // Below version 6 a positive k becomes a symmetric pair, here -2 and 2. The cases below
        // with 0.0 and -1.0 give 1 and 1 instead.
        EXPECT_EQ(p.pair, (std::array<float, 2>{-2.0f, 2.0f}));
    }
    {
        const auto f = readEffectsFile(file({{particle(4, 0, 2.0f)}}, {}, {}));
        EXPECT_TRUE(f.particles[0].entries.empty());
    }
    {
        const auto f = readEffectsFile(file({{particle(2, 0, 0.0f)}}, {}, {}));
        const ParticleBlock& p = f.particles[0];
        EXPECT_EQ(p.words[21], 0xBF800000u); // item 5 defaults to -1.0
        EXPECT_EQ(p.strings.back(), "");
        EXPECT_EQ(p.pair, (std::array<float, 2>{1.0f, 1.0f}));
    }
    {
        const auto f = readEffectsFile(file({{particle(5, 0, -1.0f)}}, {}, {}));
        EXPECT_EQ(f.particles[0].flags, (std::uint64_t(0xAB) << 32));
        EXPECT_EQ(f.particles[0].pair, (std::array<float, 2>{1.0f, 1.0f}));
        EXPECT_EQ(f.particles[0].triples.size(), 2u);
    }
    {
        const auto f = readEffectsFile(file({{particle(8, 0, 3.0f, {{0}, {1}, {0}})}}, {}, {}));
        EXPECT_EQ(f.particles[0].entries.size(), 1u);
        EXPECT_EQ(f.particles[0].pair, (std::array<float, 2>{3.0f, 9.0f}));
    }
    // With 2, 4, 5 and 8 above, this covers versions 1 to 11. A block read at the wrong length
    // would also displace the counts and tables behind it.
    for (int v : {1, 3, 6, 7, 9, 10, 11}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(readEffectsFile(file({{particle(v, 0, 1.0f, {{2}})}}, {}, {})).particles.size(), 1u);
    }
    expectError(file({{particle(12, 0, 1.0f)}}, {}, {}), "effects: block version 12");
}

TEST(Effects, OtherBlockKinds) {
    for (int v : {1, 2, 3, 4}) {
        SCOPED_TRACE(v);
        const auto f = readEffectsFile(file({{}, {metaParticle(v)}}, {}, {}));
        ASSERT_EQ(f.metaParticles.size(), 1u);
        EXPECT_EQ(f.metaParticles[0].effectName, "child_effect");
        EXPECT_EQ(f.metaParticles[0].flags, (std::uint64_t(1) << 32) | 2);
        EXPECT_EQ(f.metaParticles[0].lists1.size(), 1u);
        if (v == 1) {
            EXPECT_EQ(f.metaParticles[0].words[21], 0xBF800000u);
        }
    }
    const auto models = readEffectsFile(file({{}, {}, {}, {}, {}, {}, {}, {}, {}, {model("tree", 1.0f)}}, {}, {}));
    ASSERT_EQ(models.models.size(), 1u);
    EXPECT_EQ(models.models[0].name, "tree");
    EXPECT_EQ(models.models[0].size, 1.0f);
    EXPECT_EQ(models.blockCounts[9], 1u);
    expectError(file({{}, {}, {}, {}, {}, {}, {}, {}, {}, {model("tree", 1.0f, 2)}}, {}, {}),
                "effects: block version 2");

    // Kind 12 is 28 bytes after its version with bit 0 set, 16 without.
    ByteBuilder set, clear;
    set.u16(1).u32(1).zeros(24);
    clear.u16(1).u32(0).zeros(12);
    std::vector<std::vector<std::vector<std::byte>>> blocks(13);
    blocks[11] = {set.bytes, clear.bytes};
    const auto f12 = readEffectsFile(file(blocks, {}, {}));
    EXPECT_EQ(f12.blockCounts[11], 2u);

    ByteBuilder longText;
    // The length is 65537 and far fewer bytes follow. Since the expected error is about the
    // length, the limit must be checked before the text is fetched.
    longText.u16(1).u32(0x10001);
    blocks = std::vector<std::vector<std::vector<std::byte>>>(13);
    blocks[9] = {longText.bytes};
    expectError(file(blocks, {}, {}), "effects: string too long");
}

TEST(Effects, MergeShiftsBlocksAndReplacesSameLevel) {
    const auto first = file({{particle(4, 0, 1), particle(4, 0, 1)}, {}, {}, {}, {}, {}, {}, {}, {}, {model("a", 1)}},
                            {{3, {{"p", 1, 1}}}, {1, {}}}, {{"fire", 0}, {"fire", 1}});
    const auto second = file({{particle(4, 0, 1)}, {}, {}, {}, {}, {}, {}, {}, {}, {model("b", 1)}},
                             {{3, {{"p", 1, 0}, {"m", 10, 0}}}, {3, {}}}, {{"fire", 0}, {"fire", 1}, {"new", 0}});
    EffectsFile f = readEffectsFile(first);
    f.merge(readEffectsFile(second));
    EXPECT_EQ(f.blockCounts[0], 3u);
    EXPECT_EQ(f.particles.size(), 3u);
    EXPECT_EQ(f.effects.size(), 4u);
    const Effect* e = f.findEffect("fire", 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &f.effects[2]);
    // Each kind shifts by the number of blocks the first file has of it: particle 0 becomes 0 + 2,
    // model 0 becomes 0 + 1.
    EXPECT_EQ(e->parts[0].blockIndex, 2);
    EXPECT_EQ(e->parts[1].blockIndex, 1);
    EXPECT_EQ(f.models[1].name, "b");
    // Both level-3 variants of the second file stay listed; the first file's one is replaced.
    EXPECT_EQ(f.names.at("fire"), (std::vector<std::uint32_t>{2, 1, 3}));
    EXPECT_EQ(f.names.at("new"), (std::vector<std::uint32_t>{2}));
}

TEST(Effects, Curves) {
    // A list curve runs from its first value at 0 to its last at 1 and blends linearly, so 0.25 of
    // the way from 0 to 10 is 2.5. Beyond 1, or for NaN, the result is 0.
    Curve list{{0, 10}, false};
    EXPECT_FLOAT_EQ(list.at(0.25f), 2.5f);
    EXPECT_FLOAT_EQ(list.at(1.0f), 10.0f);
    EXPECT_EQ(list.at(1.5f), 0.0f);
    EXPECT_EQ(list.at(std::nanf("")), 0.0f);
    Curve one{{4}, false};
    EXPECT_EQ(one.at(0.7f), 4.0f);
    Curve wave{{2, 1, 0, 1}, true};
    EXPECT_FLOAT_EQ(wave.at(0), 1.0f);
    EXPECT_EQ(Curve{}.at(0.5f), 0.0f);

    ByteBuilder b;
    // Three curves in a row. 0x81000002 is a wave with two stored floats, filled up with zeros to
    // four values. 0x05000003 gives an empty curve and consumes no floats, so the next header
    // follows directly. 0x00000009 asks for nine floats when none are left, and throws.
    b.u32(0x81000002).f32(5).f32(6).u32(0x05000003).u32(0x00000009);
    auto r = ts2::readerOf(b.span());
    const Curve w = readCurve(r);
    EXPECT_TRUE(w.wave);
    EXPECT_EQ(w.values, (std::vector<float>{5, 6, 0, 0}));
    EXPECT_TRUE(readCurve(r).values.empty());
    EXPECT_THROW(readCurve(r), std::runtime_error);
}
