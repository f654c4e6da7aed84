/*
 * Parses an effects file into block tables, effects and a name index, and merges or searches such
 * files. Blocks carry no length, so each reader must consume exactly its block's bytes, including
 * the values it drops; one wrong skip misreads the rest of the file. Kept numbers go into flat
 * word lists whose order is a contract with the decoders in effect_fields.cpp. Parts refer to
 * blocks by kind and index, and names refer to effects by index, which is why merge has to
 * renumber both.
 */
#include "formats/effects.hpp"
#include "platform/lowercase.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>

namespace ts2::effects {
namespace {

// Stands in for a word that older block versions lack, so that the later words keep their
// positions.
constexpr std::uint32_t minusOne = 0xBF800000; // -1.0f

float asFloat(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// A u32 length and then the bytes. The limit of 65536 is tested before the text is read.
std::string readText(BinaryReader& r) {
    const std::uint32_t n = r.readU32();
    if (n > 0x10000) throw std::runtime_error("effects: string too long");
    return r.readBytes(n);
}

std::uint16_t version(BinaryReader& r, int low, int high) {
    const std::uint16_t v = r.readU16();
    if (v < low || v > high) throw std::runtime_error(fmt::format("effects: block version {}", v));
    return v;
}

void words(BinaryReader& r, BlockValues& b, int n) {
    for (int i = 0; i < n; ++i) b.words.push_back(r.readU32());
}
// Each byte gets a word of its own, so one byte here matches one Words::u call in the decoder.
void bytes(BinaryReader& r, BlockValues& b, int n) {
    for (int i = 0; i < n; ++i) b.words.push_back(r.readU8());
}
void curve(BinaryReader& r, BlockValues& b) { b.curves.push_back(readCurve(r)); }

// Three u32 make the 12 bytes of an element, kept as raw bits.
TripleList readTriples(BinaryReader& r) {
    const std::uint32_t n = r.readCount(12);
    TripleList t(n);
    for (auto& g : t)
        for (auto& w : g) w = r.readU32();
    return t;
}

std::vector<SevenWords> readSevens(BinaryReader& r) {
    const std::uint32_t n = r.readCount(28);
    std::vector<SevenWords> out(n);
    for (auto& g : out)
        for (auto& w : g) w = r.readU32();
    return out;
}

// The elements vary in size, so they must be walked one by one: bit 1 of the first word announces
// an extra byte, and only a byte other than 0 is followed by one more u32.
void skipList(BinaryReader& r) {
    const std::uint32_t n = r.readCount(4);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t w = r.readU32();
        const std::uint8_t m = (w & 2) ? r.readU8() : 0;
        readText(r);
        r.skip(44);
        if (m) r.readU32();
        r.skip(8);
        readText(r);
        readText(r);
    }
}

void skipGroupsOf28(BinaryReader& r) {
    const std::uint32_t n = r.readCount(28);
    r.skip(std::uint64_t(n) * 28);
}

// The high word comes first in the file. It is read in its own statement because the operands of |
// have no fixed order of evaluation.
std::uint64_t flags64(BinaryReader& r) {
    const std::uint64_t high = r.readU32();
    return (high << 32) | r.readU32();
}

} // namespace

// Samples the curve at x. A wave is a sine with values as amplitude, frequency, phase shift and
// offset, and takes any x. Other curves spread their values evenly over 0..1: with 0, 10, 20 and x
// = 0.25, p is 0.5, i is 0 and f is 0.5, which gives 5.
float Curve::at(float x) const {
    if (values.empty()) return 0.0f;
    // Needs four values; readCurve pads a wave to four, and a curve made by hand must do the same.
    if (wave) return values[0] * std::sin((x - values[2]) * values[1]) + values[3];
    // Written as a negation so that NaN also gives 0, before it could reach the cast to an index.
    if (!(x >= 0.0f && x <= 1.0f)) return 0.0f;
    if (values.size() == 1) return values[0];
    const float p = x * static_cast<float>(values.size() - 1);
    const std::size_t i = static_cast<std::size_t>(p);
    const float f = p - static_cast<float>(i);
    // At x = 1 the fraction is 0 and the last value is returned without touching the one after it.
    if (f > 0.0f && i + 1 < values.size()) return values[i] + (values[i + 1] - values[i]) * f;
    return values[i];
}

// The header word holds the form in its top byte and the count in the low 24 bits: 0x00000003 is
// three plain values, 0x81000004 a wave of four. Another form reads nothing after the header and
// gives an empty curve, which Curve::at answers with 0.
Curve readCurve(BinaryReader& r) {
    const std::uint32_t h = r.readU32();
    const std::uint32_t count = h & 0xFFFFFF;
    Curve c;
    switch (h >> 24) {
    case 0:
        // Tested before the resize, so a count beyond the data throws instead of allocating.
        if (count > r.remaining() / 4) throw std::runtime_error(fmt::format("BinaryReader: bad count {}", count));
        c.values.resize(count);
        for (float& v : c.values) v = asFloat(r.readU32());
        break;
    case 0x81:
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 4); ++i) c.values.push_back(asFloat(r.readU32()));
        // A wave with fewer than four values gets zeros for the rest.
        c.values.resize(4, 0.0f);
        c.wave = true;
        break;
    default: break;
    }
    return c;
}

// Reads versions 1 to 11 into one common layout, which particleFields then decodes. Where a
// version lacks a kept value, either a substitute is pushed or, for the pivots alone, the decoder
// checks the version too. A value newly kept here must also be read there, at the same place.
ParticleBlock readParticleBlock(BinaryReader& r) {
    ParticleBlock b;
    const int v = b.version = version(r, 1, 11);
    // Before version 5 the flags are a single u32 and fill the low half.
    b.flags = v < 5 ? r.readU32() : flags64(r);
    words(r, b, 15);                                    // item 2
    words(r, b, 3);                                     // item 3
    words(r, b, 3);                                     // item 4
    b.words.push_back(v >= 3 ? r.readU32() : minusOne); // item 5
    curve(r, b);                                        // item 6
    words(r, b, 1);
    // Only two bytes in the file, but still one word in the list.
    b.words.push_back(r.readU16());
    words(r, b, 1);
    curve(r, b); // item 7
    words(r, b, 1);
    curve(r, b); // item 8
    words(r, b, 4);
    r.skip(12); // item 9
    r.skip(1);
    const float k = asFloat(r.readU32()); // item 10
    // Before version 6 one number stands for the whole range: 2 becomes -2..2, while 0, a negative
    // number or NaN becomes 1..1. Its neighbour word is read and dropped. Later versions store
    // both ends.
    if (v < 6) {                          // item 11
        r.readU32();
        b.pair = k > 0.0f ? std::array<float, 2>{-k, k} : std::array<float, 2>{1.0f, 1.0f};
    } else {
        b.pair = {k, asFloat(r.readU32())};
        r.skip(8);
    }
    words(r, b, 1); // item 12
    r.readU32();
    curve(r, b); // item 13
    // Dropped, and it must not go through curve(), which would shift the alpha curve from index 4.
    readCurve(r);
    if (v >= 5) { // item 14
        // This list comes before the colour list, so from version 5 on the colours are at index 1.
        b.triples.push_back(readTriples(r));
        words(r, b, 3);
    }
    curve(r, b); // item 15
    words(r, b, 1);
    b.triples.push_back(readTriples(r)); // item 16
    words(r, b, 3);
    b.strings.push_back(readText(r)); // item 17
    bytes(r, b, 4);                   // item 18
    words(r, b, 2);
    bytes(r, b, 2);
    // Force, wind and radial speed, radial centre, then drag and stretch limit.
    words(r, b, 3 + 2 + 3 + 2);
    r.readU32();             // item 19
    skipGroupsOf28(r);       // item 20
    words(r, b, 1);          // item 21
    skipList(r);             // item 22
    readText(r);             // item 23
    if (v == 11) r.skip(12); // item 24
    r.skip(40);              // item 25
    words(r, b, 6);          // item 26
    if (v >= 8) {            // item 27
        r.readU16();
        const std::uint32_t n = r.readCount(23);
        for (std::uint32_t i = 0; i < n; ++i) {
            ParticleEntry e;
            r.readU16();
            e.kind = r.readU8();
            for (auto& w : e.words) w = r.readU32();
            e.curve = readCurve(r);
            // A braced list is evaluated from left to right, so the two reads keep the file order.
            e.tail = {r.readU32(), r.readU32()};
            // An entry of kind 0 is dropped only after all its bytes have been read.
            if (e.kind != 0) b.entries.push_back(std::move(e));
        }
    } else {
        // Before version 8 there is exactly one entry without a kind byte. Bit 27 of the flags
        // decides: 0x08000000 gives kind 1 and keeps the entry, a clear bit gives 0 and drops it.
        // The missing second tail word becomes -1.
        ParticleEntry e;
        for (auto& w : e.words) w = r.readU32();
        e.curve = readCurve(r);
        e.tail = {r.readU32(), minusOne};
        e.kind = static_cast<std::uint8_t>((b.flags >> 27) & 1);
        if (e.kind != 0) b.entries.push_back(std::move(e));
    }
    if (v >= 7) { // item 28
        r.readU32();
        skipGroupsOf28(r);
        r.readU32();
    }
    // The empty string keeps the list at two, so that particleFields finds the death effect last
    // in old versions as well.
    b.strings.push_back(v >= 4 ? readText(r) : std::string()); // item 29
    if (v >= 9) r.readU32();                                   // item 30
    if (v == 11) {                                             // item 31
        readCurve(r);
        r.skip(1 + 8);
        readCurve(r);
        r.skip(1 + 4);
    }
    return b;
}

// Versions 1 to 4, laid out for metaParticleFields. The flags are 64 bits wide in all of them, and
// the only kept word that depends on the version is the -1 substitute.
MetaParticleBlock readMetaParticleBlock(BinaryReader& r) {
    MetaParticleBlock b;
    const int v = b.version = version(r, 1, 4);
    b.flags = flags64(r);                               // item 1
    words(r, b, 21);                                    // item 2
    b.words.push_back(v >= 2 ? r.readU32() : minusOne); // item 3
    curve(r, b);                                        // item 4
    words(r, b, 2);
    curve(r, b);
    words(r, b, 1);
    // Read past and not stored, so the rotation curve below stays at index 2.
    readCurve(r); // item 5
    r.readU32();
    curve(r, b); // item 6
    words(r, b, 1);
    r.readU32();                         // item 7
    b.triples.push_back(readTriples(r)); // item 8
    words(r, b, 3);
    curve(r, b);
    words(r, b, 1);
    b.effectName = readText(r); // item 9
    bytes(r, b, 1);             // item 10
    words(r, b, 3 + 2 + 3 + 1 + 1);
    b.lists1 = readSevens(r); // item 11
    words(r, b, 1);           // item 12
    skipList(r);              // item 13
    // Ten ground and height values, then two wobble settings of seven.
    words(r, b, 10 + 14);     // item 14
    r.skip(12);               // item 15
    words(r, b, 2);           // item 16
    r.readU32();              // item 17
    // Only version 4 has a counted list here; the older ones have a single entry without the
    // leading u16 and byte. Neither is kept, but the curves inside vary in length and have to be
    // parsed to get past them.
    if (v == 4) {             // item 18
        r.readU16();
        const std::uint32_t n = r.readCount(23);
        for (std::uint32_t i = 0; i < n; ++i) {
            r.readU16();
            r.readU8();
            r.skip(12);
            readCurve(r);
            r.skip(8);
        }
    } else {
        r.skip(12);
        readCurve(r);
        r.readU32();
    }
    if (v >= 3) r.readU32();  // item 19
    b.lists2 = readSevens(r); // item 20
    if (v >= 3) r.readU32();  // item 21
    r.readU32();              // item 22
    return b;
}

DecalBlock readDecalBlock(BinaryReader& r) {
    DecalBlock b;
    version(r, 1, 1);
    // Keeps the low seven bits and clears the others.
    b.flags = r.readU32() & 0x7F;
    b.name = readText(r);
    bytes(r, b, 2);
    words(r, b, 1);
    for (int i = 0; i < 3; ++i) curve(r, b);
    b.triples.push_back(readTriples(r));
    curve(r, b);
    words(r, b, 4 + 2);
    return b;
}

SequenceBlock readSequenceBlock(BinaryReader& r) {
    SequenceBlock b;
    version(r, 1, 1);
    // Two words and a text length, 12 bytes, are the least an entry can take.
    const std::uint32_t n = r.readCount(12);
    b.entries.resize(n);
    for (SequenceEntry& e : b.entries) {
        e.words = {r.readU32(), r.readU32()};
        e.effectName = readText(r);
    }
    b.flags = r.readU32() & 0xF;
    return b;
}

CameraBlock readCameraBlock(BinaryReader& r) {
    CameraBlock b;
    version(r, 1, 1);
    b.flags = r.readU32() & 0x3FFFF;
    b.word = r.readU32();
    r.readU32();
    b.curves.push_back(readCurve(r));
    b.curves.push_back(readCurve(r));
    r.readU32();
    r.readU8();
    // Seven more curves make nine in all, at indices 0 to 8.
    for (int i = 2; i <= 8; ++i) b.curves.push_back(readCurve(r));
    r.skip(2);
    r.readU32();
    b.text = readText(r);
    return b;
}

ModelBlock readModelBlock(BinaryReader& r) {
    ModelBlock b;
    version(r, 1, 1);
    b.name = readText(r);
    b.size = asFloat(r.readU32());
    for (float& f : b.values) f = asFloat(r.readU32());
    return b;
}

Kind11Block readKind11Block(BinaryReader& r) {
    Kind11Block b;
    version(r, 1, 1);
    b.kind = r.readU8();
    b.flags = r.readU32() & 3;
    b.triples.push_back(readTriples(r));
    curve(r, b);
    words(r, b, 2);
    b.strings.push_back(readText(r));
    return b;
}

// Moves past a block of a kind that is not kept. The sizes count from after the version, and a
// kind without a case must throw, since the start of the next block would be unknown.
void skipBlock(BinaryReader& r, int kind) {
    version(r, 1, 1);
    switch (kind) {
    case 4: r.skip(37); break;
    case 5: r.skip(52); break;
    case 7: r.skip(20); break;
    case 9: r.skip(16); break;
    case 12: {
        const std::uint32_t w = r.readU32();
        // Bit 0 of the word decides between the long and the short form.
        r.skip((w & 1) ? 24 : 12);
        break;
    }
    case 13: {
        r.readU32();
        const std::uint32_t n = r.readCount(12);
        r.skip(std::uint64_t(n) * 12);
        readCurve(r);
        readCurve(r);
        r.readU32();
        break;
    }
    default: throw std::runtime_error(fmt::format("effects: no reader for block kind {}", kind));
    }
}

// The tables of kinds 1 to 13 come first, each with its own count, then the effects with their
// parts, the names and two optional lists. An error in a block ends the whole read, because there
// is no way to find the next one.
EffectsFile readEffectsFile(std::span<const std::byte> data) {
    BinaryReader r = readerOf(data);
    if (r.readU16() != 0) throw std::runtime_error("effects: unknown file version");
    EffectsFile f;
    for (int kind = 1; kind <= 13; ++kind) {
        const std::uint32_t n = r.readCount(2);
        // Counted for skipped kinds as well, since merge shifts the block indices of all 13 kinds.
        f.blockCounts[kind - 1] = n;
        for (std::uint32_t i = 0; i < n; ++i) {
            switch (kind) {
            case 1: f.particles.push_back(readParticleBlock(r)); break;
            case 2: f.metaParticles.push_back(readMetaParticleBlock(r)); break;
            case 3: f.decals.push_back(readDecalBlock(r)); break;
            case 6: f.sequences.push_back(readSequenceBlock(r)); break;
            case 8: f.cameras.push_back(readCameraBlock(r)); break;
            case 10: f.models.push_back(readModelBlock(r)); break;
            case 11: f.kind11Blocks.push_back(readKind11Block(r)); break;
            default: skipBlock(r, kind); break;
            }
        }
    }
    const std::uint16_t e = r.readU16();
    // The smallest effect is 4 + 2 + 2 + 16 + 4 = 28 bytes, with the u16 code used before version
    // 3.
    const std::uint32_t effectCount = r.readCount(28);
    f.effects.resize(effectCount);
    for (Effect& effect : f.effects) {
        effect.flags = r.readU32() & 0x1FFFF;
        effect.level = r.readU16();
        effect.code = e < 3 ? r.readU16() : r.readU32();
        r.skip(16);
        // 104 bytes is a part with an empty name and the two u16 condition values of the older
        // versions.
        const std::uint32_t partCount = r.readCount(104);
        effect.parts.resize(partCount);
        for (EffectPart& p : effect.parts) {
            p.name = readText(r);
            p.kind = r.readU8();
            p.flags = r.readU32();
            r.readU8();
            auto& v = p.values;
            v.reserve(26);
            for (int i = 0; i < 1 + 9 + 3; ++i) v.push_back(r.readU32());
            v.push_back(r.readU8());
            v.push_back(r.readU8());
            for (int i = 0; i < 6; ++i) v.push_back(r.readU32());
            // Widened to a word in old versions, so the list has 26 values either way.
            for (int i = 0; i < 2; ++i) v.push_back(e < 3 ? r.readU16() : r.readU32());
            v.push_back(r.readU16());
            v.push_back(r.readU16());
            v.push_back(r.readU32());
            p.blockIndex = static_cast<std::int32_t>(r.readU32());
        }
    }
    for (;;) {
        std::string name = readText(r);
        const std::uint32_t index = r.readU32();
        // The end needs both the exact text and the index 0xFFFFFFFF, so an effect may itself be
        // called "end". The test comes before lowercasing.
        if (name == "end" && index == 0xFFFFFFFF) break;
        // A name may occur several times, usually one index per level. Indices are not checked
        // here; findEffect and merge pass over those outside the table.
        f.names[ts2::lowercase(name)].push_back(index);
    }
    // A file may end after the names. If anything follows, both lists are parsed and dropped, and
    // damage in them still throws.
    if (r.remaining() == 0) return f;
    const std::uint32_t first = r.readCount(12);
    for (std::uint32_t i = 0; i < first; ++i) {
        readText(r);
        r.readU32();
        r.readU32();
    }
    r.readU16();
    const std::uint32_t second = r.readCount(8);
    for (std::uint32_t i = 0; i < second; ++i) {
        r.readU32();
        readText(r);
    }
    return f;
}

// Picks the highest level not above the one asked for: of levels 1, 3 and 5, a request for 4 gets
// 3. On a tie the index listed first wins. An effect of level 0 is not found, because the search
// starts from 0 and wants more.
const Effect* EffectsFile::findEffect(std::string_view name, std::uint16_t level) const {
    const auto it = names.find(ts2::lowercase(name));
    if (it == names.end()) return nullptr;
    const Effect* kept = nullptr;
    for (std::uint32_t index : it->second) {
        if (index >= effects.size()) continue;
        const Effect& e = effects[index];
        if (e.level <= level && e.level > (kept ? kept->level : 0)) kept = &e;
    }
    return kept;
}

bool EffectsFile::hasEffect(std::string_view name) const { return names.count(ts2::lowercase(name)) != 0; }

// Adds the other file behind this one, with its effects replacing those of the same name and
// level. Replaced effects stay in the table, so existing indices remain valid, but the name no
// longer leads to them.
void EffectsFile::merge(EffectsFile other) {
    for (Effect& e : other.effects) {
        for (EffectPart& p : e.parts) {
            if (p.blockIndex < 0 || p.kind < 1 || p.kind > 13) continue;
            // Uses this file's counts from before the addition below, so the two steps must not
            // change places. With 40 particle blocks here, the other file's block 3 becomes 43.
            // The sum is 64 bits wide, and one too large for an int32 becomes -1.
            const std::uint64_t shifted = std::uint64_t(p.blockIndex) + blockCounts[p.kind - 1];
            p.blockIndex = shifted < 0x80000000ull ? static_cast<std::int32_t>(shifted) : -1;
        }
    }
    for (int k = 0; k < 13; ++k) blockCounts[k] += other.blockCounts[k];
    auto append = [](auto& to, auto& from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    append(particles, other.particles);
    append(metaParticles, other.metaParticles);
    append(decals, other.decals);
    append(sequences, other.sequences);
    append(cameras, other.cameras);
    append(models, other.models);
    append(kind11Blocks, other.kind11Blocks);
    // Both sizes are taken before the append, since they are the base for renumbering and the
    // limit for the other file's indices.
    const std::size_t former = effects.size();
    const std::size_t otherCount = other.effects.size();
    append(effects, other.effects);
    for (auto& [name, indices] : other.names) {
        std::vector<std::uint32_t>& list = names[name];
        for (std::uint32_t index : indices) {
            if (index >= otherCount) continue;
            const std::uint64_t added = index + former;
            if (added > 0xFFFFFFFFull) continue;
            const std::uint16_t level = effects[added].level;
            // Only indices from before the merge can be replaced. Two effects of equal name and
            // level within the other file therefore both stay: the first takes the old place and
            // the second is appended. Testing i < former first also keeps a bad old index from
            // reaching effects[i].
            auto same = std::find_if(list.begin(), list.end(),
                                     [&](std::uint32_t i) { return i < former && effects[i].level == level; });
            if (same != list.end()) {
                *same = static_cast<std::uint32_t>(added);
            } else {
                list.push_back(static_cast<std::uint32_t>(added));
            }
        }
    }
}

} // namespace ts2::effects
