/*
 * Writes object records back to bytes, field for field in the order the reader in xobj.cpp takes
 * them. RecordWriter holds the output, the target version and the text form; writeBody drives it
 * and calls writeObjectPart and, for persons, writePersonState. A field the target version lacks
 * is left out, but only after a check that it holds the reader's default, so that no value is
 * dropped silently. Records are refused by exception, and the functions that build a whole record
 * hand out the bytes only after writeBody has finished. A change to the layout here needs the same
 * change in the reader.
 */
#include "formats/xobj_writer.hpp"

#include "formats/byte_append.hpp"
#include "formats/object_data.hpp"
#include "formats/record_writer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ts2::xobj {
namespace {

// The reader takes these counts as signed: 32768 in 16 bits would come back as -32768, so 32767 is
// the most that can be written.
constexpr std::size_t kMaxCount16 = 0x7FFF;
constexpr std::size_t kMaxCount32 = 0x7FFFFFFF;

// The bits are stored unchanged, so negative zero and the payload of a NaN survive.
std::uint32_t bitsOf(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Signed 16-bit values stored in 32-bit fields are sign-extended.
std::uint32_t widened(std::int16_t value) { return static_cast<std::uint32_t>(std::int32_t(value)); }

[[noreturn]] void tooLong() { throw std::runtime_error("XOBJ: a list is too long to write"); }

// A member the written layout does not store must hold what the reader of that layout gives,
// so that the record reads back as it was.
void notStored(bool asRead) {
    if (!asRead) throw std::runtime_error("XOBJ: the record holds a value its version does not store");
}

} // namespace

void RecordWriter::writeU8(std::uint8_t value) { out_.push_back(std::byte{value}); }
void RecordWriter::writeU16(std::uint16_t value) { appendU16(out_, value); }
void RecordWriter::writeU32(std::uint32_t value) { appendU32(out_, value); }

// The check must come before the cast, which would cut 65537 down to 1 and leave the remaining
// items to be read as other fields.
void RecordWriter::writeCount16(std::size_t count) {
    if (count > kMaxCount16) tooLong();
    writeU16(static_cast<std::uint16_t>(count));
}

void RecordWriter::writeCount32Signed(std::size_t count) {
    if (count > kMaxCount32) tooLong();
    writeU32(static_cast<std::uint32_t>(count));
}

void RecordWriter::writeWords(std::span<const std::int16_t> words) {
    for (auto w : words) writeU16(static_cast<std::uint16_t>(w));
}

void RecordWriter::writeWords8(const std::array<std::int16_t, 8>& words) { writeWords(words); }

// Mirrors readText: a variable-length size in a lot record, a u32 size in an archive.
void RecordWriter::writeText(std::string_view text) {
    if (!archived_) {
        appendVarLength(out_, text.size());
        appendBytes(out_, text);
        return;
    }
    if (text.size() > kMaxCount32) throw std::runtime_error("XOBJ: a text is too long to write");
    writeU32(static_cast<std::uint32_t>(text.size()));
    appendBytes(out_, text);
}

// Each version test pairs with one in readHeadBlock. At version 190, for example, the second
// number is written while words 2 and 3 must be zero.
void RecordWriter::writeHeadBlock(const HeadBlock& h) {
    writeU32(h.number1);
    writeU16(h.word1);
    if (version_ >= 194) writeU16(h.word2);
    else notStored(h.word2 == 0);
    if (version_ >= 180) writeU32(h.number2);
    else notStored(h.number2 == 0);
    if (version_ >= 203) writeU16(h.word3);
    else notStored(h.word3 == 0);
    writeU32(static_cast<std::uint32_t>(h.words.size()));
    writeWords(h.words);
}

// Each count has one byte, so a list over 255 values is refused before anything of the frame is
// written. The counts go out locals first and the values params first, as readStackFrame expects.
void RecordWriter::writeStackFrame(const StackFrame& f) {
    if (f.params.size() > 255 || f.locals.size() > 255)
        throw std::runtime_error("XOBJ: a stack frame has too many values to write");
    writeU16(f.word1);
    writeU16(f.treeId);
    writeU16(f.nodeIndex);
    writeU8(static_cast<std::uint8_t>(f.locals.size()));
    writeU8(static_cast<std::uint8_t>(f.params.size()));
    if (version_ >= 165) {
        writeU16(f.word4);
        writeU16(f.word5);
    } else {
        notStored(f.word4 == 0 && f.word5 == 0);
    }
    writeWords(f.params);
    writeWords(f.locals);
    writeU32(f.number);
    writeU16(f.ownerTypeId);
}

// Later fields stay at their place in the layout: word 4 sits in the middle, while the text with
// its two numbers and then word 6 close the reference.
void RecordWriter::writeObjectRef(const ObjectRef& o) {
    writeU32(o.number1);
    writeU32(o.number2);
    writeU16(static_cast<std::uint16_t>(o.word1));
    writeU16(static_cast<std::uint16_t>(o.word2));
    writeU16(static_cast<std::uint16_t>(o.word3));
    if (version_ >= 166) writeU16(o.word4);
    else notStored(o.word4 == 0);
    writeU32(static_cast<std::uint32_t>(o.number3));
    writeWords(o.words4);
    writeU32(o.number4);
    writeU16(o.word5);
    writeU32(o.number5);
    writeU32(o.number6);
    writeWords(o.words5);
    if (version_ >= 151) {
        writeText(o.text);
        writeU32(o.number7);
        writeU32(o.number8);
    } else {
        notStored(o.text.empty() && o.number7 == 0 && o.number8 == 0);
    }
    if (version_ >= 187) writeU16(o.word6);
    else notStored(o.word6 == 0);
}

void RecordWriter::writeObjectRefList(const std::vector<ObjectRef>& refs) {
    writeCount32Signed(refs.size());
    for (const auto& ref : refs) writeObjectRef(ref);
}

// The version tests must match those of readPersonState one for one. A field written under a
// different version would shift the rest of the state.
void RecordWriter::writePersonState(const PersonState& s) {
    // The reader drops this leading number, so there is no value to give back and zero takes its
    // place.
    writeU32(0);
    writeObjectRef(s.refA);
    writeObjectRef(s.refB);
    writeObjectRefList(s.refsA);
    writeCount32Signed(s.marks.size());
    for (const auto& m : s.marks) {
        writeU16(m.word);
        // The value fills a u32 with its sign kept, so -1 is written as 0xFFFFFFFF.
        writeU32(widened(m.value));
        writeU8(m.flag ? 1 : 0);
    }
    writeCount32Signed(s.triples.size());
    for (const auto& t : s.triples) {
        writeU32(widened(t.value));
        writeU32(t.number1);
        writeU32(t.number2);
    }
    if (version_ >= 155) writeU16(s.word1);
    else notStored(s.word1 == 0);
    if (version_ >= 158) writeU16(s.word2);
    else notStored(s.word2 == 0);
    // Written as 1 or 0; the reader takes any nonzero number as a sign that the reference follows.
    writeU32(s.refC ? 1 : 0);
    if (s.refC) writeObjectRef(*s.refC);
    writeObjectRefList(s.refsB);
    if (version_ >= 157) writeText(s.text);
    else notStored(s.text.empty());
    if (version_ >= 169) {
        for (auto n : s.numbers3) writeU32(n);
        writeWords8(s.words8);
    } else {
        notStored(s.numbers3 == decltype(s.numbers3){} && s.words8 == decltype(s.words8){});
    }
    if (version_ >= 180) writeU32(s.number4);
    else notStored(s.number4 == 0);
    if (version_ >= 181) writeObjectRefList(s.refsC);
    else notStored(s.refsC.empty());
    if (version_ >= 205) {
        writeU32(s.number5);
        writeU32(s.number6);
    } else {
        notStored(s.number5 == 0 && s.number6 == 0);
    }
}

// Writes the object part through a writer that already knows its version and text form. `kind`
// only decides whether the material block ends the part.
void writeObjectPart(RecordWriter& w, const ObjectPart& p, int kind) {
    w.writeHeadBlock(p.head);

    w.writeCount16(p.arrays.size());
    for (const auto& a : p.arrays) {
        w.writeCount16(a.size());
        w.writeWords(a);
    }
    w.writeCount16(p.array.size());
    w.writeWords(p.array);
    w.writeU32(p.number1);

    w.writeCount16(p.texts.size());
    for (const auto& t : p.texts) w.writeText(t);
    w.writeU16(p.word1);

    w.writeU32(static_cast<std::uint32_t>(p.frames.size()));
    w.writeU32(p.frameExtra);
    for (const auto& f : p.frames) w.writeStackFrame(f);

    // The reader accepts no other versions, so a default-constructed part, whose version is 0,
    // can't be written until one is set.
    if (p.relationVersion != 2 && p.relationVersion != 3)
        throw std::runtime_error("XOBJ: relationship block version not supported");
    w.writeU32(p.relationVersion);
    w.writeU32(static_cast<std::uint32_t>(p.relations.size()));
    for (auto n : p.relations) w.writeU32(n);

    w.writeU16(static_cast<std::uint16_t>(p.slots.marker));
    // A negative marker needs a stored count, and -100 an extra word before it. For a positive
    // marker the reader works out the length itself, so the list must hold exactly two values per
    // unit: marker 3 needs 6. A marker of zero writes no values.
    if (p.slots.marker < 0) {
        if (p.slots.marker == -100) w.writeU16(static_cast<std::uint16_t>(p.slots.extra));
        w.writeCount16(p.slots.values.size());
        w.writeWords(p.slots.values);
    } else if (p.slots.marker > 0) {
        if (p.slots.values.size() != 2 * static_cast<std::size_t>(p.slots.marker))
            throw std::runtime_error("XOBJ: slot values do not match their marker");
        w.writeWords(p.slots.values);
    }

    w.writeU16(p.effectsPresent);
    if (p.effectsPresent != 0) {
        w.writeU16(p.effectVersion);
        w.writeU32(static_cast<std::uint32_t>(p.effects.size()));
        for (const auto& e : p.effects) {
            w.writeText(e.effectName);
            w.writeText(e.slotName);
            w.writeU32(e.number);
            w.writeU32(e.flag1);
            // The last byte of an effect belongs to version 2 of the list; a version 1 list ends
            // each effect at the u32 before it.
            if (p.effectVersion > 1) w.writeU8(e.flag2);
        }
    }

    if (!w.writesTriples()) {
        notStored(p.textTriples.empty());
    } else {
        w.writeCount16(p.textTriples.size());
        for (const auto& t : p.textTriples) {
            w.writeText(t.first);
            w.writeText(t.second);
            w.writeText(t.third);
        }
    }

    // If the version has no such entries, the list has to be empty, so the loop below then writes
    // nothing and needs no test of its own.
    if (!w.writesFixedEntries()) notStored(p.fixedEntries.empty());
    else w.writeU32(static_cast<std::uint32_t>(p.fixedEntries.size()));
    for (const auto& e : p.fixedEntries) {
        w.writeU32(e.number1);
        w.writeU32(e.number2);
        w.writeU16(e.word1);
        w.writeU32(e.number3);
        w.writeU32(e.number4);
        w.writeU32(e.number5);
        w.writeWords8(e.words);
    }

    // The block has no stored length, so a wrong size would not be noticed until the record is
    // read again.
    if (kind == kMaterialKind) {
        if (p.materialBlock.size() != kMaterialBlockSize)
            throw std::runtime_error("XOBJ: material block of the wrong size");
        appendBytes(w.bytes(), p.materialBlock);
    }
}

// The leading fields go out without version tests, as an object part exists from version 147 on
// and the layout has held all of them by then. A record must match the writer's version and have a
// person part exactly when `kind` is a person.
void RecordWriter::writeBody(const ObjectRecord& r, int kind) {
    if (r.version != version_ || !r.objectPart || r.personPart.has_value() != (kind == kPersonKind))
        throw std::runtime_error("XOBJ: only a whole record of the version the game writes can be written");
    for (auto f : r.reals1) writeU32(bitsOf(f));
    for (auto f : r.reals2) writeU32(bitsOf(f));
    writeU32(r.number1);
    writeU16(r.word1);
    writeU32(bitsOf(r.real1));
    writeU32(static_cast<std::uint32_t>(r.number2));
    writeU16(r.word2);
    // Compared by bits and not by value, so a negative zero is refused too: it would read back as
    // plain zero.
    if (version_ >= 215) writeU32(bitsOf(r.real2));
    else notStored(bitsOf(r.real2) == 0);

    writeCount16(r.attributes.size());
    writeWords(r.attributes);
    writeCount16(r.semiAttributes.size());
    writeWords(r.semiAttributes);

    writeWords8(r.temps);
    // Up to version 176 the reader puts 255 in place of the stored word 57.
    const std::size_t data = objectDataCount(version_);
    // Words past the stored count must be zero, as the reader leaves them. Version 200 stores 112
    // of the 114 words, so the last two are checked.
    notStored(std::all_of(r.objectData.begin() + static_cast<std::ptrdiff_t>(data), r.objectData.end(),
                          [](std::int16_t w) { return w == 0; }) &&
              (version_ > 176 || r.objectData[od::lockFlags] == 255));
    writeWords(std::span(r.objectData).first(data));
    writeWords8(r.words8);

    writeObjectPart(*this, *r.objectPart, kind);

    if (kind == kPersonKind) {
        const auto& p = *r.personPart;
        // The words are stored without a count and the reader takes their number from the version,
        // so any other size would shift the state behind them.
        if (p.personData.size() != personDataCount(r.version))
            throw std::runtime_error("XOBJ: person data of the wrong size");
        writeU32(kPersonMarker);
        writeU32(static_cast<std::uint32_t>(p.partVersion));
        for (auto n : p.numbersA) writeU32(n);
        for (auto n : p.numbersB) writeU32(n);
        writeWords(p.personData);
        // An unread state is not written from its fields: its original bytes are in `rest` and go
        // out below, directly after the person data, where they stood.
        if (!p.stateUnread) writePersonState(p.state);
    }
    // `rest` comes last in any case, after the state when there is one.
    appendBytes(out_, r.rest);
}

// The header goes in ahead of the body, as readObjectRecord expects, and take() hands over the
// buffer once both are in it.
std::vector<std::byte> writeObjectRecord(const ObjectRecord& record, int kind) {
    RecordWriter w(false);
    appendBytes(w.bytes(), record.header);
    w.writeBody(record, kind);
    return w.take();
}

// Version 147 is the lowest because earlier layouts have no object part, which writeBody requires.
// The record's own version is given to the writer, and so selects the fields and the sizes of the
// data blocks.
std::vector<std::byte> writeOlderObjectRecord(const ObjectRecord& record, int kind) {
    if (record.version < 147 || record.version >= kWrittenVersion)
        throw std::runtime_error("XOBJ: only a record of version 147 to 215 is written in an older layout");
    RecordWriter w(false, record.version);
    appendBytes(w.bytes(), record.header);
    w.writeBody(record, kind);
    return w.take();
}

// No header is written, and the `true` selects u32 text lengths. The record's header is left out
// without a check.
std::vector<std::byte> writeArchivedRecord(const ObjectRecord& record, int kind) {
    RecordWriter w(true);
    w.writeBody(record, kind);
    return w.take();
}

// Works on its own copy and gives nothing back for a record it can't raise to version 216. Fields
// the old version did not store hold the reader's defaults and are written as such from now on.
std::optional<ObjectRecord> upgradeRecord(ObjectRecord record) {
    if (record.version < 147 || record.version > 215 || !record.objectPart) return std::nullopt;
    // A person state that failed to read is kept as bytes of the old layout;
    // written under version 216 they would be read as a state of the new one.
    if (record.personPart && record.personPart->stateUnread) return std::nullopt;
    record.version = kWrittenVersion;
    // The person data must have the length of the new version or writeBody refuses it: from
    // version 215 it grows from 230 to 231 words, with zero in the new one. Object data needs no
    // such step, as its array always has 114 words.
    if (record.personPart) record.personPart->personData.resize(personDataCount(kWrittenVersion), 0);
    return record;
}

// Gives the head block alone, without a record header or the rest of the body; it holds no texts,
// so the text form makes no difference.
std::vector<std::byte> headBlockBytes(const HeadBlock& head) {
    RecordWriter w(false);
    w.writeHeadBlock(head);
    return w.take();
}

} // namespace ts2::xobj
