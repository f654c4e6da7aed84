/*
 * Parses saved objects of many versions into plain structs. Both entry points, one for lot records
 * behind a 64-byte header and one for archived records, go through readRecordBody, which hands the
 * object part and the person part to their own readers. They share one reader passed by reference,
 * so the order of the reads is the layout: a field skipped or swapped shifts what follows it. The
 * caller's version picks the optional fields, and `archived` picks how texts are stored. Bad input
 * ends in an exception, except that a lot record's unreadable person state is kept as raw bytes.
 */
#include "formats/xobj.hpp"

#include "formats/object_data.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace ts2::xobj {
namespace {

// One step of a size table: a version under `below` that no earlier row took stores `words` words.
struct Bound {
    std::uint32_t below;
    std::uint16_t words;
};

// Version 125 is not below 125 but is below 126, so it stores 78 words; version 213 takes the last
// row, 113, and 214 onwards falls through to the newest count.
constexpr Bound kObjectDataCounts[] = {
    {125, 72},  {126, 78},  {134, 79},  {137, 80},  {145, 83},  {148, 84},  {152, 85},
    {153, 86},  {163, 87},  {178, 88},  {179, 98},  {182, 99},  {187, 101}, {188, 102},
    {191, 103}, {192, 104}, {198, 108}, {200, 111}, {201, 112}, {214, 113},
};

// Read the same way: version 215 still matches the last row and stores 230 words, while 216
// matches none and gets the newest count, 231.
constexpr Bound kPersonDataCounts[] = {
    {41, 64},   {106, 80},  {108, 81},  {109, 83},  {110, 88},  {115, 89},  {117, 91},  {119, 92},
    {120, 102}, {123, 104}, {124, 107}, {125, 111}, {127, 112}, {128, 118}, {130, 119}, {131, 121},
    {133, 122}, {136, 123}, {138, 124}, {139, 144}, {151, 157}, {153, 158}, {154, 161}, {156, 162},
    {159, 163}, {160, 165}, {162, 166}, {168, 167}, {174, 170}, {176, 178}, {179, 179}, {183, 180},
    {184, 186}, {185, 189}, {186, 192}, {188, 193}, {189, 194}, {195, 195}, {199, 199}, {204, 200},
    {206, 201}, {207, 204}, {208, 216}, {209, 219}, {210, 226}, {211, 228}, {213, 229}, {216, 230},
};

// The first matching row wins, so rows must stay in ascending order of `below`; a row out of order
// would hide the ones after it.
template <std::size_t N>
std::size_t countFor(const Bound (&table)[N], std::uint32_t version, std::size_t newest) {
    for (const auto& b : table)
        if (version < b.below) return b.words;
    return newest;
}

// Smallest stored size of one list item, used to check a count before memory is reserved for it.
// Each leaves out the fields that only some versions store: a frame is three words, two count
// bytes, a u32 and a word, 14 in all, without the two words added at version 165. A text counts as
// one byte, its shortest length prefix. A minimum set too high would refuse valid records.
constexpr std::size_t kMinFrameBytes = 14;
constexpr std::size_t kMinEffectBytes = 10;
constexpr std::size_t kMinFixedEntryBytes = 38;
constexpr std::size_t kMinRefBytes = 50;
constexpr std::size_t kMinMarkBytes = 7;
constexpr std::size_t kMinTripleBytes = 12;

std::int16_t readI16(BinaryReader& r) { return static_cast<std::int16_t>(r.readU16()); }
std::int32_t readI32(BinaryReader& r) { return static_cast<std::int32_t>(r.readU32()); }

// Copies the bit pattern instead of converting the number, so 0x3F800000 becomes 1.0.
float realFromBits(std::uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// A u16 count, sign-extended, checked against the bytes left.
std::size_t readCount16(BinaryReader& r, std::uint64_t itemSize) {
    return static_cast<std::size_t>(r.checkCount(readI16(r), itemSize));
}
// A signed u32 count, checked against the bytes left.
std::size_t readSignedCount32(BinaryReader& r, std::uint64_t itemSize) {
    return static_cast<std::size_t>(r.checkCount(readI32(r), itemSize));
}

} // namespace

std::size_t objectDataCount(std::uint32_t version) { return countFor(kObjectDataCounts, version, 114); }
std::size_t personDataCount(std::uint32_t version) { return countFor(kPersonDataCounts, version, 231); }

// Looks at seven members and ignores the rest, so a reference with a text or other numbers set can
// still count as empty. Two words pass when zero or negative, and two others must be exactly -1; a
// default-constructed reference, which holds 0 there, is therefore not empty.
bool ObjectRef::isEmpty() const {
    return number4 == 0 && word5 == 0 && number3 == -1 && word3 == -1 && number2 == 0 && word1 <= 0 && word2 <= 0;
}

// Lot records use the reader's own string form, archives a plain u32 length before the bytes. A
// wrong flag would misplace everything after the first text.
std::string readText(BinaryReader& r, bool archived) {
    if (!archived) return r.readString();
    const std::uint32_t length = r.readU32();
    return r.readBytes(length);
}

// Fills the whole span, so the caller fixes the number of words by sizing it first.
void readWords(BinaryReader& r, std::span<std::int16_t> out) {
    for (auto& w : out) w = readI16(r);
}

std::vector<std::int16_t> readWordList(BinaryReader& r) {
    const std::size_t n = readCount16(r, 2);
    std::vector<std::int16_t> words(n);
    readWords(r, words);
    return words;
}

// Word 3 came at version 203, later than the number before it, so its test can sit inside the one
// for version 180. The word count is a signed 32-bit one here, unlike the 16-bit count of
// readWordList.
HeadBlock readHeadBlock(BinaryReader& r, std::uint32_t v) {
    HeadBlock h;
    h.number1 = r.readU32();
    h.word1 = r.readU16();
    if (v >= 194) h.word2 = r.readU16();
    if (v >= 180) {
        h.number2 = r.readU32();
        if (v >= 203) h.word3 = r.readU16();
    }
    h.words.resize(readSignedCount32(r, 2));
    readWords(r, h.words);
    return h;
}

StackFrame readStackFrame(BinaryReader& r, std::uint32_t v) {
    StackFrame f;
    f.word1 = r.readU16();
    f.treeId = r.readU16();
    f.nodeIndex = r.readU16();
    // The two counts are stored locals first, but the values follow params first. Both orders must
    // stay as they are, since swapping either gives each list the other's length.
    const std::uint8_t locals = r.readU8();
    const std::uint8_t params = r.readU8();
    if (v >= 165) {
        f.word4 = r.readU16();
        f.word5 = r.readU16();
    }
    f.params.resize(params);
    readWords(r, f.params);
    f.locals.resize(locals);
    readWords(r, f.locals);
    f.number = r.readU32();
    f.ownerTypeId = r.readU16();
    return f;
}

// The marker decides how the length is known. A negative one is followed by a 16-bit count, with
// one extra word before it when the marker is -100. A positive one is itself the number of pairs,
// so marker 3 means 6 values and no stored count. Zero means no values.
SlotValues readSlotValues(BinaryReader& r) {
    SlotValues s;
    s.marker = readI16(r);
    if (s.marker < 0) {
        if (s.marker == -100) s.extra = readI16(r);
        s.values.resize(readCount16(r, 2));
    } else if (s.marker > 0) {
        s.values.resize(static_cast<std::size_t>(r.checkCount(2 * std::int64_t(s.marker), 2)));
    }
    readWords(r, s.values);
    return s;
}

// Reads the blocks in their stored order; each list's count is checked against the item's smallest
// size before the list is reserved. `kind` matters only at the end, for the material block, and
// the person part is left to readRecordBody.
ObjectPart readObjectPart(BinaryReader& r, std::uint32_t v, int kind, bool archived) {
    ObjectPart p;
    p.head = readHeadBlock(r, v);

    const std::size_t arrays = readCount16(r, 2);
    p.arrays.reserve(arrays);
    for (std::size_t i = 0; i < arrays; ++i) p.arrays.push_back(readWordList(r));
    p.array = readWordList(r);
    p.number1 = r.readU32();

    const std::size_t texts = readCount16(r, 1);
    p.texts.reserve(texts);
    for (std::size_t i = 0; i < texts; ++i) p.texts.push_back(readText(r, archived));
    p.word1 = r.readU16();

    // The extra number stands between the frame count and the first frame, not after the list.
    const std::size_t frames = readSignedCount32(r, kMinFrameBytes);
    p.frameExtra = r.readU32();
    p.frames.reserve(frames);
    for (std::size_t i = 0; i < frames; ++i) p.frames.push_back(readStackFrame(r, v));

    // Any other version is refused here, because a wrong guess at this block's layout would garble
    // the slots and effects after it.
    p.relationVersion = r.readU32();
    if (p.relationVersion != 2 && p.relationVersion != 3)
        throw std::runtime_error("XOBJ: relationship block version not supported");
    const std::uint32_t relations = r.readCount(4);
    p.relations.reserve(relations);
    for (std::uint32_t i = 0; i < relations; ++i) p.relations.push_back(r.readU32());

    p.slots = readSlotValues(r);

    p.effectsPresent = r.readU16();
    // Any nonzero word means a list follows, and the word itself is kept so that it can be written
    // back unchanged. When it is zero, neither a version nor a count is stored.
    if (p.effectsPresent != 0) {
        p.effectVersion = r.readU16();
        if (p.effectVersion != 1 && p.effectVersion != 2)
            throw std::runtime_error("XOBJ: effect list version not supported");
        const std::size_t effects = readSignedCount32(r, kMinEffectBytes);
        p.effects.reserve(effects);
        for (std::size_t i = 0; i < effects; ++i) {
            Effect e;
            e.effectName = readText(r, archived);
            e.slotName = readText(r, archived);
            e.number = r.readU32();
            e.flag1 = r.readU32();
            if (p.effectVersion == 2) e.flag2 = r.readU8();
            p.effects.push_back(std::move(e));
        }
    }

    if (v >= 149) {
        // Three texts take at least one length byte each, hence an item size of 3.
        const std::size_t triples = readCount16(r, 3);
        p.textTriples.reserve(triples);
        for (std::size_t i = 0; i < triples; ++i) {
            TextTriple t;
            t.first = readText(r, archived);
            t.second = readText(r, archived);
            t.third = readText(r, archived);
            p.textTriples.push_back(std::move(t));
        }
    }
    if (v >= 150) {
        const std::uint32_t entries = r.readCount(kMinFixedEntryBytes);
        p.fixedEntries.reserve(entries);
        for (std::uint32_t i = 0; i < entries; ++i) {
            FixedEntry e;
            e.number1 = r.readU32();
            e.number2 = r.readU32();
            e.word1 = r.readU16();
            e.number3 = r.readU32();
            e.number4 = r.readU32();
            e.number5 = r.readU32();
            readWords(r, e.words);
            p.fixedEntries.push_back(e);
        }
    }
    if (kind == kMaterialKind) {
        const auto block = r.view(kMaterialBlockSize);
        p.materialBlock.assign(block.begin(), block.end());
    }
    return p;
}

// The fields outside the version tests add up to 50 bytes, which is kMinRefBytes; a change to
// either must be matched in the other.
ObjectRef readObjectRef(BinaryReader& r, std::uint32_t v, bool archived) {
    ObjectRef o;
    o.number1 = r.readU32();
    o.number2 = r.readU32();
    o.word1 = readI16(r);
    o.word2 = readI16(r);
    o.word3 = readI16(r);
    if (v >= 166) o.word4 = r.readU16();
    o.number3 = readI32(r);
    readWords(r, o.words4);
    o.number4 = r.readU32();
    o.word5 = r.readU16();
    o.number5 = r.readU32();
    o.number6 = r.readU32();
    readWords(r, o.words5);
    if (v >= 151) {
        o.text = readText(r, archived);
        o.number7 = r.readU32();
        o.number8 = r.readU32();
    }
    if (v >= 187) o.word6 = r.readU16();
    return o;
}

std::vector<ObjectRef> readObjectRefList(BinaryReader& r, std::uint32_t v, bool archived) {
    const std::size_t n = readSignedCount32(r, kMinRefBytes);
    std::vector<ObjectRef> refs;
    refs.reserve(n);
    for (std::size_t i = 0; i < n; ++i) refs.push_back(readObjectRef(r, v, archived));
    return refs;
}

// Reads a state field by field in stored order, with later additions tested by version where they
// stand in the layout, not gathered at the end. Nothing marks the end of a state, so a wrong
// version may show up only as a bad count or missing bytes further on.
PersonState readPersonState(BinaryReader& r, std::uint32_t v, bool archived) {
    PersonState s;
    r.readU32(); // lead number, not kept
    s.refA = readObjectRef(r, v, archived);
    s.refB = readObjectRef(r, v, archived);
    s.refsA = readObjectRefList(r, v, archived);

    const std::size_t marks = readSignedCount32(r, kMinMarkBytes);
    s.marks.reserve(marks);
    for (std::size_t i = 0; i < marks; ++i) {
        PersonState::Mark m;
        m.word = r.readU16();
        // Stored in 32 bits but kept as the low 16, read as signed: 0xFFFFFFFF becomes -1. The
        // writer widens the value again with its sign.
        m.value = static_cast<std::int16_t>(r.readU32() & 0xFFFF);
        m.flag = r.readU8() != 0;
        s.marks.push_back(m);
    }
    const std::size_t triples = readSignedCount32(r, kMinTripleBytes);
    s.triples.reserve(triples);
    for (std::size_t i = 0; i < triples; ++i) {
        PersonState::Triple t;
        t.value = static_cast<std::int16_t>(r.readU32() & 0xFFFF);
        t.number1 = r.readU32();
        t.number2 = r.readU32();
        s.triples.push_back(t);
    }
    if (v >= 155) s.word1 = r.readU16();
    if (v >= 158) s.word2 = r.readU16();
    // This reference is optional: a zero u32 stands for none, any other value is followed by one.
    if (r.readU32() != 0) s.refC = readObjectRef(r, v, archived);
    s.refsB = readObjectRefList(r, v, archived);
    if (v >= 157) s.text = readText(r, archived);
    if (v >= 169) {
        for (auto& n : s.numbers3) n = r.readU32();
        readWords(r, s.words8);
    }
    if (v >= 180) s.number4 = r.readU32();
    if (v >= 181) s.refsC = readObjectRefList(r, v, archived);
    if (v >= 205) {
        s.number5 = r.readU32();
        s.number6 = r.readU32();
    }
    return s;
}

// Person data carries no count of its own, so its length comes from the version table. Without
// `endTest` an unreadable state throws to the caller, since other data may follow and the bytes of
// the state could not be told from it.
PersonPart readPersonPart(BinaryReader& r, std::uint32_t v, bool endTest, bool archived) {
    if (r.readU32() != kPersonMarker)
        throw std::runtime_error("XOBJ: person part without its marker (old layout not supported)");
    PersonPart p;
    p.partVersion = readI32(r);
    if (p.partVersion <= 1) throw std::runtime_error("XOBJ: person part version not supported");
    for (auto& n : p.numbersA) n = r.readU32();
    for (auto& n : p.numbersB) n = r.readU32();
    p.personData.resize(personDataCount(v));
    readWords(r, p.personData);
    if (!endTest) {
        p.state = readPersonState(r, v, archived);
        return p;
    }
    // A state that can't be read is kept as bytes: they land in the record's rest.
    BinaryReader copy = r;
    // The attempt runs on a copy, and `r` moves on only once the whole state is read. After a
    // failure `r` still stands at the state's first byte, from where readRecordBody gathers the
    // remaining bytes.
    try {
        p.state = readPersonState(copy, v, archived);
        r = copy;
    } catch (const std::exception&) {
        p.state = PersonState{};
        p.stateUnread = true;
    }
    return p;
}

// Reads what both record forms share. `endTest` says that the record fills the input to its end,
// which lets leftover bytes be refused or kept; without it reading simply stops after the last
// known field.
ObjectRecord readRecordBody(BinaryReader& r, std::uint32_t v, int kind, bool endTest, bool archived) {
    ObjectRecord rec;
    rec.version = v;
    // Up to version 102 these fields hold whole numbers, later the bits of a float: a stored 10
    // gives 10.0 at version 102, but a tiny fraction at version 103.
    auto real = [&]() {
        const std::uint32_t n = r.readU32();
        return v <= 102 ? static_cast<float>(static_cast<std::int32_t>(n)) : realFromBits(n);
    };
    for (auto& f : rec.reals1) f = real();
    for (auto& f : rec.reals2) f = real();
    if (v >= 25) rec.number1 = r.readU32();

    bool singles = true;
    if (v <= 46) {
        // Up to version 46 another word comes first; it is read past and not kept.
        r.readU16();
        rec.word1 = r.readU16();
    } else {
        rec.word1 = r.readU16();
        if (v == 55) {
            r.readU32();
            singles = false;
        }
    }
    if (singles) {
        if (v >= 105) rec.real1 = realFromBits(r.readU32());
        if (v >= 116) rec.number2 = readI32(r);
        if (v >= 134) rec.word2 = r.readU16();
        if (v >= 215) rec.real2 = realFromBits(r.readU32());
    }

    if (v <= 10) {
        // The oldest layout: fixed attributes, a temp block and a short data block.
        rec.attributes.resize(8);
        readWords(r, rec.attributes);
        // Version 0 stores 32 words here, of which the first 8 are kept; reading the full block
        // keeps the data after it in place.
        std::vector<std::int16_t> block(v == 0 ? 32 : 8);
        readWords(r, block);
        std::copy_n(block.begin(), 8, rec.temps.begin());
        // These versions fill only the first 32 or 36 words of the object data; the others stay
        // zero.
        std::vector<std::int16_t> data(v == 0 ? 32 : 36);
        readWords(r, data);
        std::copy(data.begin(), data.end(), rec.objectData.begin());
    } else {
        if (v <= 23) {
            // Up to version 23 there are exactly 8 attributes without a count; from 24 on the list
            // brings its own.
            rec.attributes.resize(8);
            readWords(r, rec.attributes);
        } else {
            rec.attributes = readWordList(r);
            if (v >= 122) rec.semiAttributes = readWordList(r);
        }
        readWords(r, rec.temps);
        std::vector<std::int16_t> data(objectDataCount(v));
        readWords(r, data);
        std::copy_n(data.begin(), std::min(data.size(), kObjectDataWords), rec.objectData.begin());
        // The stored word is replaced for these versions, so its old value is lost; the writer in
        // turn expects 255 here.
        if (v <= 176) rec.objectData[od::lockFlags] = 255;
        if (v >= 102) readWords(r, rec.words8);
    }

    if (v >= 147) {
        rec.objectPart = readObjectPart(r, v, kind, archived);
        if (kind == kPersonKind) {
            rec.personPart = readPersonPart(r, v, endTest, archived);
        } else if (endTest && r.remaining() != 0) {
            throw std::runtime_error("XOBJ: data left after the record");
        }
    }
    // What is left can be an unread person state, bytes after a person, or everything past the
    // fields above in a record before version 147. Other records have been refused by now if they
    // had bytes left.
    if (endTest) {
        const auto left = r.view(r.remaining());
        rec.rest.assign(left.begin(), left.end());
    }
    return rec;
}

// The header is taken first because the body starts right behind it; its 64 bytes are copied
// without being interpreted.
ObjectRecord readObjectRecord(std::span<const std::byte> bytes, std::uint32_t version, int kind) {
    auto r = readerOf(bytes);
    const auto header = r.view(64);
    ObjectRecord rec = readRecordBody(r, version, kind, true, false);
    std::copy(header.begin(), header.end(), rec.header.begin());
    return rec;
}

// Persons are refused before any reading. For the other kinds `used` tells the caller where the
// data after this record begins.
ArchivedRecord readArchivedRecord(std::span<const std::byte> bytes, int kind) {
    if (kind == kPersonKind) throw std::runtime_error("XOBJ: archived record of unknown length");
    auto r = readerOf(bytes);
    ArchivedRecord out{readRecordBody(r, kWrittenVersion, kind, false, true), 0};
    out.used = static_cast<std::size_t>(r.position);
    return out;
}

} // namespace ts2::xobj
