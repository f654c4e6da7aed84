/*
 * Builds the bytes of one record field by field, without going through the writer, so reader and
 * writer are both checked against a layout stated separately. A test sets the members, then calls
 * bytes() for a record with its header or body() for the bare form. body() adds objectPart() from
 * version 147 on and, for kind 2, ends with the person part and personState(). The helpers append
 * to one shared builder, so the order of statements is the order of bytes, and the version checks
 * decide which members exist.
 */
#pragma once
// Object records laid out by hand for a given version, with a distinct value in
// every member, to test the record reader, writer and the object archive.

#include "formats/xobj.hpp"

#include "support/byte_builder.hpp"

#include <string>

namespace ts2::test {

struct RecordFixture {
    std::uint32_t version = 216;
    int kind = 0;
    bool archived = false;
    std::uint32_t relationVersion = 3;
    std::uint16_t effectVersion = 2;
    std::uint16_t effectsPresent = 1;
    std::int16_t slotMarker = -100;
    std::uint32_t personMarker = 0xDEADBEEF;
    std::int32_t partVersion = 3;
    std::uint32_t firstReal = 0x40400000; // 3.0, or -3 as an integer up to version 102
    bool cutState = false;                // person state ends early

    void text(ByteBuilder& b, const std::string& s) const {
        if (archived) b.str32(s);
        else b.str7(s);
    }

    // The varying members are derived from seed, so a shifted or swapped one shows up: seed 0x400
    // puts 0x406 in word6. The tests expect such a reference to count as empty. At version 216
    // with the short text form it takes 66 bytes, a size the cut state test relies on.
    void ref(ByteBuilder& b, std::uint32_t seed) const {
        const auto v = version;
        b.u32(seed).u32(0).u16(0xFFFB).u16(0).u16(0xFFFF);
        if (v >= 166) b.u16(seed + 1);
        b.i32(-1).u16(1).u16(2).u16(3).u16(4).u32(0).u16(0).u32(seed + 2).u32(seed + 3);
        for (int i = 0; i < 5; ++i) b.u16(seed + 10 + i);
        if (v >= 151) {
            text(b, "ref");
            b.u32(seed + 4).u32(seed + 5);
        }
        if (v >= 187) b.u16(seed + 6);
    }

    void objectPart(ByteBuilder& b) const {
        const auto v = version;
        b.u32(0x44).u16(0x45);
        if (v >= 194) b.u16(0x46);
        if (v >= 180) {
            b.u32(0x47);
            if (v >= 203) b.u16(0x48);
        }
        b.i32(2).u16(0xFFFF).u16(2);
        b.u16(2).u16(1).u16(1).u16(0); // arrays: [1], []
        b.u16(2).u16(3).u16(4).u32(0x55);
        b.u16(1);
        text(b, "hello");
        b.u16(0x56);
        b.u32(1).u32(0x57);
        // The two count bytes give 2 locals and then 1 param, but the values follow with params
        // first: 7 is the param, 8 and 9 are the locals.
        b.u16(1).u16(0x1001).u16(3).u8(2).u8(1);
        if (v >= 165) b.u16(4).u16(5);
        b.u16(7).u16(8).u16(9).u32(0x58).u16(0x59);
        b.u32(relationVersion).u32(2).u32(10).u32(11);
        b.u16(static_cast<std::uint16_t>(slotMarker));
        // A negative marker is followed by a counted list, and -100 alone puts one extra word
        // before it. Otherwise the marker gives the number of word pairs with no count: 3 means
        // six words, 0 means none.
        if (slotMarker < 0) {
            if (slotMarker == -100) b.u16(12);
            b.u16(1).u16(13);
        } else {
            for (int i = 0; i < 2 * slotMarker; ++i) b.u16(20 + i);
        }
        b.u16(effectsPresent);
        if (effectsPresent) {
            b.u16(effectVersion).u32(1);
            text(b, "fx");
            text(b, "slot");
            b.u32(14).u32(15);
            if (effectVersion == 2) b.u8(16);
        }
        if (v >= 149) {
            b.u16(1);
            text(b, "a");
            text(b, "");
            text(b, "c");
        }
        if (v >= 150) {
            b.u32(1).u32(17).u32(18).u16(19).u32(20).u32(21).u32(22);
            for (int i = 0; i < 8; ++i) b.u16(30 + i);
        }
        if (kind == 1)
            for (int i = 0; i < 26; ++i) b.u8(i);
    }

    // The count is shared with the reader, so the tests also pin it as plain numbers: 200 words at
    // version 200, 231 at 216.
    std::size_t personDataWords() const { return ts2::xobj::personDataCount(version); }

    void personState(ByteBuilder& b) const {
        const auto v = version;
        b.u32(0);
        ref(b, 0x100);
        ref(b, 0x200);
        b.i32(1);
        ref(b, 0x300);
        // Stops in the middle of the state, after the first list, where the reader still expects
        // more members.
        if (cutState) return;
        b.i32(1).u16(0x61).u32(0xFFFFFFFE).u8(1);
        b.i32(1).u32(0xFFFFFFFD).u32(0x62).u32(0x63);
        if (v >= 155) b.u16(0x64);
        if (v >= 158) b.u16(0x65);
        b.u32(1);
        ref(b, 0x400);
        b.i32(0);
        if (v >= 157) text(b, "state");
        if (v >= 169) {
            b.u32(0x70).u32(0x71).u32(0x72);
            for (int i = 0; i < 8; ++i) b.u16(0x80 + i);
        }
        if (v >= 180) b.u32(0x66);
        if (v >= 181) {
            b.i32(1);
            ref(b, 0x500);
        }
        if (v >= 205) b.u32(0x67).u32(0x68);
    }

    ByteBuilder body() const {
        const auto v = version;
        ByteBuilder b;
        if (v <= 102) b.u32(static_cast<std::uint32_t>(-3)).i32(1).i32(2).i32(4).i32(5).i32(6);
        else b.u32(firstReal).f32(1).f32(2).f32(4).f32(5).f32(6);
        if (v >= 25) b.u32(0x11111111);
        if (v <= 46) b.u16(0xDEAD);
        b.u16(0x2222);
        if (v == 55) {
            b.u32(0xBAD);
        } else {
            if (v >= 105) b.f32(1.5f);
            if (v >= 116) b.i32(-7);
            if (v >= 134) b.u16(0x3333);
            if (v >= 215) b.f32(2.5f);
        }
        // Word 57 gets 77 instead of 257 because the reader treats it specially in older versions.
        // Blocks of 32 or 36 words never reach it.
        auto dataWords = [&](std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) b.u16(i == 57 ? 77 : 200 + i);
        };
        if (v <= 10) {
            for (int i = 0; i < 8; ++i) b.u16(1 + i);
            for (int i = 0; i < (v == 0 ? 32 : 8); ++i) b.u16(100 + i);
            dataWords(v == 0 ? 32 : 36);
            return b;
        }
        if (v <= 23) {
            for (int i = 0; i < 8; ++i) b.u16(1 + i);
        } else {
            b.u16(2).u16(5).u16(0xFFFA);
            if (v >= 122) b.u16(1).u16(9);
        }
        for (int i = 0; i < 8; ++i) b.u16(100 + i);
        dataWords(ts2::xobj::objectDataCount(v));
        if (v >= 102)
            for (int i = 0; i < 8; ++i) b.u16(300 + i);
        if (v < 147) return b;
        objectPart(b);
        if (kind == 2) {
            b.u32(personMarker).i32(partVersion);
            for (int i = 0; i < 32; ++i) b.u32(0x1000 + i);
            for (std::size_t i = 0; i < personDataWords(); ++i) b.u16(static_cast<std::uint32_t>(i));
            personState(b);
        }
        return b;
    }

    // A plain record: the 64-byte header and the body.
    std::vector<std::byte> bytes() const {
        ByteBuilder b;
        b.fixed("object record", 64).raw(body().span());
        return b.bytes;
    }
};

} // namespace ts2::test
