/*
 * Checks the object record reader, the two writers and the upgrade step against records laid out
 * by RecordFixture. A typical test builds bytes for a version and kind, reads them, compares
 * members with the fixture's distinct values, then writes the record and compares bytes. Refusals
 * are checked by exact message through errorOf, which gives "no error" when nothing is thrown. The
 * version and kind passed to the reader must match those the fixture was built with, except where
 * a mismatch is the point of the case.
 */
#include "formats/object_data.hpp"
#include "formats/xobj.hpp"
#include "formats/xobj_writer.hpp"

#include "record_test_support.hpp"
#include "support/byte_builder.hpp"
#include "xobj_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace {

using ts2::test::ByteBuilder;
using ts2::test::errorOf;
using ts2::test::RecordFixture;
namespace xobj = ts2::xobj;

// Sets only version and kind; tests that need another variation change the returned fixture before
// calling bytes() or body().
RecordFixture fixture(std::uint32_t version, int kind = 0) {
    RecordFixture f;
    f.version = version;
    f.kind = kind;
    return f;
}

// Reads version 216 for all three kinds and spot-checks members from the start to the end of the
// layout. Since the fixture gives its members distinct values, a reader that skips or swaps a
// field fails at the next check after it.
TEST(ObjectRecordReader, NewestRecordOfEveryKind) {
    for (int kind : {0, 1, 2}) {
        const auto bytes = fixture(216, kind).bytes();
        const auto r = xobj::readObjectRecord(bytes, 216, kind);
        EXPECT_EQ(r.version, 216u);
        EXPECT_EQ(std::to_integer<char>(r.header[0]), 'o');
        EXPECT_EQ(r.reals1[0], 3.0f);
        EXPECT_EQ(r.real2, 2.5f);
        EXPECT_EQ(r.number2, -7);
        EXPECT_EQ(r.attributes, (std::vector<std::int16_t>{5, -6}));
        EXPECT_EQ(r.semiAttributes, (std::vector<std::int16_t>{9}));
        EXPECT_EQ(r.objectData[ts2::xobj::od::lockFlags], 77);
        // The last saved word holds 200 plus its own index, which proves the whole block was
        // consumed and not just its start.
        EXPECT_EQ(r.objectData[ts2::xobj::od::savedWords - 1], 200 + ts2::xobj::od::savedWords - 1);
        ASSERT_TRUE(r.objectPart);
        const auto& p = *r.objectPart;
        EXPECT_EQ(p.head.word3, 0x48);
        EXPECT_EQ(p.head.words, (std::vector<std::int16_t>{-1, 2}));
        EXPECT_EQ(p.arrays.size(), 2u);
        EXPECT_EQ(p.texts, (std::vector<std::string>{"hello"}));
        ASSERT_EQ(p.frames.size(), 1u);
        EXPECT_EQ(p.frames[0].params, (std::vector<std::int16_t>{7}));
        EXPECT_EQ(p.frames[0].locals, (std::vector<std::int16_t>{8, 9}));
        EXPECT_EQ(p.frames[0].ownerTypeId, 0x59);
        EXPECT_EQ(p.slots.extra, 12);
        EXPECT_EQ(p.effects.at(0).flag2, 16);
        EXPECT_EQ(p.textTriples.at(0).third, "c");
        // The eight words start at 30, so index 7 holds 37.
        EXPECT_EQ(p.fixedEntries.at(0).words[7], 37);
        // The 26 bytes are stored for kind 1 only; for the other kinds the block must stay empty.
        EXPECT_EQ(p.materialBlock.size(), kind == 1 ? 26u : 0u);
        EXPECT_EQ(r.personPart.has_value(), kind == 2);
        if (kind == 2) {
            const auto& s = r.personPart->state;
            EXPECT_FALSE(r.personPart->stateUnread);
            EXPECT_EQ(r.personPart->personData.size(), 231u);
            // Stored as the 32-bit value 0xFFFFFFFE, which must come back as a signed -2.
            EXPECT_EQ(s.marks.at(0).value, -2);
            EXPECT_TRUE(s.marks.at(0).flag);
            EXPECT_EQ(s.triples.at(0).value, -3);
            ASSERT_TRUE(s.refC);
            // The fixture builds refC from seed 0x400 and writes this member as seed plus 6.
            EXPECT_EQ(s.refC->word6, 0x406);
            EXPECT_EQ(s.refC->text, "ref");
            EXPECT_TRUE(s.refA.isEmpty());
            EXPECT_EQ(s.refsC.size(), 1u);
            EXPECT_EQ(s.number6, 0x68u);
        }
        EXPECT_TRUE(r.rest.empty());
        // The writer gives the same bytes back.
        EXPECT_EQ(xobj::writeObjectRecord(r, kind), bytes) << kind;
    }
}

TEST(ObjectRecordReader, BoundaryVersions) {
    // Every version at which the layout changes, read and then upgraded and written.
    for (std::uint32_t v :
         {0u,   10u,  11u,  23u,  24u,  25u,  46u,  47u,  55u,  101u, 102u, 103u, 104u, 105u, 115u, 116u, 121u, 122u,
          133u, 134u, 146u, 147u, 148u, 149u, 150u, 151u, 154u, 155u, 156u, 157u, 158u, 164u, 165u, 166u, 168u, 169u,
          176u, 177u, 179u, 180u, 181u, 186u, 187u, 193u, 194u, 202u, 203u, 204u, 205u, 213u, 214u, 215u, 216u}) {
        // Kind 1 is left out here; it differs from kind 0 only by the 26 bytes at the end of the
        // object part, and the other tests read it.
        for (int kind : {0, 2}) {
            // The person part follows the object part, which the fixture writes only from version
            // 147 on.
            if (kind == 2 && v < 147) continue;
            SCOPED_TRACE(testing::Message() << "version " << v << " kind " << kind);
            const auto bytes = fixture(v, kind).bytes();
            const auto r = xobj::readObjectRecord(bytes, v, kind);
            EXPECT_TRUE(r.rest.empty());
            // Up to version 102 the six leading values are stored as integers. The sign tells the
            // two forms apart: -3 must be converted to -3.0, not have its bits taken as a float.
            EXPECT_EQ(r.reals1[0], v <= 102 ? -3.0f : 3.0f);
            EXPECT_EQ(r.number1, v >= 25 ? 0x11111111u : 0u);
            EXPECT_EQ(r.word1, 0x2222);
            // Version 55 has its own layout, with one extra 32-bit value after word1 that must be
            // skipped. A member the version lacks keeps its default, here 0.0, and -1 for number2
            // below.
            EXPECT_EQ(r.real1, v >= 105 && v != 55 ? 1.5f : 0.0f);
            EXPECT_EQ(r.number2, v >= 116 ? -7 : -1);
            EXPECT_EQ(r.semiAttributes.size(), v >= 122 ? 1u : 0u);
            EXPECT_EQ(r.attributes.size(), v <= 23 ? 8u : 2u);
            EXPECT_EQ(r.temps[7], 107);
            // Three cases for word 57: up to version 10 the block is too short to hold it and it
            // reads as 0; from 11 to 176 the reader puts 255 in place of the stored 77; from 177
            // the stored value is kept.
            EXPECT_EQ(r.objectData[ts2::xobj::od::lockFlags], v <= 10 ? 0 : v <= 176 ? 255 : 77);
            EXPECT_EQ(r.words8[0], v >= 102 ? 300 : 0);
            EXPECT_EQ(r.objectPart.has_value(), v >= 147);
            if (v >= 147) {
                EXPECT_EQ(r.objectPart->head.word2, v >= 194 ? 0x46 : 0);
                EXPECT_EQ(r.objectPart->head.number2, v >= 180 ? 0x47u : 0u);
                EXPECT_EQ(r.objectPart->frames[0].word4, v >= 165 ? 4 : 0);
                EXPECT_EQ(r.objectPart->textTriples.size(), v >= 149 ? 1u : 0u);
                EXPECT_EQ(r.objectPart->fixedEntries.size(), v >= 150 ? 1u : 0u);
            }
            if (kind == 2) {
                const auto& s = r.personPart->state;
                EXPECT_EQ(s.refA.word4, v >= 166 ? 0x101 : 0);
                EXPECT_EQ(s.refA.text, v >= 151 ? "ref" : "");
                EXPECT_EQ(s.word2, v >= 158 ? 0x65 : 0);
                EXPECT_EQ(s.text, v >= 157 ? "state" : "");
                EXPECT_EQ(s.number4, v >= 180 ? 0x66u : 0u);
                EXPECT_EQ(s.refsC.size(), v >= 181 ? 1u : 0u);
                EXPECT_EQ(r.personPart->personData.size(), xobj::personDataCount(v));
            }
            // A record already at 216 has nothing to upgrade, so the steps below do not apply to
            // it.
            if (v == 216) continue;
            auto up = xobj::upgradeRecord(r);
            EXPECT_EQ(up.has_value(), v >= 147);
            // Below 147 there is no object part, so the record can be neither upgraded nor
            // written.
            if (!up) {
                EXPECT_EQ(errorOf([&] { xobj::writeObjectRecord(r, kind); }),
                          "XOBJ: only a whole record of the version the game writes can be written");
                continue;
            }
            // Being upgradable is not enough: writeObjectRecord refuses the old record itself and
            // takes only the result of upgradeRecord.
            EXPECT_EQ(errorOf([&] { xobj::writeObjectRecord(r, kind); }),
                      "XOBJ: only a whole record of the version the game writes can be written");
            const auto written = xobj::writeObjectRecord(*up, kind);
            // The upgraded record is read back as 216. Equal parts show that the upgrade filled
            // the members the old version lacked with values that the new layout stores and
            // returns unchanged.
            const auto again = xobj::readObjectRecord(written, 216, kind);
            EXPECT_EQ(again.objectPart, up->objectPart);
            EXPECT_EQ(again.personPart, up->personPart);
            if (kind == 2) {
                EXPECT_EQ(again.personPart->personData.size(), 231u);
            }
            EXPECT_EQ(xobj::writeObjectRecord(again, kind), written);
        }
    }
}

// Bytes after the body are kept in rest for version 146 and for a person record, and the writer
// puts them back for the latter. A kind 0 record at 216 refuses them instead, as the Refusals test
// shows.
TEST(ObjectRecordReader, WhatFollowsTheBody) {
    auto old = fixture(146).bytes();
    old.push_back(std::byte{0xAB});
    old.push_back(std::byte{0xCD});
    const auto r146 = xobj::readObjectRecord(old, 146, 0);
    EXPECT_FALSE(r146.objectPart);
    EXPECT_EQ(r146.rest, (std::vector<std::byte>{std::byte{0xAB}, std::byte{0xCD}}));

    auto person = fixture(216, 2).bytes();
    person.push_back(std::byte{7});
    const auto p = xobj::readObjectRecord(person, 216, 2);
    EXPECT_EQ(p.rest, (std::vector<std::byte>{std::byte{7}}));
    EXPECT_EQ(xobj::writeObjectRecord(p, 2), person);

    auto cut = fixture(216, 2);
    cut.cutState = true;
    const auto cutBytes = cut.bytes();
    const auto c = xobj::readObjectRecord(cutBytes, 216, 2);
    ASSERT_TRUE(c.personPart);
    // A state that ends early is not an error. The reader sets stateUnread, leaves the state at
    // its defaults and keeps all of its bytes in rest, so writing still gives the same record
    // back.
    EXPECT_TRUE(c.personPart->stateUnread);
    EXPECT_EQ(c.personPart->state, xobj::PersonState{});
    EXPECT_EQ(c.rest.size(), 4 + 3 * 66 + 4u); // lead, two references, list count and one reference
    EXPECT_EQ(xobj::writeObjectRecord(c, 2), cutBytes);
}

// Each case pairs an input with the exact message expected. The first two inputs are plain kind 0
// records with bytes added, the next three change one fixture member, and the rest are cut short
// or have a count overwritten.
TEST(ObjectRecordReader, Refusals) {
    // The change runs before the bytes are built, so the record stays well formed apart from the
    // one member it alters.
    auto with = [](auto change, std::uint32_t version = 216, int kind = 0) {
        auto f = fixture(version, kind);
        change(f);
        return std::make_tuple(f.bytes(), version, kind);
    };
    auto extra = fixture(216).bytes();
    extra.push_back(std::byte{0});
    auto unmarked = fixture(216).bytes();
    // The eight added bytes are zero. Read as kind 2, the first four stand where 0xDEADBEEF must
    // be, so the marker check refuses the record.
    unmarked.resize(unmarked.size() + 8);
    auto truncated = fixture(216, 1).bytes();
    truncated.pop_back();
    auto bigCount = fixture(216).bytes();
    // The attribute count right after the single members: 0x8000 reads as -32768.
    bigCount[64 + 24 + 4 + 2 + 4 + 4 + 2 + 4] = std::byte{0x00};
    bigCount[64 + 24 + 4 + 2 + 4 + 4 + 2 + 4 + 1] = std::byte{0x80};

    const std::vector<std::pair<std::tuple<std::vector<std::byte>, std::uint32_t, int>, std::string>> cases{
        {{extra, 216, 0}, "XOBJ: data left after the record"},
        {{unmarked, 216, 2}, "XOBJ: person part without its marker (old layout not supported)"},
        {with([](auto& f) { f.partVersion = 1; }, 216, 2), "XOBJ: person part version not supported"},
        {with([](auto& f) { f.relationVersion = 4; }), "XOBJ: relationship block version not supported"},
        {with([](auto& f) { f.effectVersion = 3; }), "XOBJ: effect list version not supported"},
        {{truncated, 216, 1}, "BinaryReader: unexpected end of data"},
        {{bigCount, 216, 0}, "BinaryReader: bad count -32768"},
        {{std::vector<std::byte>(63), 216, 0}, "BinaryReader: unexpected end of data"},
    };
    for (const auto& [input, message] : cases) {
        const auto& [bytes, version, kind] = input;
        EXPECT_EQ(errorOf([&] { xobj::readObjectRecord(bytes, version, kind); }), message);
    }
    // An archived record has no outer length, so kind 2 is refused outright, even with empty
    // input.
    EXPECT_EQ(errorOf([&] { xobj::readArchivedRecord({}, 2); }), "XOBJ: archived record of unknown length");
}

// Tries every shorter length from 0 up to one byte less than the whole. Kind 2 is left out because
// a cut inside its state is accepted and reported through stateUnread.
TEST(ObjectRecordReader, EveryCutRecordIsRefused) {
    for (int kind : {0, 1}) {
        const auto bytes = fixture(216, kind).bytes();
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            const std::span<const std::byte> cut(bytes.data(), n);
            const auto error = errorOf([&] { xobj::readObjectRecord(cut, 216, kind); });
            EXPECT_TRUE(error == "BinaryReader: unexpected end of data" ||
                        error.rfind("BinaryReader: bad count", 0) == 0)
                << n << ": " << error;
        }
    }
}

// Covers the marker and effect forms that the default fixture does not use: a pair count of 3, no
// values at all, and a negative marker other than -100.
TEST(ObjectRecordReader, SlotValuesAndEffects) {
    auto f = fixture(216);
    f.slotMarker = 3;
    f.effectsPresent = 0;
    auto r = xobj::readObjectRecord(f.bytes(), 216, 0);
    EXPECT_EQ(r.objectPart->slots.values.size(), 6u);
    // Without an effect list no version is stored either, so the member stays 0.
    EXPECT_EQ(r.objectPart->effectVersion, 0);
    EXPECT_TRUE(r.objectPart->effects.empty());
    EXPECT_EQ(xobj::writeObjectRecord(r, 0), f.bytes());

    f.slotMarker = 0;
    f.effectsPresent = 1;
    f.effectVersion = 1;
    r = xobj::readObjectRecord(f.bytes(), 216, 0);
    EXPECT_TRUE(r.objectPart->slots.values.empty());
    EXPECT_EQ(xobj::writeObjectRecord(r, 0), f.bytes()); // no flag2 byte at effect list version 1

    f.slotMarker = -1;
    r = xobj::readObjectRecord(f.bytes(), 216, 0);
    // Marker -1 still brings a counted list but no extra word, so extra stays 0 where -100 would
    // give 12.
    EXPECT_EQ(r.objectPart->slots.values, (std::vector<std::int16_t>{13}));
    EXPECT_EQ(r.objectPart->slots.extra, 0);
}

// The archived form has no 64-byte header and writes its texts with str32 instead of str7. As data
// may follow, the reader reports in used how many bytes belong to the record.
TEST(ObjectRecordReader, ArchivedFormAndReferences) {
    auto f = fixture(216);
    f.archived = true;
    auto bytes = f.body().bytes;
    const auto bodySize = bytes.size();
    bytes.push_back(std::byte{0x99}); // data may follow an archived record
    const auto a = xobj::readArchivedRecord(bytes, 0);
    EXPECT_EQ(a.used, bodySize);
    EXPECT_EQ(a.record.objectPart->texts.at(0), "hello");
    EXPECT_EQ(xobj::writeArchivedRecord(a.record, 0), f.body().bytes);

    xobj::ObjectRef ref;
    ref.number3 = -1;
    ref.word3 = -1;
    ref.word1 = -5;
    // Emptiness does not depend on every member: number1 and words5 may hold values and the
    // reference still counts as empty, but a word2 of 1 makes it filled.
    EXPECT_TRUE(ref.isEmpty());
    ref.number1 = 9;
    ref.words5[0] = 3;
    EXPECT_TRUE(ref.isEmpty());
    ref.word2 = 1;
    EXPECT_FALSE(ref.isEmpty());
}

// The reader accepts stored forms that the writer never produces. Reading and writing such a
// record therefore changes those bytes to the normal form once and leaves all others alone.
TEST(ObjectRecordWriter, StoredFormsNormalise) {
    auto bytes = fixture(216, 2).bytes();
    const auto r = xobj::readObjectRecord(bytes, 216, 2);
    auto find = [&](std::initializer_list<int> pattern) {
        const std::vector<std::byte> p = [&] {
            std::vector<std::byte> v;
            for (int b : pattern) v.push_back(std::byte(b));
            return v;
        }();
        auto it = std::search(bytes.begin(), bytes.end(), p.begin(), p.end());
        // If the pattern is missing, the offset returned is the size of the buffer, and the writes
        // that follow would fall outside it; keep the pattern in step with the mark in
        // personState().
        EXPECT_NE(it, bytes.end());
        return static_cast<std::size_t>(it - bytes.begin());
    };
    // The mark: word 0x61, value bytes FE FF FF FF, flag 1.
    const auto mark = find({0x61, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x01});
    // The value becomes 0x00012345, of which only the low 16 bits are kept, giving 0x2345. The
    // writer extends that to 32 bits, so the byte holding 0x01 comes back as 0. The flag byte 2
    // reads as true and is written as 1.
    bytes[mark + 2] = std::byte{0x45};
    bytes[mark + 3] = std::byte{0x23};
    bytes[mark + 4] = std::byte{0x01};
    bytes[mark + 5] = std::byte{0x00};
    bytes[mark + 6] = std::byte{0x02};
    const auto changed = xobj::readObjectRecord(bytes, 216, 2);
    EXPECT_EQ(changed.personPart->state.marks[0].value, 0x2345);
    EXPECT_TRUE(changed.personPart->state.marks[0].flag);
    const auto written = xobj::writeObjectRecord(changed, 2);
    EXPECT_EQ(written[mark + 4], std::byte{0});
    EXPECT_EQ(written[mark + 6], std::byte{1});
    auto expected = bytes;
    expected[mark + 4] = std::byte{0};
    expected[mark + 6] = std::byte{1};
    EXPECT_EQ(written, expected);
    EXPECT_EQ(xobj::writeObjectRecord(r, 2), fixture(216, 2).bytes());
}

TEST(ObjectRecordWriter, Refusals) {
    const auto base = xobj::readObjectRecord(fixture(216, 1).bytes(), 216, 1);
    // Works on a fresh copy of base each time, so the changes do not add up from one case to the
    // next.
    auto errorWith = [&](auto change, int kind = 1) {
        auto r = base;
        change(r);
        return errorOf([&] { xobj::writeObjectRecord(r, kind); });
    };
    using R = xobj::ObjectRecord;
    // List counts are read as signed 16-bit numbers, so 32767 entries are the most that can be
    // written; one more would read back as -32768.
    EXPECT_EQ(errorWith([](R& r) { r.attributes.resize(32768); }), "XOBJ: a list is too long to write");
    EXPECT_EQ(errorWith([](R& r) { r.attributes.resize(32767); }), "no error");
    EXPECT_EQ(errorWith([](R& r) { r.objectPart->arrays[0].resize(32768); }), "XOBJ: a list is too long to write");
    // Frame counts are single bytes, which makes 255 the limit for params and locals.
    EXPECT_EQ(errorWith([](R& r) { r.objectPart->frames[0].params.resize(256); }),
              "XOBJ: a stack frame has too many values to write");
    EXPECT_EQ(errorWith([](R& r) { r.objectPart->frames[0].locals.resize(255); }), "no error");
    // Marker 2 stands for two pairs, so exactly four values are needed and three are refused.
    EXPECT_EQ(errorWith([](R& r) {
                  r.objectPart->slots.marker = 2;
                  r.objectPart->slots.values.resize(3);
              }),
              "XOBJ: slot values do not match their marker");
    EXPECT_EQ(errorWith([](R& r) { r.objectPart->relationVersion = 1; }),
              "XOBJ: relationship block version not supported");
    EXPECT_EQ(errorWith([](R& r) { r.objectPart->materialBlock.resize(25); }),
              "XOBJ: material block of the wrong size");
    // The size is checked only for kind 1. Kind 0 does not store the block, so a wrong size there
    // does no harm.
    EXPECT_EQ(errorWith([](R& r) { r.objectPart->materialBlock.resize(25); }, 0), "no error");
    EXPECT_EQ(errorWith([](R& r) { r.objectPart.reset(); }),
              "XOBJ: only a whole record of the version the game writes can be written");
    // The base record was read as kind 1 and has no person part, which kind 2 requires.
    EXPECT_EQ(errorWith([](R&) {}, 2), "XOBJ: only a whole record of the version the game writes can be written");

    auto person = xobj::readObjectRecord(fixture(216, 2).bytes(), 216, 2);
    person.personPart->personData.pop_back();
    EXPECT_EQ(errorOf([&] { xobj::writeObjectRecord(person, 2); }), "XOBJ: person data of the wrong size");

    // Slot marker 0 writes nothing but the marker, whatever values are held.
    auto r = base;
    r.objectPart->slots = {0, 0, {1, 2, 3}};
    auto plain = base;
    plain.objectPart->slots = {0, 0, {}};
    EXPECT_EQ(xobj::writeObjectRecord(r, 1), xobj::writeObjectRecord(plain, 1));
}

// An older lot's records are written in the layout of their own version: each boundary version
// gives the hand-laid bytes back (up to 176 the reader's 255 takes the place of word 57), and a
// member the layout does not store refuses the write unless it holds what that reader gives.
TEST(ObjectRecordWriter, OlderLayouts) {
    for (std::uint32_t v : {147u, 148u, 149u, 150u, 151u, 155u, 157u, 158u, 165u, 166u, 169u,
                            176u, 177u, 179u, 180u, 181u, 187u, 194u, 203u, 205u, 214u, 215u}) {
        for (int kind : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "version " << v << " kind " << kind);
            const auto bytes = fixture(v, kind).bytes();
            const auto r = xobj::readObjectRecord(bytes, v, kind);
            const auto written = xobj::writeOlderObjectRecord(r, kind);
            // Up to 176 the record holds 255 in word 57 instead of the stored 77, so the bytes
            // differ there and only the members are compared after reading again.
            if (v > 176) {
                EXPECT_EQ(written, bytes);
            }
            const auto again = xobj::readObjectRecord(written, v, kind);
            EXPECT_EQ(again.objectData, r.objectData);
            EXPECT_EQ(again.objectPart, r.objectPart);
            EXPECT_EQ(again.personPart, r.personPart);
            EXPECT_TRUE(again.rest.empty());
        }
    }
    using R = xobj::ObjectRecord;
    // Pairs a version with a change to a member that this version does not store; most sit one
    // version before the member appears, such as real2 at 214, which is stored from 215.
    struct Case {
        std::uint32_t version;
        std::function<void(R&)> change;
    };
    const std::vector<Case> refused = {
        {214, [](R& r) { r.real2 = 1; }},
        {193, [](R& r) { r.objectPart->head.word2 = 1; }},
        {179, [](R& r) { r.objectPart->head.number2 = 1; }},
        {180, [](R& r) { r.objectData[xobj::objectDataCount(180)] = 1; }},
        {176, [](R& r) { r.objectData[ts2::xobj::od::lockFlags] = 0; }},
        {180, [](R& r) { r.personPart->state.refsC.emplace_back(); }},
        {186, [](R& r) { r.personPart->state.refA.word6 = 1; }},
        {204, [](R& r) { r.personPart->state.number6 = 1; }},
        {148, [](R& r) { r.objectPart->textTriples.emplace_back(); }},
        {164, [](R& r) { r.objectPart->frames[0].word5 = 1; }},
    };
    for (const auto& c : refused) {
        auto r = xobj::readObjectRecord(fixture(c.version, 2).bytes(), c.version, 2);
        c.change(r);
        EXPECT_EQ(errorOf([&] { xobj::writeOlderObjectRecord(r, 2); }),
                  "XOBJ: the record holds a value its version does not store")
            << c.version;
    }
    // The versions just outside the accepted range: 146 has no object part, and 216 belongs to
    // writeObjectRecord.
    for (std::uint32_t v : {146u, 216u})
        EXPECT_EQ(errorOf([&] { xobj::writeOlderObjectRecord(xobj::readObjectRecord(fixture(v).bytes(), v, 0), 0); }),
                  "XOBJ: only a record of version 147 to 215 is written in an older layout");
}

TEST(ObjectRecordWriter, UpgradeAndHeadBlock) {
    auto old = xobj::readObjectRecord(fixture(200, 2).bytes(), 200, 2);
    EXPECT_EQ(old.personPart->personData.size(), 200u);
    const auto up = xobj::upgradeRecord(old);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->version, 216u);
    EXPECT_EQ(up->personPart->personData.size(), 231u);
    // The upgrade appends zero words: 200 stored values grow to 231, so the last one must be 0.
    EXPECT_EQ(up->personPart->personData[230], 0);
    EXPECT_FALSE(xobj::upgradeRecord(xobj::readObjectRecord(fixture(146).bytes(), 146, 0)));
    // An unread state's bytes are in the old layout and can't be carried into 216.
    auto cut = fixture(200, 2);
    cut.cutState = true;
    const auto unread = xobj::readObjectRecord(cut.bytes(), 200, 2);
    ASSERT_TRUE(unread.personPart->stateUnread);
    EXPECT_FALSE(xobj::upgradeRecord(unread));
    // An empty result also means that the record is already at 216, so a caller can't take it to
    // mean failure alone.
    EXPECT_FALSE(xobj::upgradeRecord(xobj::readObjectRecord(fixture(216).bytes(), 216, 0)));

    xobj::HeadBlock h;
    h.words = {1, 2};
    // Fixed members of 4, 2, 2, 4 and 2 bytes, a 4-byte count and two 2-byte words make 22.
    EXPECT_EQ(xobj::headBlockBytes(h).size(), 22u);
    auto bytes = xobj::headBlockBytes(h);
    auto reader = ts2::readerOf(bytes);
    EXPECT_EQ(xobj::readHeadBlock(reader, 216), h);
}

} // namespace
