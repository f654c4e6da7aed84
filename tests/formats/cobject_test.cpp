/*
 * Checks the strict record reader against bytes built by RecordBytes, and the writer against the
 * reader. The round-trip tests read a record, write it back and compare the bytes, so a dropped or
 * shifted field shows even where no check names it. The refusal tests expect no value for other
 * layouts, yet an instance of version 1 is accepted and written back as version 2. There are two
 * forms: the lot form has 64 zero bytes in front, the embedded form has none and stores strings in
 * another encoding.
 */
#include "formats/cobject.hpp"

#include "cobject_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

namespace {

using ts2::test::ByteBuilder;
namespace co = ts2::cobject;

using namespace ts2::test::cobject;

// Builds records byte by byte in the layout the game stores, independent of the writer.
struct RecordBytes {
    // Must be set before the first append, because prefix and s look at it on each call; a later
    // change would mix the two forms in one record.
    bool embedded = false;
    ByteBuilder b;

    RecordBytes& s(std::string_view t) {
        if (embedded) b.str32(t);
        else b.str7(t);
        return *this;
    }
    RecordBytes& header(std::uint32_t id, std::uint32_t version, std::string_view name) {
        b.u32(id).u32(version);
        return s(name);
    }
    RecordBytes& words(std::initializer_list<std::uint32_t> w) {
        for (auto x : w) b.u32(x);
        return *this;
    }
    RecordBytes& repeat(std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i) b.u32(value);
        return *this;
    }
    // A placement at (x, y, z) with the identity rotation.
    RecordBytes& placement(float x, float y, float z) {
        return words({fbits(x), fbits(y), fbits(z), 0, 0, 0, fbits(1.0f)});
    }
    // cObject body of version 17 (or 16 without the text group value).
    RecordBytes& objectBody(int version = 17, float x = 1, float y = 2, float z = 3) {
        s("chair");
        b.u32(1);
        s("group");
        if (version >= 17) b.u32(5);
        b.u32(1);
        s("a").s("b");
        if (version >= 15) placement(x, y, z);
        b.u32(1);
        s("root");
        if (version >= 15) placement(0.5f, 0.25f, 0);
        else b.zeros(32);
        if (version >= 16) {
            b.u32(1);
            s("first").s("second");
            b.u32(9);
        }
        return *this;
    }
    RecordBytes& request(bool withPart, std::int32_t partValue = -5, std::uint32_t flags = 1) {
        b.u32(0x09D0CE69).u32(11).u32(flags);
        s("walk").s("channel");
        b.u32(11).u32(22).u16(33).u16(44).u32(55).u32(fbits(1.5f));
        // The sixth word holds 0xABCD1234 and the others 100 plus their index, so words that
        // change places show up in the byte comparison.
        for (std::uint32_t i = 0; i < 15; ++i) b.u32(i == 5 ? 0xABCD1234 : 100 + i);
        b.u32(66).u32(67).u32(68);
        s("third");
        // Flag, marker and three words; the second of the three is signed and is the one the range
        // tests vary.
        if (withPart) b.u32(1).u32(0x6C9EAF29).u32(1).i32(partValue).u32(77);
        else b.u32(0);
        b.u32(88).u32(89).u32(90);
        return *this;
    }
    // Instance with start 10 and end 250.
    RecordBytes& instance(std::uint32_t version, std::vector<std::pair<std::uint32_t, float>> curve = {},
                          bool withCurve = false) {
        b.u32(0xC9DE69B6).u32(version).u32(0x3AFF30DB).u32(7);
        b.u32(201).u32(202).u32(10).u32(203);
        words({1, 2, 3});
        b.u32(204).u32(fbits(0.75f));
        // withCurve is separate from curve because a curve without points is still present in the
        // bytes.
        if (withCurve) {
            b.u32(1).u32(0x8B969D64).u32(1).u32(7).u32(8).u32(static_cast<std::uint32_t>(curve.size()));
            for (auto [ch, w] : curve) b.u32(ch).u32(0).u32(0).f32(w);
        } else {
            b.u32(0);
        }
        b.u32(205).u32(206);
        // Filler blocks use nonzero values that differ from block to block, so a block read at the
        // wrong place changes the bytes written back.
        repeat(3, 26);
        b.u32(250);
        repeat(4, 5);
        b.u32(207);
        // Versions other than 2 end one word earlier.
        if (version == 2) b.u32(208);
        return *this;
    }
    RecordBytes& animation1(std::uint32_t instanceVersion = 2) {
        b.u32(1);
        // This animation carries the optional request part and animation2 does not, so personBytes
        // covers both flags.
        request(true);
        instance(instanceVersion);
        s("a-walk_anim");
        b.u32(99);
        return *this;
    }
    RecordBytes& animation2() {
        b.u32(2);
        request(false);
        b.u32(0x2A6F2E97).u32(5);
        instance(2);
        s("b-carry_anim");
        repeat(12, 12);
        return *this;
    }
    // cAnimatable body of version 16 with the given number of animations following.
    RecordBytes& animatableHead(std::uint32_t animations, bool movement = true) {
        b.u32(fbits(1.0f));
        if (movement) {
            b.u32(1);
            repeat(6, 14);
        } else {
            b.u32(0);
        }
        placement(4, 5, 6);
        // The record's animatable.placement is this second one; the person test checks its x of 7.
        placement(7, 8, 9);
        b.u32(animations);
        return *this;
    }
    RecordBytes& locomotableBody() {
        b.u32(3).u32(1).u32(42).u32(2);
        s("w1");
        b.u32(fbits(0.5f));
        s("w2");
        b.u32(fbits(0.25f));
        return *this;
    }
    RecordBytes& prefix() {
        if (!embedded) b.zeros(64);
        return *this;
    }
    std::span<const std::byte> span() const { return b.span(); }
};

// Headers run from the outermost class to cObject, bodies the other way round. The head announces
// three animations, and exactly three must follow before the cLocomotable body: kind 1, an empty
// slot and kind 2.
RecordBytes personBytes(bool embedded) {
    RecordBytes r;
    r.embedded = embedded;
    r.prefix()
        .header(kPerson, 3, "cPerson")
        .header(kLoco, 4, "cLocomotable")
        .header(kAnim, 16, "cAnimatable")
        .header(kObj, 17, "cObject")
        .objectBody()
        .animatableHead(3);
    r.animation1();
    r.b.u32(0);
    r.animation2();
    r.locomotableBody();
    return r;
}

// The shortest class chain, one header and one body; the refusal tests edit its bytes.
RecordBytes plainBytes() {
    RecordBytes r;
    r.prefix().header(kObj, 17, "cObject").objectBody();
    return r;
}

std::vector<std::byte> vec(std::span<const std::byte> s) { return {s.begin(), s.end()}; }

TEST(CObjectRecord, PersonReadsEveryFieldAndWritesTheSameBytes) {
    auto in = personBytes(false);
    auto rec = co::readRecord(in.span());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->kind, 2);
    EXPECT_EQ(rec->object.name, "chair");
    ASSERT_EQ(rec->object.textGroups.size(), 1u);
    EXPECT_EQ(rec->object.textGroups[0].value, 5u);
    EXPECT_EQ(rec->object.textGroups[0].pairs[0], (std::pair<std::string, std::string>{"a", "b"}));
    EXPECT_EQ(rec->object.placement[6], fbits(1.0f));
    ASSERT_EQ(rec->object.joints.size(), 1u);
    EXPECT_EQ(rec->object.joints[0].name, "root");
    EXPECT_EQ(rec->object.textLinks[0].value, 9u);
    ASSERT_TRUE(rec->animatable.movement);
    EXPECT_EQ(rec->animatable.placement[0], fbits(7.0f));
    ASSERT_EQ(rec->animatable.animations.size(), 3u);
    const auto& a = rec->animatable.animations[0];
    EXPECT_EQ(a.kind, 1u);
    EXPECT_EQ(a.request.name, "walk");
    EXPECT_EQ(a.request.half2, 44);
    ASSERT_TRUE(a.request.part);
    EXPECT_EQ(a.request.part->partValue, -5);
    EXPECT_EQ(a.request.last, 90u);
    EXPECT_EQ(a.instance.end, 250u);
    EXPECT_EQ(a.instance.value9, 208u);
    EXPECT_EQ(a.resourceName, "a-walk_anim");
    EXPECT_EQ(a.tail, 99u);
    EXPECT_EQ(rec->animatable.animations[1].kind, 0u);
    EXPECT_EQ(rec->animatable.animations[2].kind, 2u);
    // The last of the twelve words shows that the block was read to its end.
    EXPECT_EQ(rec->animatable.animations[2].attachedWords[11], 12u);
    ASSERT_EQ(rec->locomotable.weightSets.size(), 1u);
    EXPECT_EQ(rec->locomotable.weightSets[0].weights[1].name, "w2");

    const auto written = co::writeRecord(*rec);
    EXPECT_EQ(written, vec(in.span()));
    EXPECT_EQ(co::readRecord(written), rec);
}

TEST(CObjectRecord, EmbeddedFormReadsFromTheStartAndCountsItsBytes) {
    auto in = personBytes(true);
    in.b.u32(0xDEADBEEF); // what follows the record in an archive
    std::size_t used = 0;
    auto rec = co::readLeadingRecord(in.span(), used);
    ASSERT_TRUE(rec);
    // The four extra bytes are left for the caller and not counted.
    EXPECT_EQ(used, in.b.size() - 4);
    EXPECT_EQ(rec->object.name, "chair");
    auto again = co::recordBytes(*rec);
    EXPECT_EQ(again, std::vector<std::byte>(in.b.bytes.begin(), in.b.bytes.end() - 4));
    // The same record in the lot form.
    EXPECT_EQ(co::readRecord(co::writeRecord(*rec)), rec);

    std::size_t untouched = 7;
    // One byte short gives no value and must leave the counter at 7, so it means something only
    // after success.
    EXPECT_FALSE(co::readEmbeddedRecord(std::span(in.span()).first(used - 1), untouched));
    EXPECT_EQ(untouched, 7u);
}

TEST(CObjectRecord, PlainAndAnimatedKinds) {
    auto plain = plainBytes();
    auto rec = co::readRecord(plain.span());
    ASSERT_TRUE(rec);
    // The kind follows from the class chain: 0 for cObject alone, 1 with cAnimatable outermost, 2
    // for the full chain from cPerson.
    EXPECT_EQ(rec->kind, 0);
    EXPECT_EQ(co::writeRecord(*rec), vec(plain.span()));

    RecordBytes animated;
    animated.prefix()
        .header(kAnim, 16, "cAnimatable")
        .header(kObj, 17, "cObject")
        .objectBody()
        .animatableHead(0, false);
    rec = co::readRecord(animated.span());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->kind, 1);
    EXPECT_FALSE(rec->animatable.movement);
    EXPECT_EQ(co::writeRecord(*rec), vec(animated.span()));
}

TEST(CObjectRecord, VersionOneInstanceIsWrittenAsVersionTwo) {
    RecordBytes in;
    in.prefix().header(kAnim, 16, "cAnimatable").header(kObj, 17, "cObject").objectBody().animatableHead(1);
    in.animation1(1);
    auto rec = co::readRecord(in.span());
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->animatable.animations[0].instance.version, 1u);
    EXPECT_EQ(rec->animatable.animations[0].instance.value9, 0u);
    const auto out = co::writeRecord(*rec);
    // The four bytes are the word for value9, which version 1 lacks and which was read as 0. The
    // second write below gives the same bytes, so the upgrade happens once.
    EXPECT_EQ(out.size(), in.b.size() + 4);
    auto back = co::readRecord(out);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->animatable.animations[0].instance.version, 2u);
    EXPECT_EQ(co::writeRecord(*back), out);
}

TEST(CObjectRecord, CurvePartAndEdgeValuesRoundTrip) {
    // The ends of the signed 16-bit range, both accepted; 32768 is refused in
    // RefusedAnimationForms although the field is stored in 32 bits.
    for (std::int32_t partValue : {-32768, 32767}) {
        RecordBytes in;
        in.prefix().header(kAnim, 16, "cAnimatable").header(kObj, 17, "cObject").objectBody().animatableHead(1);
        in.b.u32(1);
        in.request(true, partValue);
        in.instance(2, {{0, 2.0f}, {2, -1.0f}}, true);
        in.s("x_anim");
        in.b.u32(0);
        auto rec = co::readRecord(in.span());
        ASSERT_TRUE(rec) << partValue;
        EXPECT_EQ(rec->animatable.animations[0].request.part->partValue, partValue);
        ASSERT_TRUE(rec->animatable.animations[0].instance.curve);
        EXPECT_EQ(rec->animatable.animations[0].instance.curve->points[1].weight, -1.0f);
        EXPECT_EQ(co::writeRecord(*rec), vec(in.span()));
    }
}

// Returns a copy of the plain record's bytes with a change made by `edit`.
template <class F>
std::vector<std::byte> edited(const RecordBytes& r, F&& edit) {
    auto v = vec(r.span());
    edit(v);
    return v;
}

TEST(CObjectRecord, AnythingOutsideTheWrittenFormGivesNoValue) {
    // Offsets used below: the prefix takes 0 to 63, the class id 64 to 67, the version starts at
    // 68 with its low byte, the name's length is at 72 and its first letter at 73.
    const auto plain = plainBytes();
    const auto base = vec(plain.span());
    // Without this the refusals below would prove nothing, since the unedited record might be
    // refused too.
    ASSERT_TRUE(co::readRecord(base));

    // One byte over, one byte short, a nonzero prefix byte, too short for the prefix.
    EXPECT_FALSE(co::readRecord(edited(plain, [](auto& v) { v.push_back(std::byte{0}); })));
    EXPECT_FALSE(co::readRecord(edited(plain, [](auto& v) { v.pop_back(); })));
    EXPECT_FALSE(co::readRecord(edited(plain, [](auto& v) { v[10] = std::byte{1}; })));
    EXPECT_FALSE(co::readRecord(std::span(base).first(63)));
    // cObject version 16 (the lot object loader reads those).
    EXPECT_FALSE(co::readRecord(edited(plain, [](auto& v) { v[68] = std::byte{16}; })));
    // A class name that differs in one byte.
    EXPECT_FALSE(co::readRecord(edited(plain, [](auto& v) { v[73] = std::byte{'o'}; })));

    // The object name's length 5 stored in the longer form 0x85 0x00.
    RecordBytes longForm;
    longForm.prefix().header(kObj, 17, "cObject");
    longForm.b.u8(0x85).u8(0).raw("chair");
    EXPECT_FALSE(co::readRecord(longForm.span()));

    // A chain that starts with cLocomotable.
    RecordBytes loco;
    // The bodies are complete and the versions are accepted ones, so what is refused is the start
    // of the chain, which lacks cPerson.
    loco.prefix()
        .header(kLoco, 4, "cLocomotable")
        .header(kAnim, 16, "cAnimatable")
        .header(kObj, 17, "cObject")
        .objectBody()
        .animatableHead(0)
        .locomotableBody();
    EXPECT_FALSE(co::readRecord(loco.span()));

    // cAnimatable version 15.
    RecordBytes anim15;
    // The body keeps the layout of version 16; the number in the header is what differs.
    anim15.prefix().header(kAnim, 15, "cAnimatable").header(kObj, 17, "cObject").objectBody().animatableHead(0);
    EXPECT_FALSE(co::readRecord(anim15.span()));
}

TEST(CObjectRecord, RefusedAnimationForms) {
    // Returns the reader's result for a record with one animation written by addAnimation. With
    // movementFlagTwo the callback is not called: the head is built by hand with 2 in the presence
    // flag and no animations.
    auto withAnimation = [](auto&& addAnimation, bool movementFlagTwo = false) {
        RecordBytes r;
        r.prefix().header(kAnim, 16, "cAnimatable").header(kObj, 17, "cObject").objectBody();
        if (movementFlagTwo) {
            r.b.u32(0).u32(2);
            r.repeat(6, 14);
            r.placement(0, 0, 0).placement(0, 0, 0);
            r.b.u32(0);
        } else {
            r.animatableHead(1);
            addAnimation(r);
        }
        return co::readRecord(r.span());
    };
    EXPECT_FALSE(withAnimation([](RecordBytes&) {}, true));          // presence flag 2
    EXPECT_FALSE(withAnimation([](RecordBytes& r) { r.b.u32(3); })); // kind 3
    // An accepted case shows that the helper's record is otherwise well formed.
    EXPECT_TRUE(withAnimation([](RecordBytes& r) { r.b.u32(0); }));  // empty slot
    EXPECT_FALSE(withAnimation([](RecordBytes& r) {                  // part 32768
        r.b.u32(1);
        r.request(true, 32768);
        r.instance(2);
        r.s("x");
        r.b.u32(0);
    }));
    EXPECT_FALSE(withAnimation([](RecordBytes& r) { // instance version 3
        r.b.u32(1);
        r.request(false);
        r.instance(3);
        r.s("x");
        r.b.u32(0);
    }));
}

TEST(CObjectRecord, DamagedCountsGiveNoValueWithoutAllocating) {
    RecordBytes r;
    r.prefix().header(kObj, 17, "cObject").s("chair");
    // No bytes follow this count, so it must be refused before memory for two billion groups is
    // reserved.
    r.b.u32(0x7FFFFFFF);
    EXPECT_FALSE(co::readRecord(r.span()));
    RecordBytes neg;
    neg.prefix().header(kObj, 17, "cObject").s("chair");
    // Taken as signed, this count is -1.
    neg.b.u32(0xFFFFFFFF);
    EXPECT_FALSE(co::readRecord(neg.span()));
}

TEST(CObjectRecord, WriterRefusesWhatCannotBeCounted) {
    co::Record rec;
    // Records read in these tests have kinds 0 to 2. The writer throws on another kind instead of
    // producing bytes for it.
    rec.kind = 5;
    EXPECT_THROW(co::writeRecord(rec), std::runtime_error);
    rec.kind = 1;
    rec.animatable.animations.resize(1);
    rec.animatable.animations[0].kind = 3;
    // The wrong kind now sits in an animation, and the embedded writer is called, so both entry
    // points are shown to refuse.
    EXPECT_THROW(co::writeEmbeddedRecord(rec), std::runtime_error);
    // Kind 0 turns the animation into an empty slot, and the same record is then written and read
    // back unchanged.
    rec.animatable.animations[0].kind = 0;
    auto bytes = co::writeRecord(rec);
    auto back = co::readRecord(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, rec);
}

} // namespace
