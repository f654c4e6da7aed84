/*
 * Turns the raw words, curves and triple lists of parsed blocks into named fields. Each decoder
 * walks the block's word list with one Words cursor, so its calls must stand in exactly the order
 * in which the reader pushed the words; one call added, dropped or moved shifts all the fields
 * after it. Curves, triple lists and strings are taken by index instead. DecodedBlocks runs the
 * two block decoders on demand and keeps their results.
 */
#include "formats/effect_fields.hpp"

#include <cstring>

namespace ts2::effects {
namespace {

float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Reads kept words in order; past the end every read leaves its target as it was.
class Words {
public:
    explicit Words(const std::vector<std::uint32_t>& words) : words_(words) {}
    bool next(std::uint32_t& out) {
        if (at_ >= words_.size()) return false;
        out = words_[at_++];
        return true;
    }
    // The target is written only when a word was there, so a short list leaves the struct's
    // default in place.
    void f(float& out) {
        std::uint32_t w;
        if (next(w)) out = asFloat(w);
    }
    void v(Vec3& out) {
        for (float& x : out) f(x);
    }
    // Converts the word as a number, not as float bits, and keeps only the low bits that fit T.
    // Bytes and u16 values were widened to whole words by the reader, so they come back unchanged.
    template <typename T>
    void u(T& out) {
        std::uint32_t w;
        if (next(w)) out = static_cast<T>(w);
    }
    void skip(std::size_t n) { at_ += n; }

private:
    const std::vector<std::uint32_t>& words_;
    std::size_t at_ = 0;
};

std::vector<Vec3> vectors(const TripleList& list) {
    std::vector<Vec3> out;
    out.reserve(list.size());
    for (const auto& t : list) out.push_back({asFloat(t[0]), asFloat(t[1]), asFloat(t[2])});
    return out;
}

// Null past the end, so that takeCurve leaves the default curve for a block with fewer curves.
const Curve* curveAt(const BlockValues& b, std::size_t i) { return i < b.curves.size() ? &b.curves[i] : nullptr; }
void takeCurve(const BlockValues& b, std::size_t i, Curve& out) {
    if (const Curve* c = curveAt(b, i)) out = *c;
}
void takeTriples(const BlockValues& b, std::size_t i, std::vector<Vec3>& out) {
    if (i < b.triples.size()) out = vectors(b.triples[i]);
}

} // namespace

ParticleFields particleFields(const ParticleBlock& b) {
    ParticleFields p;
    p.flags = b.flags;
    Words w(b.words);
    w.f(p.lifeMin);
    w.f(p.lifeMax);
    w.f(p.warmUpTime);
    w.f(p.startDelayMin);
    w.f(p.startDelayMax);
    w.f(p.repeatDelayMin);
    w.f(p.repeatDelayMax);
    w.v(p.directionMin);
    w.v(p.directionMax);
    w.f(p.speedMin);
    w.f(p.speedMax);
    w.v(p.volumeMin);
    w.v(p.volumeMax);
    w.f(p.ringThickness);
    w.f(p.period);
    w.u(p.cycleCount);
    w.f(p.rateBySpeed);
    w.f(p.sizeVariation);
    w.f(p.aspectVariation);
    w.v(p.rotationAxis);
    // The spin range has its own member in the block and takes no word, so the cursor does not
    // move here.
    p.spinMin = b.pair[0];
    p.spinMax = b.pair[1];
    w.f(p.rotationOffset);
    // Pivots came with version 5: before it the first triple list is the colour list.
    const bool pivots = b.version >= 5;
    // The reader pushes these three words only from version 5 on; taking them for an older block
    // would eat the alpha variation and the first two colour words.
    if (pivots) w.v(p.pivotVariation);
    w.f(p.alphaVariation);
    w.v(p.colourVariation);
    w.u(p.atlasColumns);
    w.u(p.atlasRows);
    w.u(p.facing);
    w.u(p.blend);
    w.f(p.layer);
    w.f(p.framesPerSecond);
    w.u(p.firstFrame);
    w.u(p.frameCount);
    w.v(p.force);
    w.f(p.windFactor);
    w.f(p.radialSpeed);
    w.v(p.radialCentre);
    w.f(p.drag);
    w.f(p.stretchLimit);
    // Four bytes packed in one word, lowest first: 0x40302010 gives 0x10, 0x20, 0x30 and 0x40 in
    // the order below.
    std::uint32_t fade = 0;
    if (w.next(fade)) {
        p.edgeAlphaSlope = static_cast<std::uint8_t>(fade);
        p.edgeAlphaFloor = static_cast<std::uint8_t>(fade >> 8);
        p.edgeSizeSlope = static_cast<std::uint8_t>(fade >> 16);
        p.edgeSizeFloor = static_cast<std::uint8_t>(fade >> 24);
    }
    w.f(p.wanderIntervalMin);
    w.f(p.wanderIntervalMax);
    w.f(p.wanderSpeedMin);
    w.f(p.wanderSpeedMax);
    w.f(p.wanderJitter);
    w.f(p.wanderMinTurn);

    takeCurve(b, 0, p.rateCurve);
    takeCurve(b, 1, p.sizeCurve);
    takeCurve(b, 2, p.aspectCurve);
    takeCurve(b, 3, p.rotationCurve);
    takeCurve(b, 4, p.alphaCurve);
    if (pivots) takeTriples(b, 0, p.pivotCurve);
    // With pivots the colour list is the second one, without them the first.
    takeTriples(b, pivots ? 1 : 0, p.colourCurve);
    if (!b.strings.empty()) p.materialName = b.strings.front();
    // Two strings are needed, or a lone material name would also be taken as the death effect.
    if (b.strings.size() >= 2) p.deathEffect = b.strings.back();

    p.attractors.reserve(b.entries.size());
    for (const ParticleEntry& e : b.entries) {
        Attractor a;
        a.kind = e.kind;
        // The three position words and the two tail words are still float bits, while the curve
        // was already decoded by the reader.
        a.position = {asFloat(e.words[0]), asFloat(e.words[1]), asFloat(e.words[2])};
        a.strength = e.curve;
        a.range = asFloat(e.tail[0]);
        a.killRadius = asFloat(e.tail[1]);
        p.attractors.push_back(std::move(a));
    }
    return p;
}

// Works like particleFields, but the word order is the same for all versions: the reader fills in
// the one word that version 1 lacks.
MetaParticleFields metaParticleFields(const MetaParticleBlock& b) {
    MetaParticleFields m;
    m.flags = b.flags;
    Words w(b.words);
    w.f(m.lifeMin);
    w.f(m.lifeMax);
    w.f(m.warmUpTime);
    w.f(m.startDelayMin);
    w.f(m.startDelayMax);
    w.f(m.repeatDelayMin);
    w.f(m.repeatDelayMax);
    w.v(m.directionMin);
    w.v(m.directionMax);
    w.f(m.speedMin);
    w.f(m.speedMax);
    w.v(m.volumeMin);
    w.v(m.volumeMax);
    w.f(m.ringThickness);
    w.f(m.period);
    w.u(m.cycleCount);
    w.f(m.sizeVariation);
    w.f(m.spinVariation);
    w.v(m.colourVariation);
    w.f(m.alphaVariation);
    w.u(m.facing);
    w.v(m.force);
    w.f(m.windFactor);
    w.f(m.radialSpeed);
    w.v(m.radialCentre);
    w.f(m.drag);
    w.f(m.unplayedMotion);
    w.u(m.unplayedBytes);
    // The braced list sets the order in which the words are consumed, so it must follow the file
    // and not the struct; the same holds for the wobble list below.
    for (float* g :
         {&m.bounce, &m.clearance, &m.climbStrength, &m.lookAhead, &m.climbUpFactor, &m.killHeight, &m.dieOnBounce})
        w.f(*g);
    w.f(m.unusedGround);
    w.f(m.heightBandMin);
    w.f(m.heightBandMax);
    for (WobbleSettings& s : m.wobbleSettings) {
        for (float* x :
             {&s.intervalMin, &s.intervalMax, &s.strengthMin, &s.strengthMax, &s.jitter, &s.minTurn, &s.verticalShare})
            w.f(*x);
    }
    w.f(m.turnTime);
    w.f(m.unplayedTurn);

    takeCurve(b, 0, m.rateCurve);
    takeCurve(b, 1, m.sizeCurve);
    takeCurve(b, 2, m.rotationCurve);
    takeCurve(b, 3, m.alphaCurve);
    takeTriples(b, 0, m.colourCurve);
    m.effectName = b.effectName;
    m.waves.reserve(b.lists1.size());
    // Seven words a wave: the frequency first, then two vectors.
    for (const SevenWords& s : b.lists1) {
        m.waves.push_back({asFloat(s[0]),
                           {asFloat(s[1]), asFloat(s[2]), asFloat(s[3])},
                           {asFloat(s[4]), asFloat(s[5]), asFloat(s[6])}});
    }
    m.path.reserve(b.lists2.size());
    // Here the single number, the time, comes last, after the two vectors.
    for (const SevenWords& s : b.lists2) {
        m.path.push_back({{asFloat(s[0]), asFloat(s[1]), asFloat(s[2])},
                          {asFloat(s[3]), asFloat(s[4]), asFloat(s[5])},
                          asFloat(s[6])});
    }
    return m;
}

// Takes the 26 numbers that readEffectsFile keeps for a part: 1 + 9 + 3, two light bytes, six
// floats, two condition words, group, weight and time scale.
PartValues partValues(const EffectPart& part) {
    PartValues p;
    Words w(part.values);
    w.f(p.scale);
    for (float& r : p.rotation) w.f(r);
    w.v(p.position);
    w.u(p.lightFirst);
    w.u(p.lightEnd);
    w.f(p.rateFirst);
    w.f(p.rateLast);
    w.f(p.sizeFirst);
    w.f(p.sizeLast);
    w.f(p.alphaFirst);
    w.f(p.alphaLast);
    w.u(p.conditionValue);
    w.u(p.conditionMask);
    w.u(p.group);
    w.u(p.weight);
    w.f(p.timeScale);
    return p;
}

// The slots are counted here once, so blocks that a later merge adds to the file would get null.
DecodedBlocks::DecodedBlocks(const EffectsFile& file)
    : file_(&file), particles_(file.particles.size()), metaParticles_(file.metaParticles.size()) {}

const ParticleFields* DecodedBlocks::particle(std::int32_t index) {
    // The negative test must come before the cast, which would turn -1 into a huge index; merge
    // uses -1 for a block index that no longer fits.
    if (index < 0 || static_cast<std::size_t>(index) >= particles_.size()) return nullptr;
    auto& slot = particles_[static_cast<std::size_t>(index)];
    // The vector holds pointers, so a decoded block keeps its address and later calls return the
    // same one.
    if (!slot)
        slot = std::make_unique<ParticleFields>(particleFields(file_->particles[static_cast<std::size_t>(index)]));
    return slot.get();
}

const MetaParticleFields* DecodedBlocks::metaParticle(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= metaParticles_.size()) return nullptr;
    auto& slot = metaParticles_[static_cast<std::size_t>(index)];
    if (!slot)
        slot = std::make_unique<MetaParticleFields>(
            metaParticleFields(file_->metaParticles[static_cast<std::size_t>(index)]));
    return slot.get();
}

} // namespace ts2::effects
