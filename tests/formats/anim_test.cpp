/*
 * Checks the animation reader against files built in memory, then the helpers that sample curves,
 * take values out of event texts and give names to the words of extra records. The builder turns
 * small part, channel and event descriptions into the byte layout that readAnimation expects, and
 * single bytes or lengths are then changed to reach the error paths. Its records hold counts and
 * marks but no offsets, so each block must follow the one before it exactly.
 */
#include "formats/anim.hpp"

#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ts2::anim;
using ts2::test::ByteBuilder;

namespace {

// Written wherever the layout has a mark. The reader compares them: a changed byte in the first
// one ends the read with "layout not as expected".
constexpr std::uint32_t S = pointerMark;

// The top three bits of flags hold the number of components and must agree with the components
// list, because the builder does not check it. The bits from 22 up hold the channel's type. Each
// component pairs its header with its key bytes, already encoded.
struct TestChannel {
    std::string name;
    std::uint32_t flags;
    std::vector<std::pair<ComponentHeader, std::vector<std::byte>>> components;
};
// Each entry of extraItemCounts makes one extra record, and its value is the number of items in
// that record.
struct TestPart {
    std::uint16_t kind;
    std::string name;
    std::vector<TestChannel> channels;
    std::vector<std::uint16_t> extraItemCounts;
};
struct TestEvent {
    std::uint16_t time;
    std::int16_t kind;
    std::string text;
};

// Each kind of record is written for all parts before the next kind begins, so the loops walk over
// the parts again and again: part records, part names, channel records, channel names, component
// headers, key data, extra records, their items, and last the events with their texts.
std::vector<std::byte> animation(const std::vector<TestPart>& parts, const std::vector<TestEvent>& events,
                                 std::array<float, 8> header = {1, 2, 3, 4, 5, 6, 7, 8}, std::uint8_t version = 7,
                                 std::uint32_t packed = 0) {
    ByteBuilder b;
    b.raw("cAnimResourceConst").u32(0x12345678).u32(version);
    b.raw("cSGResource").u32(0).u32(2).u8(9).raw("walk_anim");
    const std::string inner = "walk";
    const std::string second = "xy";
    b.u32(0).u16(120).u16(static_cast<std::uint32_t>(parts.size())).u16(static_cast<std::uint32_t>(events.size()));
    b.u8(static_cast<std::uint32_t>(second.size())).u8(version);
    // The length of the inner name takes the top byte, so packed must fit into the low 24 bits.
    b.u32((static_cast<std::uint32_t>(inner.size()) << 24) | packed);
    b.u32(S).u32(S).u32(S).u32(S);
    b.f32(header[0]).f32(header[1]).f32(header[2]).f32(header[3]).u32(0).f32(header[4]).f32(header[5]);
    b.f32(header[6]).f32(header[7]);
    b.raw(inner).u8(0).raw(second).u8(0);
    // The padding is the remainder itself, not the distance to the next multiple of four. Here 4 +
    // 2 letters and two zero bytes make 8, so none is written.
    b.zeros((inner.size() + second.size() + 2) % 4);
    for (const TestPart& p : parts) {
        b.u32(S).u32(S).u16(p.kind).u16(static_cast<std::uint32_t>(p.channels.size()));
        b.u8(static_cast<std::uint32_t>(p.extraItemCounts.size())).u8(0).u16(static_cast<std::uint32_t>(p.name.size()));
        b.u32(S).u32(S).u32(S);
    }
    std::size_t nameBytes = 0;
    for (const TestPart& p : parts) {
        b.raw(p.name).u8(0);
        nameBytes += p.name.size() + 1;
    }
    b.zeros(nameBytes % 4);
    for (const TestPart& p : parts)
        for (const TestChannel& c : p.channels) b.u32(S).u32(S).u32(0).u32(S).u32(c.flags).u32(S);
    std::size_t channelBytes = 0;
    for (const TestPart& p : parts)
        for (const TestChannel& c : p.channels) {
            b.raw(c.name).u8(0);
            channelBytes += c.name.size() + 1;
        }
    // The zero bytes count too: root_rot, root_trans, eye and gone take 9 + 11 + 4 + 5 = 29 bytes,
    // which gives one byte of padding.
    b.zeros(channelBytes % 4);
    for (const TestPart& p : parts)
        for (const TestChannel& c : p.channels)
            for (const auto& comp : c.components) b.u16(comp.first.keyCount).u8(comp.first.keyType).u8(0).u32(S);
    for (const TestPart& p : parts)
        for (const TestChannel& c : p.channels)
            for (const auto& comp : c.components) b.raw(comp.second);
    for (const TestPart& p : parts)
        for (std::uint16_t items : p.extraItemCounts) {
            b.u32(S).u32(S).u16(0).u16(items);
            for (int i = 0; i < 11; ++i) {
                b.u32(100 + i);
                // A filler byte follows each word except the third. It is not zero, so a reader
                // that fails to skip it gets wrong values in the words after it.
                if (i != 2) b.u8(0xEE);
            }
            b.u32(S);
        }
    for (const TestPart& p : parts)
        for (std::uint16_t items : p.extraItemCounts)
            for (std::uint16_t i = 0; i < items; ++i) {
                b.u32(S).u32(S).u16(0).u16(0).u8(7);
                for (int v = 0; v < 6; ++v) b.u32(200 + v).u8(0);
            }
    for (const TestEvent& e : events)
        b.u32(S)
            .u16(e.time)
            .u16(static_cast<std::uint16_t>(e.kind))
            .u16(static_cast<std::uint32_t>(e.text.size()))
            .u32(S);
    for (const TestEvent& e : events) b.raw(e.text).u8(0);
    return b.bytes;
}

// One signed 16-bit value per frame, with no times stored: the form read for key type 0.
std::vector<std::byte> perFrameKeys(std::vector<std::int16_t> values) {
    ByteBuilder b;
    for (auto v : values) b.u16(static_cast<std::uint16_t>(v));
    return b.bytes;
}

} // namespace

TEST(Animation, ReadsPartsChannelsKeysExtrasAndEvents) {
    TestChannel rot{"root_rot", (3u << 29) | (3u << 22), {}};
    // This channel type divides the stored values by 128, so the keys are 1, 2 and -1.
    for (int i = 0; i < 3; ++i) rot.components.push_back({{3, 0}, perFrameKeys({128, 256, -128})});
    // Keys with tangents (kind 2, format 1): time 10 value 1.0, then time 40 value -0.5.
    ByteBuilder tangent;
    // The low 15 bits hold the time and the upper 17 the signed value in steps of 1/2048, so 2048
    // is 1.0 and -1024 is -0.5. The two 16-bit words are the incoming and the outgoing slope, each
    // with a sign bit, five exponent bits and ten mantissa bits.
    tangent.u32(10 | (2048u << 15)).u16(0x7C00 | 512).u16(0x7C00 | 256);
    tangent.u32(40 | (static_cast<std::uint32_t>(-1024) << 15)).u16(0x8000 | 0x7C00 | 512).u16(0);
    TestChannel trans{"root_trans", (1u << 29) | (4u << 22), {{{2, 2 | (1 << 2)}, tangent.bytes}}};
    TestPart main{0, "main", {rot, trans}, {2}};
    TestPart side{7, "sidepart", {TestChannel{"eye", 0, {}}}, {}};
    // A part of kind 1 appears only in partKinds. Its channel and extra record are left out of the
    // result, but the reader must still step over their bytes to find the events.
    TestPart dropped{1, "x", {TestChannel{"gone", 0, {}}}, {1}};
    const auto bytes =
        animation({main, side, dropped}, {{5, 8, "op=1;effectName=sparks boneName=hand"}, {9, 1005, "event=-12"}});

    const Animation a = readAnimation(bytes);
    EXPECT_EQ(a.name, "walk_anim");
    EXPECT_EQ(a.innerName, "walk");
    EXPECT_EQ(a.length, 120.0f);
    EXPECT_EQ(a.partKinds, (std::vector<std::uint16_t>{0, 7, 1}));
    ASSERT_EQ(a.channels.size(), 2u);
    EXPECT_EQ(a.channels[0].name, "root_rot");
    ASSERT_EQ(a.channels[0].curves.size(), 3u);
    const Curve& c = a.channels[0].curves[1];
    ASSERT_EQ(c.keys.size(), 3u);
    EXPECT_EQ(c.keys[0].time, 0.0f);
    // Frames are 1/30 second apart and times are rounded milliseconds: 33.3 becomes 33 and 66.7
    // becomes 67.
    EXPECT_EQ(c.keys[1].time, 33.0f);
    EXPECT_EQ(c.keys[2].time, 67.0f);
    EXPECT_EQ(c.keys[1].value, 2.0f);
    // Tangents are differences to the neighbouring keys: 2 - 1 = 1 coming in and -1 - 2 = -3 going
    // out. The outer sides of the first and last key have no neighbour and get 0.
    EXPECT_EQ(c.keys[1].inTangent, 1.0f);
    EXPECT_EQ(c.keys[1].outTangent, -3.0f);
    EXPECT_EQ(c.keys[0].inTangent, 0.0f);
    EXPECT_EQ(c.keys[2].outTangent, 0.0f);

    const Curve& t = a.channels[1].curves.at(0);
    ASSERT_EQ(t.keys.size(), 2u);
    EXPECT_EQ(t.keys[0].time, 10.0f);
    EXPECT_EQ(t.keys[0].value, 1.0f);
    EXPECT_EQ(t.keys[1].value, -0.5f);
    // Slope 512 * 2^0 ... code exponent 31 gives 2^0: tangents are segment length times slope.
    EXPECT_EQ(t.keys[0].outTangent, 30.0f * 256.0f);
    EXPECT_EQ(t.keys[1].inTangent, -30.0f * 512.0f);

    ASSERT_EQ(a.extras.size(), 1u);
    EXPECT_EQ(a.extras[0].values[10], 110u);
    ASSERT_EQ(a.extras[0].items.size(), 2u);
    EXPECT_EQ(a.extras[0].items[1].value, 7);
    EXPECT_EQ(a.extras[0].items[1].values[5], 205u);

    ASSERT_EQ(a.sideParts.size(), 1u);
    EXPECT_EQ(a.sideParts[0].kind, 7);
    EXPECT_EQ(a.sideParts[0].name, "sidepart");
    EXPECT_EQ(a.sideParts[0].channels.at(0).name, "eye");

    ASSERT_EQ(a.events.size(), 2u);
    const auto fx = effectEvent(a.events[0]);
    ASSERT_TRUE(fx);
    EXPECT_EQ(fx->effectName, "sparks");
    EXPECT_EQ(fx->boneName, "hand");
    EXPECT_EQ(fx->operation, "1");
    EXPECT_EQ(eventNumber(a.events[1]), -12);
}

TEST(Animation, PartLayoutsAndPadding) {
    // No parts: no channels, but events are still read.
    const Animation none = readAnimation(animation({}, {{1, 1014, "sound_name=door_open;x=1"}}));
    EXPECT_TRUE(none.channels.empty());
    ASSERT_EQ(none.events.size(), 1u);
    EXPECT_EQ(soundName(none.events[0]), "door_open");

    // A first part of kind 7 is a side part and leaves the main channels empty.
    const Animation first7 = readAnimation(animation({TestPart{7, "s", {TestChannel{"a", 0, {}}}, {}}}, {}));
    EXPECT_TRUE(first7.channels.empty());
    EXPECT_EQ(first7.sideParts.size(), 1u);

    // Part names of 5 bytes in all take 1 byte of padding; 7 bytes take 3.
    for (const auto& names : {std::vector<std::string>{"ab", "c"}, std::vector<std::string>{"abc", "de"}}) {
        std::vector<TestPart> parts;
        for (const auto& n : names) parts.push_back(TestPart{0, n, {TestChannel{"ch", 0, {}}}, {}});
        const Animation a = readAnimation(animation(parts, {}));
        EXPECT_EQ(a.channels.at(0).name, "ch");
    }
}

TEST(Animation, HeaderValuesAreClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values out of range or not a number are replaced, by 0 in the first two places but by 1 in
    // the seventh.
    const Animation a = readAnimation(animation({}, {}, {9.0f, nan, 3, 4, 5, 6, nan, 8}));
    EXPECT_EQ(a.headerValues[0], 0.0f);
    EXPECT_EQ(a.headerValues[1], 0.0f);
    EXPECT_EQ(a.headerValues[6], 1.0f);
    EXPECT_EQ(a.headerValues[7], 8.0f);
    EXPECT_EQ(readAnimation(animation({}, {}, {1, 1, 1, 1, 1, 1, -2.0f, 1})).headerValues[6], 1.0f);
}

TEST(Animation, TypeCodeFromThePackedWord) {
    // Version 7 takes the code straight from bits 12 to 23. Version 6 maps a smaller number, so
    // 0x0A0000 gives 10 but 0x0B0000 gives 100.
    EXPECT_EQ(readAnimation(animation({}, {}, {}, 7, 0xABC000)).typeCode, 0xABC);
    EXPECT_EQ(readAnimation(animation({}, {}, {}, 6, 0x0A0000)).typeCode, 10);
    EXPECT_EQ(readAnimation(animation({}, {}, {}, 6, 0x0B0000)).typeCode, 100);
    EXPECT_EQ(readAnimation(animation({}, {}, {}, 6, 0x1E0000)).typeCode, 200);
    // Version 0 in the header: the block's own version decides.
    const std::size_t versionByte = 18 + 8 + 11 + 8 + 1 + 9 + 4 + 6 + 1;
    auto bytes = animation({}, {}, {}, 7, 0x1E3000);
    // The sum comes to 66, the bytes written before the version byte, so a change to the builder's
    // fields or names must change it too.
    bytes[versionByte] = std::byte{0};
    EXPECT_EQ(readAnimation(bytes).typeCode, 0x1E3);
    bytes = animation({}, {}, {}, 6, 0x1E3000);
    bytes[versionByte] = std::byte{0};
    EXPECT_EQ(readAnimation(bytes).typeCode, 200);
}

TEST(Animation, Failures) {
    auto expectError = [](const std::vector<std::byte>& bytes, const std::string& text) {
        try {
            readAnimation(bytes);
            ADD_FAILURE() << "no error, expected " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    };
    expectError(ByteBuilder{}.raw("cSGResourc").bytes, "animation: no name");
    auto bytes = animation({}, {});
    const std::size_t firstMark = 18 + 8 + 11 + 8 + 1 + 9 + 4 + 6 + 2 + 4;
    auto badMark = bytes;
    // Offset 71 is the first mark, right after the version byte and the packed word.
    badMark[firstMark] = std::byte{0};
    expectError(badMark, "animation: layout not as expected");

    // The low two bits of the key type choose the kind of key and the bits above them the format,
    // so this is kind 0 with format 2. The next case, 3, is kind 3 with format 0.
    TestChannel bad{"c", 1u << 29, {{{1, 2 << 2}, perFrameKeys({1})}}};
    expectError(animation({TestPart{0, "p", {bad}, {}}}, {}), "animation: unknown key format");
    bad.components[0].first.keyType = 3;
    expectError(animation({TestPart{0, "p", {bad}, {}}}, {}), "animation: unknown curve");
    // 60000 keys of two bytes each would need 120000 bytes, but only two follow.
    bad.components[0].first = {60000, 0};
    expectError(animation({TestPart{0, "p", {bad}, {}}}, {}), "animation: more records than data");

    auto cut = animation({TestPart{0, "p", {TestChannel{"name", 0, {}}}, {}}}, {});
    cut.resize(cut.size() - 4); // the channel name loses its zero byte
    expectError(cut, "BinaryReader: unexpected end of data");
}

TEST(Animation, EventsAreForgiving) {
    auto bytes = animation({}, {{1, 8, "effectName=a"}, {2, 8, "effectName=b"}});
    // This cuts into the second text only, yet both events are dropped and no error is thrown,
    // while a cut channel name makes the whole read fail.
    bytes.resize(bytes.size() - 3);
    EXPECT_TRUE(readAnimation(bytes).events.empty());
}

TEST(Animation, Sampling) {
    Curve empty;
    EXPECT_EQ(sampleCurve(empty, 3), 0.0f);
    // Each key lists time, value, incoming and outgoing tangent. Times outside the keys give the
    // nearest end value. With flat tangents the middle of 1 and 3 is 2, and of two keys at time 10
    // the later one counts.
    Curve c{{{0, 1, 0, 0}, {10, 3, 0, 0}, {10, 5, 0, 0}, {20, 7, 0, 0}}};
    EXPECT_EQ(sampleCurve(c, -5), 1.0f);
    EXPECT_EQ(sampleCurve(c, 25), 7.0f);
    EXPECT_EQ(sampleCurve(c, 0), 1.0f);
    EXPECT_FLOAT_EQ(sampleCurve(c, 5), 2.0f);
    // At a key's time between two keys: that key's value (no division by zero).
    EXPECT_EQ(sampleCurve(c, 10), 5.0f);
    // Tangents are already multiplied by the segment length, so 10 over a segment of 10 is a slope
    // of 1 and the curve is a straight line.
    Curve linear{{{0, 0, 0, 10}, {10, 10, 10, 0}}};
    EXPECT_FLOAT_EQ(sampleCurve(linear, 2.5f), 2.5f);
}

TEST(Animation, SamplingAtTimesThatAreNotFinite) {
    // A time that is not a number used to leave the search past the last key.
    Curve c{{{0, 1, 0, 0}, {10, 3, 0, 0}, {20, 7, 0, 0}}};
    for (const float time : {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(time);
        // Even positive infinity gives the first key's value, although a large finite time gives
        // the last key's.
        EXPECT_EQ(sampleCurve(c, time), 1.0f);
    }
    // Keys whose times are not numbers never lead the search past the keys.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Curve broken{{{nan, 1, 0, 0}, {nan, 3, 0, 0}, {nan, 7, 0, 0}}};
    EXPECT_EQ(sampleCurve(broken, 5.0f), 1.0f);
}

TEST(Animation, EventTexts) {
    EXPECT_EQ(eventValue("op=1;effectName=sparks boneName=hand", "boneName"), "hand");
    EXPECT_EQ(eventValue("xeffectName=a", "effectName"), "");
    // A key must stand at the start or after a separator. The match inside xeffectName is passed
    // over and the search goes on to the next one.
    EXPECT_EQ(eventValue("xeffectName=a effectName=b", "effectName"), "b");
    EXPECT_EQ(eventValue("effectName", "effectName"), "");
    Event e{0, 1005, "event=-2147483648"};
    EXPECT_EQ(eventNumber(e), std::numeric_limits<std::int32_t>::min());
    // One more than the largest 32-bit value gives no number rather than a wrapped one.
    e.text = "event=2147483648";
    EXPECT_FALSE(eventNumber(e));
    e.text = "event=";
    EXPECT_FALSE(eventNumber(e));
    e.text = "event=12abc";
    EXPECT_EQ(eventNumber(e), 12);
    // The same text gave 12 under kind 1005, so the kind alone rules it out now.
    e.kind = 1004;
    EXPECT_FALSE(eventNumber(e));
    // An effect event needs an effect name, and a sound name must not be empty.
    EXPECT_FALSE(effectEvent(Event{0, 8, "boneName=x"}));
    EXPECT_FALSE(soundName(Event{0, 1014, "sound_name="}));
}

TEST(Animation, IkRecordsNameTheirWordsAndTargets) {
    ExtraRecord e;
    // Each word holds 100 plus its index, so an expected value shows which word a field comes
    // from: 110 is word 10. The item's words count from 200 in the same way.
    for (std::uint32_t i = 0; i < 11; ++i) e.values[i] = 100 + i;
    ExtraItem item;
    item.value = 2;
    item.values = {200, 201, 202, 203, 204, 205};
    e.items = {item};
    const IkRecord r = ikRecord(e);
    EXPECT_EQ(r.kind, 100u);
    EXPECT_EQ(r.beginBone, 101u);
    EXPECT_EQ(r.mirroredBeginBone, 102u);
    EXPECT_EQ(r.endBone, 103u);
    EXPECT_EQ(r.mirroredEndBone, 104u);
    EXPECT_EQ(r.poleChannel, 105u);
    EXPECT_EQ(r.poleSpace, 106u);
    EXPECT_EQ(r.mirroredPoleSpace, 107u);
    EXPECT_EQ(r.weightChannel, 110u); // the eleventh word
    ASSERT_EQ(r.targets.size(), 1u);
    const IkTargetRecord& t = r.targets[0];
    EXPECT_EQ(t.kind, 2);
    EXPECT_EQ(t.bone, 200u);
    EXPECT_EQ(t.mirroredBone, 201u);
    EXPECT_EQ(t.rotationChannel, 202u);
    EXPECT_EQ(t.offsetRotationChannel, 203u);
    EXPECT_EQ(t.translationChannel, 204u);
    EXPECT_EQ(t.weightChannel, 205u);
}
