/*
 * Turns plain field structs into a whole effects file in memory and can read it back. Callers add
 * blocks, which go into one list per kind and give back their index, then make effects whose parts
 * point at blocks by kind and index. bytes() writes the lists in a fixed order with a count before
 * each, then the effects and a table of their names. The blocks carry no overall length, so each
 * writer must put down exactly the fields the reader expects; one byte too many or too few shifts
 * everything after it.
 */
#pragma once
// Effects files made from named fields: the blocks, effects and names laid out as the effects
// reader reads them (particle blocks at version 10, meta-particle blocks at version 4, effect
// records at version 3), for the tests, the benchmarks and the sample install.

#include "byte_builder.hpp"
#include "formats/effect_fields.hpp"
#include "formats/effects.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ts2::test {

struct EffectsBuilder {
    struct SequenceItem {
        float durationMin = 0, durationMax = 0;
        std::string effectName;
    };
    struct Sequence {
        std::vector<SequenceItem> items;
        std::uint32_t flags = 0;
    };
    // Nine curves are written whatever the list holds: missing ones go out empty and any past the
    // ninth are dropped.
    struct Camera {
        std::uint32_t flags = 0;
        float duration = 1;
        std::vector<effects::Curve> curves = std::vector<effects::Curve>(9); // nine
        std::string name;
    };
    struct Model {
        std::string name;
        float size = 1;
        std::array<float, 4> colour{1, 1, 1, 1};
    };
    // A decal block: its flags, texture, the further number after its two bytes, its rotation,
    // size, alpha and aspect curves, colours and the alpha, size and rotation variations.
    struct Decal {
        std::uint32_t flags = 0;
        std::string texture;
        std::int32_t further = 0;
        effects::Curve rotation, size, alpha, aspect;
        std::vector<effects::Vec3> colours;
        float alphaVariation = 0, sizeVariation = 0, rotationVariation = 0;
    };
    // blockIndex counts within the list of the part's own kind, so index 0 of kind 1 and index 0
    // of kind 2 are different blocks. Nothing here checks that it is in range.
    struct Part {
        std::string name; // the nested effect of a kind-0 part
        std::uint8_t kind = 0;
        std::uint32_t flags = 0;
        std::int32_t blockIndex = 0;
        effects::PartValues values;
    };
    // An effect is numbered by its place in the list, and the name table at the end of the file
    // refers to it by that number.
    struct Effect {
        std::string name;
        std::uint32_t flags = 0;
        std::uint16_t level = 1;
        std::uint32_t conditionMask = 0;
        std::vector<Part> parts;
    };

    // A kind's number follows from its place in the file: particles are 1, meta-particles 2,
    // decals 3, sequences 6, cameras 8 and models 10. A part must use the same number for its
    // block.
    std::vector<effects::ParticleFields> particles;
    std::vector<effects::MetaParticleFields> metaParticles;
    std::vector<Sequence> sequences;
    std::vector<Camera> cameras;
    std::vector<Model> models;
    std::vector<Decal> decals;
    std::vector<std::uint8_t> kind11;     // each block's first byte
    std::vector<std::string> kind11Texts; // each block's text, empty when not given
    std::vector<Effect> effects;

    // Each overload picks its list by the block's type and returns the index to pass to part().
    // Indexes stay valid, as blocks are only ever added at the end.
    std::int32_t add(effects::ParticleFields b) { return push(particles, std::move(b)); }
    std::int32_t add(effects::MetaParticleFields b) { return push(metaParticles, std::move(b)); }
    std::int32_t add(Sequence b) { return push(sequences, std::move(b)); }
    std::int32_t add(Camera b) { return push(cameras, std::move(b)); }
    std::int32_t add(Model b) { return push(models, std::move(b)); }
    std::int32_t add(Decal b) { return push(decals, std::move(b)); }
    // The reference points into the effects list, so another call to effect() may leave it
    // dangling when the list grows. Add all parts to one effect before starting the next.
    Effect& effect(std::string name, std::uint32_t flags = 0) {
        effects.push_back({std::move(name), flags, 1, 0, {}});
        return effects.back();
    }
    // A part of the kind on the block (for kind 0 the nested effect's name).
    static Part part(std::uint8_t kind, std::int32_t blockIndex, std::string name = {}) {
        Part p;
        p.kind = kind;
        p.blockIndex = blockIndex;
        p.name = std::move(name);
        return p;
    }

    // Builds the file afresh from the lists and changes none of them, so it can be called again
    // after more blocks are added.
    std::vector<std::byte> bytes() const {
        ByteBuilder b;
        b.u16(0);
        b.u32(static_cast<std::uint32_t>(particles.size()));
        for (const auto& p : particles) particle(b, p);
        b.u32(static_cast<std::uint32_t>(metaParticles.size()));
        for (const auto& m : metaParticles) meta(b, m);
        b.u32(static_cast<std::uint32_t>(decals.size()));
        for (const auto& d : decals) {
            b.u16(1).u32(d.flags).str32(d.texture).u8(0).u8(0).i32(d.further);
            curve(b, d.rotation);
            curve(b, d.size);
            curve(b, d.alpha);
            triples(b, d.colours);
            curve(b, d.aspect);
            b.f32(d.alphaVariation).f32(d.sizeVariation).f32(d.rotationVariation).u32(0).u32(0).u32(0);
        }
        // A kind without blocks still needs its count. Leaving out one of these zeros would make
        // the reader take the next list's count for this one.
        b.u32(0).u32(0); // kinds 4 and 5
        b.u32(static_cast<std::uint32_t>(sequences.size()));
        for (const auto& s : sequences) {
            b.u16(1).u32(static_cast<std::uint32_t>(s.items.size()));
            for (const auto& i : s.items) b.f32(i.durationMin).f32(i.durationMax).str32(i.effectName);
            b.u32(s.flags);
        }
        b.u32(0); // kind 7
        b.u32(static_cast<std::uint32_t>(cameras.size()));
        for (const auto& c : cameras) {
            b.u16(1).u32(c.flags).f32(c.duration).u32(0);
            for (std::size_t i = 0; i < 9; ++i) {
                curve(b, i < c.curves.size() ? c.curves[i] : effects::Curve{});
                // Five zero bytes sit between the second and third curves, so the nine can't be
                // written as one unbroken run.
                if (i == 1) b.u32(0).u8(0);
            }
            b.u16(0).u32(0).str32(c.name);
        }
        b.u32(0); // kind 9
        b.u32(static_cast<std::uint32_t>(models.size()));
        for (const auto& m : models) {
            b.u16(1).str32(m.name).f32(m.size);
            for (float f : m.colour) b.f32(f);
        }
        // The number of blocks comes from kind11 alone; texts past its end are ignored.
        b.u32(static_cast<std::uint32_t>(kind11.size()));
        for (std::size_t i = 0; i < kind11.size(); ++i)
            b.u16(1).u8(kind11[i]).u32(0).u32(0).u32(0).u32(0).u32(0).str32(i < kind11Texts.size() ? kind11Texts[i]
                                                                                                   : "");
        b.u32(0).u32(0); // kinds 12 and 13
        // The version is written once for all effects, unlike the blocks above, which each start
        // with their own 16-bit word.
        b.u16(3).u32(static_cast<std::uint32_t>(effects.size()));
        for (const auto& e : effects) {
            b.u32(e.flags).u16(e.level).u32(e.conditionMask).zeros(16);
            b.u32(static_cast<std::uint32_t>(e.parts.size()));
            for (const auto& p : e.parts) {
                const auto& v = p.values;
                // An effect's parts are written in line right after its header. The order of these
                // fields is the file's, not that of the structs.
                b.str32(p.name).u8(p.kind).u32(p.flags).u8(0).f32(v.scale);
                for (float r : v.rotation) b.f32(r);
                for (float x : v.position) b.f32(x);
                b.u8(v.lightFirst).u8(v.lightEnd);
                b.f32(v.rateFirst).f32(v.rateLast).f32(v.sizeFirst).f32(v.sizeLast).f32(v.alphaFirst).f32(v.alphaLast);
                b.u32(v.conditionValue).u32(v.conditionMask).u16(v.group).u16(v.weight).f32(v.timeScale);
                // The index comes last and is signed, unlike the counts.
                b.i32(p.blockIndex);
            }
        }
        // Names come after all the effects, each followed by its effect's number: effects "a" and
        // "b" give "a" 0, "b" 1. The table has no count, so the "end" entry below is what closes
        // it.
        for (std::size_t i = 0; i < effects.size(); ++i) b.str32(effects[i].name).u32(static_cast<std::uint32_t>(i));
        b.str32("end").u32(0xFFFFFFFF);
        // The bytes are a member of the builder, so without the move they would be copied on
        // return.
        return std::move(b.bytes);
    }
    // Runs the real reader over the built bytes, so tests get the same structures as they would
    // from a file on disk.
    effects::EffectsFile file() const { return effects::readEffectsFile(bytes()); }

private:
    template <typename T>
    static std::int32_t push(std::vector<T>& list, T value) {
        list.push_back(std::move(value));
        // The index is taken after the push, so the first block gets 0.
        return static_cast<std::int32_t>(list.size() - 1);
    }
    static void curve(ByteBuilder& b, const effects::Curve& c) {
        // A wave has a marker word where the count would be and then exactly four values, filled
        // up with 0. Values 1 and 2 take 12 bytes as a plain curve (2, 1, 2) but 20 as a wave
        // (marker, 1, 2, 0, 0).
        if (c.wave) {
            b.u32(0x81000004u);
            for (std::size_t i = 0; i < 4; ++i) b.f32(i < c.values.size() ? c.values[i] : 0.0f);
            return;
        }
        b.u32(static_cast<std::uint32_t>(c.values.size()));
        for (float v : c.values) b.f32(v);
    }
    static void vec(ByteBuilder& b, const effects::Vec3& v) { b.f32(v[0]).f32(v[1]).f32(v[2]); }
    static void triples(ByteBuilder& b, const std::vector<effects::Vec3>& list) {
        // The count is of triples, not floats: two colours write 2 and then six floats.
        b.u32(static_cast<std::uint32_t>(list.size()));
        for (const auto& v : list) vec(b, v);
    }
    static void flags(ByteBuilder& b, std::uint64_t f) {
        // The high half goes first, the reverse of ByteBuilder's u64: a value of
        // 0x0000000100000002 is written as the words 1 and 2. Using u64 here would swap the two
        // halves.
        b.u32(static_cast<std::uint32_t>(f >> 32)).u32(static_cast<std::uint32_t>(f));
    }
    // Writes one particle block in file order. The runs of zeros hold the places of items this
    // builder doesn't set and must keep their exact sizes.
    static void particle(ByteBuilder& b, const effects::ParticleFields& p) {
        b.u16(10);
        flags(b, p.flags);
        b.f32(p.lifeMin).f32(p.lifeMax).f32(p.warmUpTime).f32(p.startDelayMin).f32(p.startDelayMax);
        b.f32(p.repeatDelayMin).f32(p.repeatDelayMax);
        vec(b, p.directionMin);
        vec(b, p.directionMax);
        b.f32(p.speedMin).f32(p.speedMax);
        vec(b, p.volumeMin);
        vec(b, p.volumeMax);
        b.f32(p.ringThickness);
        curve(b, p.rateCurve);
        // The cycle count is 16 bits wide here but 32 bits in a meta-particle block.
        b.f32(p.period).u16(p.cycleCount).f32(p.rateBySpeed);
        curve(b, p.sizeCurve);
        b.f32(p.sizeVariation);
        curve(b, p.aspectCurve);
        b.f32(p.aspectVariation);
        vec(b, p.rotationAxis);
        b.zeros(13);
        b.f32(p.spinMin).f32(p.spinMax).zeros(8);
        b.f32(p.rotationOffset).u32(0);
        curve(b, p.rotationCurve);
        b.u32(0);
        triples(b, p.pivotCurve);
        vec(b, p.pivotVariation);
        curve(b, p.alphaCurve);
        b.f32(p.alphaVariation);
        triples(b, p.colourCurve);
        vec(b, p.colourVariation);
        b.str32(p.materialName);
        b.u8(p.atlasColumns).u8(p.atlasRows).u8(p.facing).u8(p.blend);
        b.f32(p.layer).f32(p.framesPerSecond).u8(p.firstFrame).u8(p.frameCount);
        vec(b, p.force);
        b.f32(p.windFactor).f32(p.radialSpeed);
        vec(b, p.radialCentre);
        b.f32(p.drag).f32(p.stretchLimit);
        b.u32(0).u32(0); // items 19 and 20
        b.u8(p.edgeAlphaSlope).u8(p.edgeAlphaFloor).u8(p.edgeSizeSlope).u8(p.edgeSizeFloor);
        b.u32(0).str32("").zeros(40); // items 22, 23 and 25
        b.f32(p.wanderIntervalMin).f32(p.wanderIntervalMax).f32(p.wanderSpeedMin).f32(p.wanderSpeedMax);
        b.f32(p.wanderJitter).f32(p.wanderMinTurn);
        // The attractor list has a 16-bit word before its count, and each attractor starts with
        // another.
        b.u16(0).u32(static_cast<std::uint32_t>(p.attractors.size()));
        for (const auto& a : p.attractors) {
            b.u16(0).u8(a.kind);
            vec(b, a.position);
            curve(b, a.strength);
            b.f32(a.range).f32(a.killRadius);
        }
        b.u32(0).u32(0).u32(0); // item 28
        b.str32(p.deathEffect);
        b.u32(0); // item 30
    }
    // Begins with the same fields as a particle block up to the rate curve, then parts ways, so a
    // change to one layout can't simply be carried over to the other.
    static void meta(ByteBuilder& b, const effects::MetaParticleFields& m) {
        b.u16(4);
        flags(b, m.flags);
        b.f32(m.lifeMin).f32(m.lifeMax).f32(m.warmUpTime).f32(m.startDelayMin).f32(m.startDelayMax);
        b.f32(m.repeatDelayMin).f32(m.repeatDelayMax);
        vec(b, m.directionMin);
        vec(b, m.directionMax);
        b.f32(m.speedMin).f32(m.speedMax);
        vec(b, m.volumeMin);
        vec(b, m.volumeMax);
        b.f32(m.ringThickness);
        curve(b, m.rateCurve);
        b.f32(m.period).u32(m.cycleCount);
        curve(b, m.sizeCurve);
        b.f32(m.sizeVariation);
        b.u32(0).u32(0); // item 5: an empty curve and a word
        curve(b, m.rotationCurve);
        b.f32(m.spinVariation).u32(0);
        // Colours come before alpha here, while a particle block has alpha first.
        triples(b, m.colourCurve);
        vec(b, m.colourVariation);
        curve(b, m.alphaCurve);
        b.f32(m.alphaVariation);
        b.str32(m.effectName);
        b.u8(m.facing);
        vec(b, m.force);
        b.f32(m.windFactor).f32(m.radialSpeed);
        vec(b, m.radialCentre);
        b.f32(m.drag).f32(m.unplayedMotion);
        b.u32(static_cast<std::uint32_t>(m.waves.size()));
        for (const auto& w : m.waves) {
            b.f32(w.frequency);
            vec(b, w.waveVector);
            vec(b, w.amplitude);
        }
        b.u32(m.unplayedBytes).u32(0);
        // Ten floats in a fixed order with no count before them; the order of this list is the
        // layout.
        for (float g : {m.bounce, m.clearance, m.climbStrength, m.lookAhead, m.climbUpFactor, m.killHeight,
                        m.dieOnBounce, m.unusedGround, m.heightBandMin, m.heightBandMax})
            b.f32(g);
        // No count is written for these either, so the number of settings has to be the one the
        // reader expects, at seven floats each.
        for (const auto& s : m.wobbleSettings) {
            b.f32(s.intervalMin).f32(s.intervalMax).f32(s.strengthMin).f32(s.strengthMax);
            b.f32(s.jitter).f32(s.minTurn).f32(s.verticalShare);
        }
        b.zeros(12).f32(m.turnTime).f32(m.unplayedTurn).u32(0);
        b.u16(0).u32(0).u32(0); // items 18 and 19
        b.u32(static_cast<std::uint32_t>(m.path.size()));
        // Each path point is seven floats, 28 bytes: position, tangent, then time.
        for (const auto& k : m.path) {
            vec(b, k.position);
            vec(b, k.tangent);
            b.f32(k.time);
        }
        b.u32(0).u32(0); // items 21 and 22
    }
};

} // namespace ts2::test
