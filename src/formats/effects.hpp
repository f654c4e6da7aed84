#pragma once
// Effects files: typed block tables (particles, meta-particles, decals, sequences,
// cameras, models, kind-11 blocks), effects made of parts that point into them, and
// the index of effect names; reading, merging and looking effects up.

#include "formats/binary_reader.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ts2::effects {

struct Curve {
    std::vector<float> values;
    bool wave = false; // a wave holds amplitude, frequency, phase and offset

    float at(float x) const;
    bool operator==(const Curve&) const = default;
};

// A list of groups of three words, as several blocks store them.
using TripleList = std::vector<std::array<std::uint32_t, 3>>;
using SevenWords = std::array<std::uint32_t, 7>;

// What every kept block holds besides its named fields: its kept words (raw bits;
// bytes and 16-bit values widened), curves, triple lists and strings, each in file order.
struct BlockValues {
    std::vector<std::uint32_t> words;
    std::vector<Curve> curves;
    std::vector<TripleList> triples;
    std::vector<std::string> strings;
};

struct ParticleEntry {
    std::uint8_t kind = 0;
    std::array<std::uint32_t, 3> words{};
    Curve curve;
    std::array<std::uint32_t, 2> tail{};
};

struct ParticleBlock : BlockValues {
    std::uint16_t version = 0;
    std::uint64_t flags = 0;
    std::array<float, 2> pair{}; // item 11: (-K, K), (1, 1) or (K, next word)
    std::vector<ParticleEntry> entries;
};

struct MetaParticleBlock : BlockValues {
    std::uint16_t version = 0;
    std::uint64_t flags = 0;
    std::string effectName;
    std::vector<SevenWords> lists1;
    std::vector<SevenWords> lists2;
};

struct DecalBlock : BlockValues {
    std::uint32_t flags = 0;
    std::string name;
};

struct SequenceEntry {
    std::array<std::uint32_t, 2> words{};
    std::string effectName;
};

struct SequenceBlock {
    std::vector<SequenceEntry> entries;
    std::uint32_t flags = 0;
};

struct CameraBlock {
    std::uint32_t flags = 0;
    std::uint32_t word = 0;
    std::vector<Curve> curves; // nine
    std::string text;
};

struct ModelBlock {
    std::string name;
    float size = 0;
    std::array<float, 4> values{};
};

struct Kind11Block : BlockValues {
    std::uint8_t kind = 0; // the effect player plays the block only when this is 5
    std::uint32_t flags = 0;
};

struct EffectPart {
    std::string name;
    std::uint8_t kind = 0; // 0: a nested effect by name; else the block kind 1-13
    std::uint32_t flags = 0;
    std::int32_t blockIndex = -1;
    std::vector<std::uint32_t> values; // the other numbers, widened, floats as bits
};

struct Effect {
    std::uint32_t flags = 0;
    std::uint16_t level = 0;
    std::uint32_t code = 0;
    std::vector<EffectPart> parts;
};

struct EffectsFile {
    std::array<std::uint32_t, 13> blockCounts{};
    std::vector<ParticleBlock> particles;
    std::vector<MetaParticleBlock> metaParticles;
    std::vector<DecalBlock> decals;
    std::vector<SequenceBlock> sequences;
    std::vector<CameraBlock> cameras;
    std::vector<ModelBlock> models;
    std::vector<Kind11Block> kind11Blocks;
    std::vector<Effect> effects;
    std::unordered_map<std::string, std::vector<std::uint32_t>> names;

    // The variant of the highest level not above `level` (level 0 is never chosen).
    const Effect* findEffect(std::string_view name, std::uint16_t level) const;
    bool hasEffect(std::string_view name) const;
    // Appends another file; its effects win over this file's of the same name and level.
    void merge(EffectsFile other);
};

// Throws std::runtime_error ("effects: ..." or the byte reader's messages).
EffectsFile readEffectsFile(std::span<const std::byte> bytes);
Curve readCurve(BinaryReader& reader);

// The block readers, each at the block's first byte (its version).
ParticleBlock readParticleBlock(BinaryReader& reader);
MetaParticleBlock readMetaParticleBlock(BinaryReader& reader);
DecalBlock readDecalBlock(BinaryReader& reader);
SequenceBlock readSequenceBlock(BinaryReader& reader);
CameraBlock readCameraBlock(BinaryReader& reader);
ModelBlock readModelBlock(BinaryReader& reader);
Kind11Block readKind11Block(BinaryReader& reader);
// Kinds 4, 5, 7, 9, 12 and 13: checked and passed over.
void skipBlock(BinaryReader& reader, int kind);

} // namespace ts2::effects
