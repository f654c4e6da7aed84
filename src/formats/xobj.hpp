#pragma once
// Object records: the saved state of one object of a lot ("XOBJ", "XMTO" and
// "PERS" resources) and the archived form of the same body inside object
// archives. A record does not store its version; the caller passes the version
// of the lot's object module and the whole layout follows it. Every version the
// game wrote is read; only version 216 is written (see xobj_writer.hpp).

#include "formats/binary_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::xobj {

// The record kinds the callers pass, from the record's tag.
enum RecordKind : int {
    kObjectKind = 0,   // "XOBJ"
    kMaterialKind = 1, // "XMTO": the object part ends with a 26-byte material block
    kPersonKind = 2,   // "PERS": a person part follows the object part
};

inline constexpr std::uint32_t kWrittenVersion = 216;
inline constexpr std::size_t kObjectDataWords = 114;
inline constexpr std::size_t kMaterialBlockSize = 26;
inline constexpr std::uint32_t kPersonMarker = 0xDEADBEEF;

struct HeadBlock {
    std::uint32_t number1 = 0;
    std::uint16_t word1 = 0;
    std::uint16_t word2 = 0;   // from version 194
    std::uint32_t number2 = 0; // from version 180
    std::uint16_t word3 = 0;   // from version 203
    std::vector<std::int16_t> words;
    bool operator==(const HeadBlock&) const = default;
};

// One frame of the behaviour code the object was running.
struct StackFrame {
    std::uint16_t word1 = 0;
    std::uint16_t treeId = 0;
    std::uint16_t nodeIndex = 0;
    std::uint16_t word4 = 0; // from version 165
    std::uint16_t word5 = 0; // from version 165
    std::vector<std::int16_t> params;
    std::vector<std::int16_t> locals;
    std::uint32_t number = 0;
    std::uint16_t ownerTypeId = 0; // type number of the object whose code the tree is
    bool operator==(const StackFrame&) const = default;
};

struct SlotValues {
    std::int16_t marker = 0;
    std::int16_t extra = 0; // stored only when marker is -100
    std::vector<std::int16_t> values;
    bool operator==(const SlotValues&) const = default;
};

// An effect that was running on the object.
struct Effect {
    std::string effectName;
    std::string slotName;
    std::uint32_t number = 0;
    std::uint32_t flag1 = 0;
    std::uint8_t flag2 = 0; // effect lists of version 2 only
    bool operator==(const Effect&) const = default;
};

struct TextTriple {
    std::string first;
    std::string second;
    std::string third;
    bool operator==(const TextTriple&) const = default;
};

struct FixedEntry {
    std::uint32_t number1 = 0;
    std::uint32_t number2 = 0;
    std::uint16_t word1 = 0;
    std::uint32_t number3 = 0;
    std::uint32_t number4 = 0;
    std::uint32_t number5 = 0;
    std::array<std::int16_t, 8> words{};
    bool operator==(const FixedEntry&) const = default;
};

struct ObjectPart {
    HeadBlock head;
    std::vector<std::vector<std::int16_t>> arrays;
    std::vector<std::int16_t> array;
    std::uint32_t number1 = 0;
    std::vector<std::string> texts;
    std::uint16_t word1 = 0;
    std::vector<StackFrame> frames;
    std::uint32_t frameExtra = 0;
    std::uint32_t relationVersion = 0; // 2 or 3
    std::vector<std::uint32_t> relations;
    SlotValues slots;
    std::uint16_t effectsPresent = 0;
    std::uint16_t effectVersion = 0; // 1 or 2 when effects are present
    std::vector<Effect> effects;
    std::vector<TextTriple> textTriples;  // from version 149
    std::vector<FixedEntry> fixedEntries; // from version 150
    std::vector<std::byte> materialBlock; // "XMTO" records only, 26 bytes
    bool operator==(const ObjectPart&) const = default;
};

// A reference block held by a person's state.
struct ObjectRef {
    std::uint32_t number1 = 0;
    std::uint32_t number2 = 0;
    std::int16_t word1 = 0;
    std::int16_t word2 = 0;
    std::int16_t word3 = 0;
    std::uint16_t word4 = 0; // from version 166
    std::int32_t number3 = 0;
    std::array<std::int16_t, 4> words4{};
    std::uint32_t number4 = 0;
    std::uint16_t word5 = 0;
    std::uint32_t number5 = 0;
    std::uint32_t number6 = 0;
    std::array<std::int16_t, 5> words5{};
    std::string text;          // from version 151
    std::uint32_t number7 = 0; // from version 151
    std::uint32_t number8 = 0; // from version 151
    std::uint16_t word6 = 0;   // from version 187

    bool isEmpty() const;
    bool operator==(const ObjectRef&) const = default;
};

struct PersonState {
    struct Mark {
        std::uint16_t word = 0;
        std::int16_t value = 0;
        bool flag = false;
        bool operator==(const Mark&) const = default;
    };
    struct Triple {
        std::int16_t value = 0;
        std::uint32_t number1 = 0;
        std::uint32_t number2 = 0;
        bool operator==(const Triple&) const = default;
    };
    ObjectRef refA;
    ObjectRef refB;
    std::vector<ObjectRef> refsA;
    std::vector<Mark> marks;
    std::vector<Triple> triples;
    std::uint16_t word1 = 0; // from version 155
    std::uint16_t word2 = 0; // from version 158
    std::optional<ObjectRef> refC;
    std::vector<ObjectRef> refsB;
    std::string text;                        // from version 157
    std::array<std::uint32_t, 3> numbers3{}; // from version 169
    std::array<std::int16_t, 8> words8{};    // from version 169
    std::uint32_t number4 = 0;               // from version 180
    std::vector<ObjectRef> refsC;            // from version 181
    std::uint32_t number5 = 0;               // from version 205
    std::uint32_t number6 = 0;               // from version 205
    bool operator==(const PersonState&) const = default;
};

struct PersonPart {
    std::int32_t partVersion = 0; // at least 2
    std::array<std::uint32_t, 16> numbersA{};
    std::array<std::uint32_t, 16> numbersB{};
    std::vector<std::int16_t> personData;
    PersonState state;
    bool stateUnread = false; // the state failed to read; its bytes are in the record's rest
    bool operator==(const PersonPart&) const = default;
};

struct ObjectRecord {
    std::array<std::byte, 64> header{}; // zero in an archived record
    std::uint32_t version = 0;
    std::array<float, 4> reals1{};
    std::array<float, 2> reals2{};
    std::uint32_t number1 = 0; // from version 25
    std::uint16_t word1 = 0;
    float real1 = 0;           // from version 105
    std::int32_t number2 = -1; // from version 116
    std::uint16_t word2 = 0;   // from version 134
    float real2 = 0;           // from version 215
    std::vector<std::int16_t> attributes;
    std::vector<std::int16_t> semiAttributes; // from version 122
    std::array<std::int16_t, 8> temps{};
    std::array<std::int16_t, kObjectDataWords> objectData{};
    std::array<std::int16_t, 8> words8{}; // from version 102
    std::optional<ObjectPart> objectPart; // from version 147
    std::optional<PersonPart> personPart; // from version 147, persons only
    std::vector<std::byte> rest;          // bytes after the last member read
};

struct ArchivedRecord {
    ObjectRecord record;
    std::size_t used = 0; // bytes the record took
};

// Words of object data and of person data stored at a record version.
std::size_t objectDataCount(std::uint32_t version);
std::size_t personDataCount(std::uint32_t version);

// A record in a lot package: 64 header bytes, then the body, nothing after it
// (persons and records before version 147 keep what follows in `rest`).
ObjectRecord readObjectRecord(std::span<const std::byte> bytes, std::uint32_t version, int kind);
// An archived record (version 216, no header, u32 text lengths); data may follow.
ArchivedRecord readArchivedRecord(std::span<const std::byte> bytes, int kind);

ObjectRecord readRecordBody(BinaryReader& reader, std::uint32_t version, int kind, bool endTest, bool archived);
ObjectPart readObjectPart(BinaryReader& reader, std::uint32_t version, int kind, bool archived);
PersonPart readPersonPart(BinaryReader& reader, std::uint32_t version, bool endTest, bool archived);
PersonState readPersonState(BinaryReader& reader, std::uint32_t version, bool archived);
StackFrame readStackFrame(BinaryReader& reader, std::uint32_t version);
ObjectRef readObjectRef(BinaryReader& reader, std::uint32_t version, bool archived);
std::vector<ObjectRef> readObjectRefList(BinaryReader& reader, std::uint32_t version, bool archived);
SlotValues readSlotValues(BinaryReader& reader);
HeadBlock readHeadBlock(BinaryReader& reader, std::uint32_t version);
std::vector<std::int16_t> readWordList(BinaryReader& reader);
void readWords(BinaryReader& reader, std::span<std::int16_t> out);
std::string readText(BinaryReader& reader, bool archived);

} // namespace ts2::xobj
