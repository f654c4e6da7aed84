// The lot object loader: every class version the game writes.
#include "formats/cobject.hpp"

#include "cobject_test_support.hpp"
#include "record_test_support.hpp"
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

using ts2::test::errorOf;

// Appends the parts of a lot object record to a byte buffer that starts with 64 zero bytes. Calls
// must follow the stored order: class headers from the outermost to cObject, then the bodies from
// cObject outwards. Version arguments decide which fields are written, so each must match the
// version given to header.
struct Lot {
    ByteBuilder b;
    Lot() { b.zeros(64); }

    Lot& header(std::uint32_t id, std::uint32_t v, std::string_view name) {
        b.u32(id).u32(v).str7(name);
        return *this;
    }
    Lot& placement(float x, float y, float z) {
        b.f32(x).f32(y).f32(z).u32(0).u32(0).u32(0).f32(1);
        return *this;
    }
    Lot& objectBody(std::uint32_t v, float x = 1, float y = 2, float z = 3) {
        // Version 12 has a string and a word in front, 14 and later have a name, and 13 has
        // neither.
        if (v == 12) b.str7("old").u32(0);
        if (v >= 14) b.str7("chair");
        b.u32(1).str7("group");
        if (v >= 17) b.u32(5);
        b.u32(1).str7("a").str7("b");
        if (v >= 15) placement(x, y, z);
        b.u32(1).str7("root");
        if (v >= 15) placement(0.5f, 0.25f, 0);
        else b.zeros(32);
        if (v >= 16) b.u32(1).str7("first").str7("second").u32(9);
        return *this;
    }
    // Start 10, end 250; a curve of (channel, weight) points when given.
    Lot& instance(std::uint32_t v, const std::vector<std::pair<std::uint32_t, float>>* curve = nullptr) {
        b.u32(0xC9DE69B6).u32(v).u32(0x3AFF30DB).u32(7);
        b.u32(201).u32(202).u32(10).u32(203).u32(1).u32(2).u32(3).u32(204).f32(0.75f);
        if (curve) {
            b.u32(1).u32(0x8B969D64).u32(1).u32(7).u32(8).u32(static_cast<std::uint32_t>(curve->size()));
            for (auto [ch, w] : *curve) b.u32(ch).u32(0).u32(0).f32(w);
        } else {
            // A zero flag means no curve, which the loader tells apart from a curve without
            // points: the first gives no total, the second a total of 0.
            b.u32(0);
        }
        b.u32(205).u32(206).zeros(104).u32(250).zeros(20).u32(207);
        if (v >= 2) b.u32(208);
        return *this;
    }
    // Newer versions add fields in the middle as well as at the end, so the conditions follow the
    // stored order and not the version order: the one for 9 comes before the one for 2.
    Lot& request(std::uint32_t rv) {
        b.u32(0x09D0CE69).u32(rv).u32(3).str7("walk");
        if (rv >= 3) b.str7("channel");
        b.u32(11);
        if (rv >= 7) b.u32(22);
        b.u16(33).u16(44).u32(55);
        if (rv >= 9) b.f32(1.5f);
        // The summary's blockHalf is the low half of this word, 0x1234.
        b.zeros(20).u32(0xABCD1234);
        if (rv >= 4) b.zeros(28);
        b.zeros(8);
        if (rv >= 2) b.u32(66);
        if (rv >= 5) b.zeros(8);
        if (rv >= 6) b.str7("third");
        if (rv >= 8) b.u32(1).u32(0x6C9EAF29).zeros(12);
        if (rv >= 10) b.u32(88).u32(89);
        if (rv >= 11) b.u32(90);
        return *this;
    }
    Lot& animation1(std::uint32_t rv = 11, std::uint32_t iv = 2,
                    const std::vector<std::pair<std::uint32_t, float>>* curve = nullptr) {
        b.u32(1);
        request(rv);
        instance(iv, curve);
        b.str7("a-walk_anim").u32(99);
        return *this;
    }
    // Kind 2 differs from kind 1 by a marker and a word between request and instance, and by 48
    // bytes after the name where kind 1 has a single word.
    Lot& animation2() {
        b.u32(2);
        request(11);
        b.u32(0x2A6F2E97).u32(5);
        instance(2);
        b.str7("b-carry_anim").zeros(48);
        return *this;
    }
    // Writes just the number of animations; the caller appends that many, an empty slot being a
    // single zero word.
    Lot& animatableHead(std::uint32_t v, std::uint32_t animations) {
        b.f32(1).u32(1).zeros(56);
        if (v >= 15) {
            b.zeros(12);
        } else {
            // Before version 15 the head holds an animation instance of its own, which must be
            // passed over without showing up in the list of animations.
            b.u32(1);
            instance(2);
            b.str7("old_anim").u32(0);
            b.u32(0).zeros(8).u32(0);
            // Eight bytes for version 9 and for 12 to 14, four for 8, 10 and 11: the width does
            // not simply grow with the version.
            b.zeros(v >= 12 || v == 9 ? 8 : 4);
        }
        if (v >= 11) b.u32(0);
        if (v >= 13) b.u32(0);
        if (v >= 14) b.zeros(v >= 16 ? 8 : 4);
        // For version 16 the zero runs add up to 12 + 4 + 4 + 8 + 28 = 56 bytes, the size of two
        // placements.
        b.zeros(28).u32(animations);
        return *this;
    }
    Lot& locomotableBody() {
        b.u32(3).u32(1).u32(42).u32(2).str7("w1").f32(0.5f).str7("w2").f32(0.25f);
        return *this;
    }
    co::SceneObject load() const { return co::readLotObjects(b.span()); }
};

// By default a full record that must load: four headers, then the bodies from the inside out, with
// an empty slot between two animations. Other version numbers give the records for the version
// failures.
Lot person(std::uint32_t animVersion = 16, std::uint32_t objVersion = 17) {
    Lot l;
    l.header(kPerson, 3, "cPerson").header(kLoco, 4, "cLocomotable").header(kAnim, animVersion, "cAnimatable");
    l.header(kObj, objVersion, "cObject").objectBody(objVersion).animatableHead(animVersion, 3);
    l.animation1();
    l.b.u32(0);
    l.animation2();
    l.locomotableBody();
    return l;
}

TEST(CObjectLotObjects, WrittenRecordLoadsWithItsSummary) {
    const co::SceneObject o = person().load();
    // Names come in stored order, outermost first, and classId is the id of that first class.
    EXPECT_EQ(o.classNames, (std::vector<std::string>{"cPerson", "cLocomotable", "cAnimatable", "cObject"}));
    EXPECT_EQ(o.classId, kPerson);
    ASSERT_TRUE(o.position);
    EXPECT_EQ(*o.position, (std::array<float, 3>{1, 2, 3}));
    ASSERT_EQ(o.joints.size(), 1u);
    EXPECT_EQ(o.joints[0].name, "root");
    EXPECT_EQ(o.joints[0].placement[0], fbits(0.5f));
    ASSERT_EQ(o.textLinks.size(), 1u);
    EXPECT_EQ(o.textLinks[0], (co::TextLink{"first", "second", 9}));
    ASSERT_EQ(o.animations.size(), 2u); // the empty slot between them is not listed
    const co::AnimationSummary& a = o.animations[0];
    EXPECT_EQ(a.kind, 1u);
    EXPECT_EQ(a.name, "walk");
    EXPECT_EQ(a.secondName, "channel");
    EXPECT_TRUE(a.flag);
    EXPECT_EQ(a.value2, 22u);
    EXPECT_EQ(a.half1, 33);
    EXPECT_EQ(a.half2, 44);
    EXPECT_EQ(a.value5, 66u);
    EXPECT_EQ(a.value4, fbits(1.5f));
    EXPECT_EQ(a.blockHalf, 0x1234);
    EXPECT_EQ(a.pairB, (std::array<std::uint32_t, 2>{88, 89}));
    EXPECT_EQ(a.instanceValue1, 201u);
    EXPECT_EQ(a.instanceValue4, 204u);
    EXPECT_EQ(a.instanceValue5, fbits(0.75f));
    EXPECT_EQ(a.instanceValue7, 206u);
    EXPECT_EQ(a.length, 240u);
    EXPECT_FALSE(a.curveTotal);
    EXPECT_EQ(o.animations[1].kind, 2u);
    EXPECT_EQ(o.animations[1].length, 240u);
}

TEST(CObjectLotObjects, RecordFromTheWriterLoads) {
    co::Record rec;
    rec.kind = 1;
    rec.object.placement = {fbits(4), fbits(5), fbits(6), 0, 0, 0, fbits(1)};
    rec.object.joints.push_back({"spine", {1, 2, 3, 4, 5, 6, 7}});
    rec.object.textLinks.push_back({"x", "y", 3});
    co::Animation a;
    a.kind = 1;
    a.request.name = "idle";
    // The end lies before the start, so an unsigned difference would wrap; the length expected is
    // 0.
    a.instance.start = 5;
    a.instance.end = 2;
    // The default animation is written as an empty slot and so is not listed, which leaves one
    // summary.
    rec.animatable.animations = {co::Animation{}, a};
    const auto o = co::readLotObjects(co::writeRecord(rec));
    EXPECT_EQ(*o.position, (std::array<float, 3>{4, 5, 6}));
    EXPECT_EQ(o.joints, rec.object.joints);
    EXPECT_EQ(o.textLinks, rec.object.textLinks);
    ASSERT_EQ(o.animations.size(), 1u);
    EXPECT_EQ(o.animations[0].name, "idle");
    EXPECT_EQ(o.animations[0].length, 0u); // end before start
}

TEST(CObjectLotObjects, EveryClassVersionLoads) {
    for (std::uint32_t ov = 12; ov <= 17; ++ov) {
        Lot l;
        l.header(kObj, ov, "cObject").objectBody(ov);
        const auto o = l.load();
        EXPECT_EQ(o.position.has_value(), ov >= 15) << ov;
        EXPECT_EQ(o.joints.size(), ov >= 15 ? 1u : 0u) << ov;
        EXPECT_EQ(o.textLinks.size(), ov >= 16 ? 1u : 0u) << ov;
    }
    // All 9 * 11 * 2 = 198 combinations are loaded, because the versions of head, request and
    // instance each change the length: one wrong width shifts what follows it.
    for (std::uint32_t av = 8; av <= 16; ++av) {
        for (std::uint32_t rv = 1; rv <= 11; ++rv) {
            for (std::uint32_t iv = 1; iv <= 2; ++iv) {
                Lot l;
                l.header(kAnim, av, "cAnimatable").header(kObj, 17, "cObject").objectBody(17).animatableHead(av, 1);
                l.animation1(rv, iv);
                co::SceneObject o;
                ASSERT_NO_THROW(o = l.load()) << av << " " << rv << " " << iv;
                ASSERT_EQ(o.animations.size(), 1u);
                const auto& a = o.animations[0];
                EXPECT_EQ(a.secondName, rv >= 3 ? "channel" : "") << rv;
                // Fields that a request version does not store fall back to fixed values: value2
                // has no value, value4 is 1.0 as bits, and the others checked here are 0 or an
                // empty string.
                EXPECT_EQ(a.value2, rv >= 7 ? std::optional<std::uint32_t>(22) : std::nullopt) << rv;
                EXPECT_EQ(a.value4, rv >= 9 ? fbits(1.5f) : fbits(1.0f)) << rv;
                EXPECT_EQ(a.value5, rv >= 2 ? 66u : 0u) << rv;
                EXPECT_EQ(a.pairB[1], rv >= 10 ? 89u : 0u) << rv;
                EXPECT_EQ(a.blockHalf, 0x1234);
                EXPECT_EQ(a.length, 240u);
            }
        }
    }
}

TEST(CObjectLotObjects, PositionWithANonFiniteCoordinateIsLeftOut) {
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        Lot l;
        // The bad value is y. Just the position is dropped; the rest of the record is still read,
        // as the joint shows.
        l.header(kObj, 17, "cObject").objectBody(17, 1, bad, 3);
        const auto o = l.load();
        EXPECT_FALSE(o.position);
        EXPECT_EQ(o.joints.size(), 1u);
    }
}

TEST(CObjectLotObjects, ChainOfEightPassesNineFails) {
    Lot eight;
    // Seven cPerson headers and cObject make eight. With eight in front, cObject is the ninth, out
    // of the search's reach, and the error says that none was found.
    for (int i = 0; i < 7; ++i) eight.header(kPerson, 3, "cPerson");
    eight.header(kObj, 17, "cObject").objectBody(17);
    EXPECT_EQ(eight.load().classNames.size(), 8u);

    Lot nine;
    for (int i = 0; i < 8; ++i) nine.header(kPerson, 3, "cPerson");
    nine.header(kObj, 17, "cObject").objectBody(17);
    EXPECT_EQ(errorOf([&] { nine.load(); }), "cObject: no cObject class");
}

TEST(CObjectLotObjects, CurveSummary) {
    using Points = std::vector<std::pair<std::uint32_t, float>>;
    struct Case {
        Points points;
        std::optional<float> total;
        float channel0, channel2;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The total sums all weights: 0.5 + 0.25 + 4 = 4.75. Channel weights are bounded: 2 is
    // reported as 1 and -1 as 0, and 3 as 0 where the total is -2. One non-finite weight removes
    // the total and sets both channel weights to 0.
    const Case cases[] = {
        {{{0, 2.0f}, {2, -1.0f}}, 1.0f, 1.0f, 0.0f},       {{{0, 0.5f}, {2, 0.25f}, {1, 4.0f}}, 4.75f, 0.5f, 0.25f},
        {{{0, 3.0f}, {1, -5.0f}}, -2.0f, 0.0f, 0.0f},      {{{0, 1.0f}, {2, inf}}, std::nullopt, 0.0f, 0.0f},
        {{{0, 1.0f}, {0, nan}}, std::nullopt, 0.0f, 0.0f}, {{}, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Lot l;
        l.header(kAnim, 16, "cAnimatable").header(kObj, 17, "cObject").objectBody(17).animatableHead(16, 1);
        l.animation1(11, 2, &c.points);
        const auto a = l.load().animations.at(0);
        EXPECT_EQ(a.curveTotal, c.total);
        EXPECT_EQ(a.channel0Weight, c.channel0);
        EXPECT_EQ(a.channel2Weight, c.channel2);
    }
}

TEST(CObjectLotObjects, Failures) {
    // The head announces one animation, and add writes the damaged bytes for it.
    auto withAnimation = [](auto&& add) {
        Lot l;
        l.header(kAnim, 16, "cAnimatable").header(kObj, 17, "cObject").objectBody(17).animatableHead(16, 1);
        add(l);
        return l;
    };
    struct Case {
        Lot lot;
        std::string error;
    };
    std::vector<Case> cases;
    {
        Lot l = person();
        l.b.u8(0);
        cases.push_back({l, "cObject: data after the end"});
    }
    {
        Lot l = person();
        l.b.bytes.pop_back();
        cases.push_back({l, "BinaryReader: unexpected end of data"});
    }
    // One below and one above the accepted ranges, 8 to 16 for cAnimatable and 12 to 17 for
    // cObject.
    cases.push_back({person(7), "cObject: unknown cAnimatable version"});
    cases.push_back({person(17), "cObject: unknown cAnimatable version"});
    cases.push_back({person(16, 11), "cObject: unknown cObject version"});
    cases.push_back({person(16, 18), "cObject: unknown cObject version"});
    {
        Lot l;
        l.header(kPerson, 2, "cPerson").header(kObj, 17, "cObject").objectBody(17);
        cases.push_back({l, "cObject: unknown cPerson version"});
    }
    {
        Lot l;
        l.header(kLoco, 5, "cLocomotable").header(kObj, 17, "cObject").objectBody(17);
        cases.push_back({l, "cObject: unknown cLocomotable version"});
    }
    {
        Lot l;
        l.header(0x12345678, 1, "cOther").header(kObj, 17, "cObject").objectBody(17);
        cases.push_back({l, "cObject: unknown class"});
    }
    cases.push_back({withAnimation([](Lot& l) {
                         l.b.u32(3);
                         l.request(11);
                     }),
                     "cObject: bad animation kind"});
    cases.push_back({withAnimation([](Lot& l) {
                         l.b.u32(2);
                         l.request(11);
                         l.b.u32(0x2A6F2E98);
                     }),
                     "cObject: bad attached animation"});
    cases.push_back({withAnimation([](Lot& l) { l.b.u32(1).u32(0x09D0CE68); }), "cObject: bad request"});
    cases.push_back({withAnimation([](Lot& l) {
                         l.b.u32(1);
                         l.request(7);
                         l.b.u32(0xC9DE69B5);
                     }),
                     "cObject: bad animation instance"});
    cases.push_back({withAnimation([](Lot& l) {
                         l.b.u32(1);
                         l.request(11);
                         l.b.u32(0xC9DE69B6).u32(2).u32(0x3AFF30DC);
                     }),
                     "cObject: bad animation instance"});
    cases.push_back({withAnimation([](Lot& l) {
                         l.b.u32(1);
                         l.request(11);
                         // The 36 bytes stand for the nine words before the curve flag, so the
                         // wrong marker lands where the curve's marker belongs.
                         l.b.u32(0xC9DE69B6).u32(2).u32(0x3AFF30DB).u32(7).zeros(36).u32(1).u32(0x8B969D65);
                     }),
                     "cObject: bad blend curve"});
    {
        Lot l;
        l.header(kObj, 17, "cObject").b.str7("chair").u32(0x7FFFFFFF);
        cases.push_back({l, "BinaryReader: bad count 2147483647"});
    }
    {
        Lot l;
        // Counts are signed: 0x80000000 becomes -2147483648 and is refused, as is 0x7FFFFFFF,
        // which exceeds what the bytes left could hold.
        l.header(kObj, 17, "cObject").b.str7("chair").u32(0x80000000);
        cases.push_back({l, "BinaryReader: bad count -2147483648"});
    }
    {
        Lot l;
        l.b.bytes.resize(63);
        cases.push_back({l, "BinaryReader: unexpected end of data"});
    }
    for (const Case& c : cases) EXPECT_EQ(errorOf([&] { c.lot.load(); }), c.error);
}

TEST(CObjectLotObjects, RequestPartMarkerIsChecked) {
    Lot l;
    l.header(kAnim, 16, "cAnimatable").header(kObj, 17, "cObject").objectBody(17).animatableHead(16, 1);
    // Written by hand because request writes the correct marker. Version 8 has no float after the
    // words but does have the part flag; the run of 24 zero bytes covers the 20 filler bytes and
    // the word behind them.
    l.b.u32(1).u32(0x09D0CE69).u32(8).u32(0).str7("n").str7("s").u32(0).u32(0).u16(0).u16(0).u32(0);
    l.b.zeros(24).zeros(28).zeros(8).u32(0).zeros(8).str7("t").u32(1).u32(0x6C9EAF28);
    EXPECT_EQ(errorOf([&] { l.load(); }), "cObject: bad request part");
}

} // namespace
