/*
 * Checks that effect records decode into the right named fields. The first tests write records by
 * hand with Counter, whose rising floats make each expected number a position in the file; the
 * block is read, then turned into named fields, and no byte may be left over. Later tests decode
 * part values from raw words, check that decoded blocks are kept, and pass fully filled structures
 * through EffectsBuilder to compare them with what comes back.
 */
#include "formats/effect_fields.hpp"

#include "formats/binary_reader.hpp"
#include "support/byte_builder.hpp"
#include "support/effects_builder.hpp"

#include <gtest/gtest.h>

#include <bit>

using namespace ts2::effects;
using ts2::test::ByteBuilder;

namespace {

// Writes float fields as 1, 2, 3, ... in file order, so each named field shows where it was read.
struct Counter {
    ByteBuilder b;
    // The last number written. Only f() advances it; curves, texts and values written straight to
    // b leave it alone, so they can be added without renumbering the fields after them.
    float n = 0;
    Counter& f(int count = 1) {
        for (int i = 0; i < count; ++i) b.f32(++n);
        return *this;
    }
    // A curve is a 32-bit count followed by that many floats, so an empty list writes just a zero
    // count.
    Counter& curve(std::initializer_list<float> v) {
        b.u32(static_cast<std::uint32_t>(v.size()));
        for (float x : v) b.f32(x);
        return *this;
    }
    Counter& text(std::string_view s) {
        b.str32(s);
        return *this;
    }
};

// Lays out one particle record as the given version stores it. Each version test here must agree
// with the reader, since one field too many or too few shifts everything after it and leaves bytes
// over or runs out of data.
std::vector<std::byte> particle(int version) {
    Counter c;
    auto& b = c.b;
    b.u16(version);
    // From version 5 the flags have two words, the high one first. Older records hold only the low
    // word, which is why the test compares just the low 32 bits.
    if (version >= 5) b.u32(0x1);
    b.u32(0x2);
    c.f(15 + 3 + 3); // lifeMin .. volumeMax: 1..21
    // Without the field the counter still moves on, so period is 23 in all versions and the
    // expected numbers need no correction for this field.
    if (version >= 3) c.f();
    else ++c.n;                // ringThickness: 22 (defaults to -1 before version 3)
    c.curve({0.5f}).f();       // rateCurve, period 23
    b.u16(7);                  // cycleCount
    c.f().curve({0.25f}).f();  // rateBySpeed 24, sizeCurve, sizeVariation 25
    c.curve({0.75f}).f().f(3); // aspectCurve, aspectVariation 26, three unused 27..29
    b.zeros(12).u8(0);         // passed over
    // Before version 6 there is one spin value, and -4 comes back as 1 in both spinMin and
    // spinMax. From version 6 the two ends are stored as they are, -4 and 5.
    b.f32(-4.0f);              // spin K, or spinMin from version 6
    if (version >= 6) b.f32(5.0f).zeros(8);
    else b.u32(0);
    c.f(); // rotationOffset 30
    b.u32(0);
    c.curve({0.125f}); // rotationCurve
    b.u32(0);          // curve not kept
    if (version >= 5) {
        // These three floats bypass the counter, but pivotVariation after them takes 31..33. So
        // from version 5 every later counted field is 3 higher.
        b.u32(1).f32(0.1f).f32(0.2f).f32(0.3f); // pivotCurve
        c.f(3);                                 // pivotVariation
    }
    c.curve({0.0625f}).f();                                    // alphaCurve, alphaVariation
    // The count is in colours, not floats: 2 is followed by six floats.
    b.u32(2).f32(1).f32(0.5f).f32(0.25f).f32(0).f32(0).f32(1); // colourCurve
    c.f(3);                                                    // colourVariation
    c.text("spark");
    b.u8(4).u8(2).u8(1).u8(3);
    c.f(2);
    b.u8(5).u8(6);
    // In order: force, windFactor and radialSpeed, radialCentre, then drag and stretchLimit.
    // Before version 5 they run from 37 to 46.
    c.f(3 + 2 + 3 + 2);
    b.u32(0);          // item 19
    b.u32(0);          // item 20: no groups
    b.u32(0x44332211); // edge fade bytes, lowest first
    b.u32(0);          // item 22: empty list
    c.text("skipped"); // item 23
    if (version == 11) b.zeros(12);
    b.zeros(40);
    c.f(6); // wander
    // Version 8 stores a counted list whose entries have a kind and a kill radius. Older records
    // always hold the bytes of a single attractor without either, and the reader must consume them
    // even when it reports no attractor.
    if (version >= 8) {
        b.u16(0).u32(1);
        b.u16(0).u8(4).f32(7).f32(8).f32(9).u32(1).f32(0.5f).f32(10).f32(11);
    } else {
        b.f32(7).f32(8).f32(9).u32(1).f32(0.5f).f32(10);
    }
    if (version >= 7) b.u32(0).u32(0).u32(0);
    if (version >= 4) c.text("puff");
    if (version >= 9) b.u32(0);
    return b.bytes;
}

// Decodes in two stages, as the tests below do: readParticleBlock takes the record off the reader,
// and particleFields then gives its contents names. The check in between does not stop the test,
// so a wrong length is reported along with the wrong fields it causes.
ParticleFields decodeParticle(int version) {
    const auto bytes = particle(version);
    ts2::BinaryReader r = ts2::readerOf(bytes);
    const ParticleBlock block = readParticleBlock(r);
    EXPECT_EQ(r.remaining(), 0u);
    return particleFields(block);
}

} // namespace

TEST(EffectFields, ParticleFieldsFollowFileOrderInEveryVersion) {
    // The versions lie on both sides of the layout changes at 3, 4, 5, 6 and 8. All expected
    // numbers are small whole floats, which are exact, so plain equality is enough.
    for (int version : {2, 4, 5, 6, 8}) {
        SCOPED_TRACE(version);
        const ParticleFields p = decodeParticle(version);
        EXPECT_EQ(p.flags & 0xFFFFFFFF, 2u);
        EXPECT_EQ(p.lifeMin, 1);
        EXPECT_EQ(p.lifeMax, 2);
        EXPECT_EQ(p.warmUpTime, 3);
        EXPECT_EQ(p.repeatDelayMax, 7);
        EXPECT_EQ(p.directionMin, (Vec3{8, 9, 10}));
        EXPECT_EQ(p.speedMax, 15);
        EXPECT_EQ(p.volumeMax, (Vec3{19, 20, 21}));
        EXPECT_EQ(p.ringThickness, version >= 3 ? 22 : -1);
        EXPECT_EQ(p.rateCurve.values, std::vector<float>{0.5f});
        EXPECT_EQ(p.period, 23);
        EXPECT_EQ(p.cycleCount, 7);
        EXPECT_EQ(p.rateBySpeed, 24);
        EXPECT_EQ(p.sizeCurve.values, std::vector<float>{0.25f});
        EXPECT_EQ(p.sizeVariation, 25);
        EXPECT_EQ(p.aspectCurve.values, std::vector<float>{0.75f});
        EXPECT_EQ(p.aspectVariation, 26);
        EXPECT_EQ(p.spinMin, version >= 6 ? -4 : 1);
        EXPECT_EQ(p.spinMax, version >= 6 ? 5 : 1);
        EXPECT_EQ(p.rotationOffset, 30);
        EXPECT_EQ(p.rotationCurve.values, std::vector<float>{0.125f});
        // Makes up for the three pivotVariation floats: alphaVariation is 31 in version 4 and 34
        // in version 5.
        const float pivotShift = version >= 5 ? 3 : 0;
        if (version >= 5) {
            EXPECT_EQ(p.pivotVariation, (Vec3{31, 32, 33}));
            EXPECT_EQ(p.pivotCurve, (std::vector<Vec3>{{0.1f, 0.2f, 0.3f}}));
        } else {
            EXPECT_TRUE(p.pivotCurve.empty());
        }
        EXPECT_EQ(p.alphaCurve.values, std::vector<float>{0.0625f});
        EXPECT_EQ(p.alphaVariation, 31 + pivotShift);
        EXPECT_EQ(p.colourCurve, (std::vector<Vec3>{{1, 0.5f, 0.25f}, {0, 0, 1}}));
        EXPECT_EQ(p.colourVariation[2], 34 + pivotShift);
        EXPECT_EQ(p.materialName, "spark");
        EXPECT_EQ(p.atlasColumns, 4);
        EXPECT_EQ(p.atlasRows, 2);
        EXPECT_EQ(p.facing, 1);
        EXPECT_EQ(p.blend, 3);
        EXPECT_EQ(p.layer, 35 + pivotShift);
        EXPECT_EQ(p.framesPerSecond, 36 + pivotShift);
        EXPECT_EQ(p.firstFrame, 5);
        EXPECT_EQ(p.frameCount, 6);
        EXPECT_EQ(p.force, (Vec3{37 + pivotShift, 38 + pivotShift, 39 + pivotShift}));
        EXPECT_EQ(p.windFactor, 40 + pivotShift);
        EXPECT_EQ(p.radialSpeed, 41 + pivotShift);
        EXPECT_EQ(p.drag, 45 + pivotShift);
        EXPECT_EQ(p.stretchLimit, 46 + pivotShift);
        // The word 0x44332211 is stored lowest byte first, so the four fields read 0x11, 0x22,
        // 0x33 and 0x44 in file order.
        EXPECT_EQ(p.edgeAlphaSlope, 0x11);
        EXPECT_EQ(p.edgeAlphaFloor, 0x22);
        EXPECT_EQ(p.edgeSizeSlope, 0x33);
        EXPECT_EQ(p.edgeSizeFloor, 0x44);
        // The six wander floats run from 47 to 52; checking the first and the last pins the whole
        // group.
        EXPECT_EQ(p.wanderIntervalMin, 47 + pivotShift);
        EXPECT_EQ(p.wanderMinTurn, 52 + pivotShift);
        EXPECT_EQ(p.deathEffect, version >= 4 ? "puff" : "");
    }
}

TEST(EffectFields, AttractorsByVersion) {
    const ParticleFields newer = decodeParticle(8);
    ASSERT_EQ(newer.attractors.size(), 1u);
    EXPECT_EQ(newer.attractors[0].kind, 4);
    EXPECT_EQ(newer.attractors[0].position, (Vec3{7, 8, 9}));
    EXPECT_EQ(newer.attractors[0].strength.values, std::vector<float>{0.5f});
    EXPECT_EQ(newer.attractors[0].range, 10);
    EXPECT_EQ(newer.attractors[0].killRadius, 11);
    // Before version 8 the one attractor exists only with flag bit 27; these flags lack it.
    EXPECT_TRUE(decodeParticle(6).attractors.empty());
}

// Does for the meta particle record what the test above does for particles, with one version and
// all numbers written out. The layouts differ: here both flag words are present already in version
// 4, and cycleCount has 32 bits where a particle stores 16.
TEST(EffectFields, MetaParticleFieldsFollowFileOrder) {
    Counter c;
    auto& b = c.b;
    b.u16(4).u32(0x10).u32(0x20);
    c.f(21).f();               // 1..21, ringThickness 22
    c.curve({1}).f().b.u32(9); // rateCurve, period 23, cycleCount 9
    c.curve({2}).f();          // sizeCurve, sizeVariation 24
    c.curve({}).b.u32(0);      // not kept
    c.curve({3}).f();          // rotationCurve, spinVariation 25
    b.u32(0);                  // not kept
    b.u32(1).f32(0.5f).f32(0.5f).f32(0.5f);
    c.f(3);           // colourVariation 26..28
    c.curve({4}).f(); // alphaCurve, alphaVariation 29
    c.text("child");
    b.u8(2);
    c.f(3 + 2 + 3 + 1 + 1);                                    // force 30..32 .. drag 38, unplayed 39
    // A wave is seven floats: the frequency, three more values, then the amplitude, which
    // therefore reads 5, 6, 7.
    b.u32(1).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(7); // a wave
    b.u32(0x0A0B0C0D);
    b.u32(0);     // skipped list
    // The 14 wobble floats are two sets of seven, 50..56 and 57..63, so intervalMin of the first
    // is 50 and verticalShare, last in the second, is 63.
    c.f(10 + 14); // ground 40..49, wobbles 50..63
    b.zeros(12);
    c.f(2); // turnTime 64, unplayed 65
    b.u32(0);
    b.u16(0).u32(0); // version 4 entries
    b.u32(0);
    // A path key is a position, a tangent and a time, seven floats in all.
    b.u32(1).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).f32(0.5f); // a path key
    b.u32(0).u32(0);
    ts2::BinaryReader r = ts2::readerOf(b.bytes);
    const MetaParticleFields m = metaParticleFields(readMetaParticleBlock(r));
    EXPECT_EQ(r.remaining(), 0u);
    // The first stored word, 0x10, is the high half.
    EXPECT_EQ(m.flags, (std::uint64_t(0x10) << 32) | 0x20);
    EXPECT_EQ(m.volumeMin, (Vec3{16, 17, 18}));
    EXPECT_EQ(m.ringThickness, 22);
    EXPECT_EQ(m.period, 23);
    EXPECT_EQ(m.cycleCount, 9u);
    EXPECT_EQ(m.sizeCurve.values, std::vector<float>{2});
    EXPECT_EQ(m.sizeVariation, 24);
    EXPECT_EQ(m.rotationCurve.values, std::vector<float>{3});
    EXPECT_EQ(m.spinVariation, 25);
    EXPECT_EQ(m.colourCurve, (std::vector<Vec3>{{0.5f, 0.5f, 0.5f}}));
    EXPECT_EQ(m.colourVariation, (Vec3{26, 27, 28}));
    EXPECT_EQ(m.alphaVariation, 29);
    EXPECT_EQ(m.effectName, "child");
    EXPECT_EQ(m.facing, 2);
    EXPECT_EQ(m.force, (Vec3{30, 31, 32}));
    EXPECT_EQ(m.drag, 38);
    EXPECT_EQ(m.unplayedMotion, 39);
    ASSERT_EQ(m.waves.size(), 1u);
    EXPECT_EQ(m.waves[0].frequency, 1);
    EXPECT_EQ(m.waves[0].amplitude, (Vec3{5, 6, 7}));
    EXPECT_EQ(m.unplayedBytes, 0x0A0B0C0Du);
    EXPECT_EQ(m.bounce, 40);
    EXPECT_EQ(m.dieOnBounce, 46);
    EXPECT_EQ(m.heightBandMin, 48);
    EXPECT_EQ(m.heightBandMax, 49);
    EXPECT_EQ(m.wobbleSettings[0].intervalMin, 50);
    EXPECT_EQ(m.wobbleSettings[1].verticalShare, 63);
    EXPECT_EQ(m.turnTime, 64);
    EXPECT_EQ(m.unplayedTurn, 65);
    ASSERT_EQ(m.path.size(), 1u);
    EXPECT_EQ(m.path[0].tangent, (Vec3{4, 5, 6}));
    EXPECT_EQ(m.path[0].time, 0.5f);
}

// A part keeps its values as raw 32-bit words, floats and integers mixed. Floats go in by their
// bits and integers as they are, so swapping the two kinds at any position would give wildly wrong
// numbers.
TEST(EffectFields, PartValuesAndShortRecords) {
    EffectPart part;
    // Thirteen floats: scale 1, then the nine rotation values 2..10, then the position 11..13.
    // That is why rotation[8] is 10.
    for (int i = 0; i < 13; ++i) part.values.push_back(std::bit_cast<std::uint32_t>(float(i + 1)));
    part.values.push_back(2);
    part.values.push_back(4);
    for (int i = 0; i < 6; ++i) part.values.push_back(std::bit_cast<std::uint32_t>(float(20 + i)));
    // Condition value, condition mask, group and weight are whole numbers, so their words are not
    // float bits.
    for (std::uint32_t w : {7u, 8u, 9u, 10u}) part.values.push_back(w);
    part.values.push_back(std::bit_cast<std::uint32_t>(0.5f));
    const PartValues p = partValues(part);
    EXPECT_EQ(p.scale, 1);
    EXPECT_EQ(p.rotation[8], 10);
    EXPECT_EQ(p.position, (Vec3{11, 12, 13}));
    EXPECT_EQ(p.lightFirst, 2);
    EXPECT_EQ(p.lightEnd, 4);
    EXPECT_EQ(p.rateFirst, 20);
    EXPECT_EQ(p.alphaLast, 25);
    EXPECT_EQ(p.conditionValue, 7u);
    EXPECT_EQ(p.conditionMask, 8u);
    EXPECT_EQ(p.group, 9);
    EXPECT_EQ(p.weight, 10);
    EXPECT_EQ(p.timeScale, 0.5f);
    // A record made by hand without values keeps the defaults.
    const PartValues empty = partValues(EffectPart{});
    // The defaults are not all zero: lightEnd is 5, while sizeLast and timeScale are 1, so a part
    // without values still has a size and runs at normal speed.
    EXPECT_EQ(empty.lightEnd, 5);
    EXPECT_EQ(empty.sizeLast, 1);
    EXPECT_EQ(empty.timeScale, 1);
}

TEST(EffectFields, DecodedOnceAndBoundsChecked) {
    EffectsFile file;
    file.particles.resize(2);
    // One word is far less than a full record. The lifeMin it holds is still decoded, and the
    // short record does not make the lookup fail.
    file.particles[1].words = {std::bit_cast<std::uint32_t>(3.0f)};
    DecodedBlocks blocks(file);
    const ParticleFields* first = blocks.particle(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lifeMin, 3);
    // The same pointer must come back the second time: the block was decoded once and kept, so a
    // caller may hold the pointer across another lookup of that index.
    EXPECT_EQ(blocks.particle(1), first);
    // Two records allow the indexes 0 and 1. The first index past the end, a negative one and any
    // index into an empty list give null, so callers must test the pointer.
    EXPECT_EQ(blocks.particle(2), nullptr);
    EXPECT_EQ(blocks.particle(-1), nullptr);
    EXPECT_EQ(blocks.metaParticle(0), nullptr);
}

namespace {

using ts2::test::EffectsBuilder;

// Fills both particle structures, adds them with a sequence, a camera, a model and an effect to
// one builder, and compares the resulting file with what went in. A field that the writer and the
// reader place differently comes back with another field's value.
TEST(EffectFields, NamedFieldsComeBackFromTheFileTheyWereLaidOutIn) {
    ParticleFields p;
    float n = 0.5f;
    // Every float gets its own value, 1.5, 2.5 and so on up to 30.5, so two swapped fields cannot
    // look equal. Halves are exact in a float and survive the trip unchanged. A new float field
    // should be added to this list, or it is tested only with its default.
    for (float* f : {&p.lifeMin,           &p.lifeMax,           &p.warmUpTime,     &p.startDelayMin,
                     &p.startDelayMax,     &p.repeatDelayMin,    &p.repeatDelayMax, &p.speedMin,
                     &p.speedMax,          &p.ringThickness,     &p.period,         &p.rateBySpeed,
                     &p.sizeVariation,     &p.aspectVariation,   &p.spinMin,        &p.spinMax,
                     &p.rotationOffset,    &p.alphaVariation,    &p.layer,          &p.framesPerSecond,
                     &p.windFactor,        &p.radialSpeed,       &p.drag,           &p.stretchLimit,
                     &p.wanderIntervalMin, &p.wanderIntervalMax, &p.wanderSpeedMin, &p.wanderSpeedMax,
                     &p.wanderJitter,      &p.wanderMinTurn})
        *f = n += 1;
    // The counter goes on from 30.5, and braced initialisers run left to right, so directionMin is
    // {31.5, 32.5, 33.5}.
    for (Vec3* v : {&p.directionMin, &p.directionMax, &p.volumeMin, &p.volumeMax, &p.pivotVariation, &p.colourVariation,
                    &p.force, &p.radialCentre})
        *v = {n += 1, n += 1, n += 1};
    // Wider than 32 bits on purpose: the high word is 0x12 and the low word 0x34567890, so losing
    // or swapping either shows.
    p.flags = 0x1234567890ull;
    p.cycleCount = 7;
    p.rateCurve.values = {1, 2};
    p.sizeCurve.values = {3};
    p.aspectCurve = {{4, 5, 6, 7}, true};
    p.rotationCurve.values = {8};
    p.alphaCurve.values = {9, 10, 11};
    p.pivotCurve = {{1, 2, 3}};
    p.colourCurve = {{1, 0, 0}, {0, 1, 0}};
    p.materialName = "spark";
    p.atlasColumns = 4;
    p.atlasRows = 2;
    p.facing = 6;
    p.blend = 3;
    p.firstFrame = 5;
    p.frameCount = 9;
    p.edgeAlphaSlope = 1;
    p.edgeAlphaFloor = 2;
    p.edgeSizeSlope = 3;
    p.edgeSizeFloor = 4;
    // Two attractors, the second with an empty strength curve, so the list count and a zero-length
    // curve inside an entry are both exercised.
    p.attractors = {{1, {1, 2, 3}, {{0.5f}, false}, 4, 5}, {4, {6, 7, 8}, {}, 9, 10}};
    p.deathEffect = "splash";

    MetaParticleFields m;
    // n is not reset, so no float here repeats one from the particle above, and values mixed up
    // between the two records would show too.
    for (float* f :
         {&m.lifeMin,        &m.lifeMax,        &m.warmUpTime,    &m.startDelayMin, &m.startDelayMax, &m.repeatDelayMin,
          &m.repeatDelayMax, &m.speedMin,       &m.speedMax,      &m.ringThickness, &m.period,        &m.sizeVariation,
          &m.spinVariation,  &m.alphaVariation, &m.windFactor,    &m.radialSpeed,   &m.drag,          &m.unplayedMotion,
          &m.bounce,         &m.clearance,      &m.climbStrength, &m.lookAhead,     &m.climbUpFactor, &m.killHeight,
          &m.dieOnBounce,    &m.unusedGround,   &m.heightBandMin, &m.heightBandMax, &m.turnTime,      &m.unplayedTurn})
        *f = n += 1;
    for (Vec3* v :
         {&m.directionMin, &m.directionMax, &m.volumeMin, &m.volumeMax, &m.colourVariation, &m.force, &m.radialCentre})
        *v = {n += 1, n += 1, n += 1};
    m.flags = 0xABCDEF0123ull;
    // Does not fit in 16 bits, so it proves that the full 32-bit count is kept.
    m.cycleCount = 70000;
    m.rateCurve.values = {1};
    m.sizeCurve.values = {2, 3};
    m.rotationCurve.values = {4};
    m.alphaCurve.values = {5};
    m.colourCurve = {{1, 1, 0}};
    m.effectName = "carried";
    m.facing = 3;
    m.waves = {{1, {2, 3, 4}, {5, 6, 7}}};
    m.unplayedBytes = 0x04030201;
    m.wobbleSettings = {{{1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14}}};
    m.path = {{{1, 2, 3}, {4, 5, 6}, 7}, {{8, 9, 10}, {11, 12, 13}, 0}};

    EffectsBuilder b;
    b.add(p);
    b.add(m);
    b.add(EffectsBuilder::Sequence{{{0.5f, 1.5f, "a"}, {-1, 0, ""}}, 0x5});
    EffectsBuilder::Camera camera;
    camera.flags = 0x840;
    camera.duration = 12;
    // Only curve 5 is filled. The file gives back nine curves, and the empty ones must keep their
    // places for this one to stay at index 5.
    camera.curves[5].values = {0, 30};
    camera.name = "drift";
    b.add(camera);
    b.add(EffectsBuilder::Model{"rock_cres", 1, {0.1f, 0.2f, 0.3f, 0.4f}});
    b.kind11 = {5};
    // The reference leads into the builder, so the level, the mask and the part set through it
    // below still reach the file, provided that this happens before b.file().
    auto& e = b.effect("all", 0x1234);
    e.level = 2;
    e.conditionMask = 0x801;
    auto part = EffectsBuilder::part(1, 0, "name");
    part.flags = 0x21;
    part.values.scale = 2;
    // A quarter turn, not the identity, so that a transposed matrix would not compare equal.
    part.values.rotation = {0, -1, 0, 1, 0, 0, 0, 0, 1};
    part.values.position = {1, 2, 3};
    part.values.lightFirst = 2;
    part.values.lightEnd = 4;
    part.values.rateFirst = 0.5f;
    part.values.alphaLast = 0.25f;
    part.values.conditionValue = 0x800;
    part.values.conditionMask = 0x801;
    part.values.group = 3;
    part.values.weight = 100;
    part.values.timeScale = 2;
    e.parts.push_back(part);

    // Collects everything added so far; later additions would not be in this result.
    const EffectsFile file = b.file();
    ASSERT_EQ(file.particles.size(), 1u);
    // Compares whole structures, so fields that no line here names are covered too, though a
    // failure does not say which one differs.
    EXPECT_EQ(particleFields(file.particles[0]), p);
    ASSERT_EQ(file.metaParticles.size(), 1u);
    EXPECT_EQ(metaParticleFields(file.metaParticles[0]), m);
    ASSERT_EQ(file.sequences.size(), 1u);
    EXPECT_EQ(durationMin(file.sequences[0].entries[0]), 0.5f);
    EXPECT_EQ(durationMax(file.sequences[0].entries[0]), 1.5f);
    EXPECT_EQ(file.sequences[0].entries[0].effectName, "a");
    EXPECT_EQ(file.sequences[0].flags, 0x5u);
    ASSERT_EQ(file.cameras.size(), 1u);
    EXPECT_EQ(file.cameras[0].flags, 0x840u);
    EXPECT_EQ(duration(file.cameras[0]), 12);
    ASSERT_EQ(file.cameras[0].curves.size(), 9u);
    EXPECT_EQ(file.cameras[0].curves[5].values, (std::vector<float>{0, 30}));
    EXPECT_EQ(file.cameras[0].text, "drift");
    ASSERT_EQ(file.models.size(), 1u);
    EXPECT_EQ(file.models[0].name, "rock_cres");
    EXPECT_EQ(file.models[0].values, (std::array<float, 4>{0.1f, 0.2f, 0.3f, 0.4f}));
    ASSERT_EQ(file.kind11Blocks.size(), 1u);
    EXPECT_EQ(file.kind11Blocks[0].kind, 5);
    // The effect was added as "all" with level 2. Finding it as "ALL" at level 3 shows that the
    // lookup ignores case and that an effect of a lower level still matches.
    const Effect* effect = file.findEffect("ALL", 3);
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->flags, 0x1234u);
    // The builder's conditionMask comes back under the name code.
    EXPECT_EQ(effect->code, 0x801u);
    ASSERT_EQ(effect->parts.size(), 1u);
    EXPECT_EQ(effect->parts[0].name, "name");
    EXPECT_EQ(effect->parts[0].flags, 0x21u);
    EXPECT_EQ(partValues(effect->parts[0]), part.values);
}

} // namespace
