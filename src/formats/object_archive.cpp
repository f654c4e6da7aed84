/*
 * Converts object archives to and from bytes. An archive holds a table of number triples, a table
 * of definition ids, and then for each object its id again, a number, one or more parts and a
 * closing record. Parts carry named lists of tagged values, which nest because readValue and
 * readValues call each other. readObjectArchive accepts only input that writeObjectArchive
 * reproduces byte for byte, so reader and writer have to change together.
 */
#include "formats/object_archive.hpp"

#include "formats/record_writer.hpp"
#include "formats/xobj_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace ts2::archive {
namespace {

constexpr std::uint32_t kPartFollows = 0; // a part's record begins with the bits of 0.0
constexpr std::uint32_t kPartTrailer = 1;

// Reads from a copy, so the caller's position stays. Four bytes have to be left, which the loop
// over the parts checks first.
std::uint32_t peekU32(const BinaryReader& r) {
    BinaryReader copy = r;
    return copy.readU32();
}

// The reader has to run over this same span, since its position is used as an index into it. The
// record parser works on the subspan and reports its length, and the skip brings the reader level
// again.
ArchivedPart readPart(BinaryReader& r, std::span<const std::byte> bytes) {
    ArchivedPart part;
    auto read = xobj::readArchivedRecord(bytes.subspan(static_cast<std::size_t>(r.position)), xobj::kObjectKind);
    part.record = std::move(read.record);
    r.skip(read.used);
    if (r.readU32() != kPartTrailer) throw std::runtime_error("object archive: a part without its trailer");
    // A list takes at least 12 bytes: its key, the length of its name and its pair count.
    const std::uint32_t lists = r.readCount(12);
    part.keyedLists.reserve(lists);
    for (std::uint32_t i = 0; i < lists; ++i) {
        KeyedValues kv;
        kv.key = r.readU32();
        kv.name = readLongText(r);
        readValues(r, kv.values, 1);
        part.keyedLists.push_back(std::move(kv));
    }
    return part;
}

// Checks the structure only; the comparison with the rewritten bytes is left to readObjectArchive.
std::optional<ObjectArchive> readUnchecked(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    if (r.readU32() != kArchiveVersion || r.readU32() != kRecordVersion) return std::nullopt;
    ObjectArchive archive;
    const std::uint32_t entries = r.readCount(12);
    archive.entries.reserve(entries);
    for (std::uint32_t i = 0; i < entries; ++i) {
        ObjectArchive::Entry e;
        e.number1 = r.readU32();
        e.number2 = r.readU32();
        e.number3 = r.readU32();
        archive.entries.push_back(e);
    }
    // Eight bytes cover the id, which an object has twice: once in this table and once before its
    // number.
    const std::uint32_t objects = r.readCount(8);
    archive.objects.resize(objects);
    for (auto& o : archive.objects) o.definitionId = r.readU32();

    for (auto& o : archive.objects) {
        // The bodies follow in the order of the table, so a differing id means the reader is out
        // of step.
        if (r.readU32() != o.definitionId) return std::nullopt;
        o.number = r.readU32();
        while (r.remaining() >= 4 && peekU32(r) == kPartFollows) o.parts.push_back(readPart(r, bytes));
        // Parts end at the first word that is not 0, and the closing record starts there. That
        // record has no trailer word of its own.
        if (o.parts.empty()) return std::nullopt;
        std::size_t used = 0;
        auto closing = cobject::readLeadingRecord(bytes.subspan(static_cast<std::size_t>(r.position)), used);
        if (!closing) return std::nullopt;
        o.closingRecord = std::move(*closing);
        r.skip(used);
    }
    if (r.remaining() != 0) return std::nullopt;
    return archive;
}

} // namespace

std::string readLongText(BinaryReader& r) {
    const std::uint32_t length = r.readU32();
    return r.readBytes(length);
}

// depth is the level of the list that holds this value; only a nested list, kind 5, goes one
// deeper.
Value readValue(BinaryReader& r, int depth) {
    Value v;
    v.kind = r.readU8();
    switch (v.kind) {
    case 0:
    case 1:
    case 2:
    // Kind 3 is kept as stored, though writeValues writes only 0 or 1 for it. An archive with a 7
    // here therefore fails the byte comparison and is refused.
    case 3: v.number = r.readU32(); break;
    case 4: v.text = readLongText(r); break;
    case 5: readValues(r, v.values, depth + 1); break;
    default: throw std::runtime_error("object archive: a value type the game does not write");
    }
    return v;
}

void readValues(BinaryReader& r, std::vector<Value>& out, int depth) {
    // Bounds the recursion, so that nested input cannot exhaust the stack.
    if (depth > kMaxValueDepth) throw std::runtime_error("object archive: values nested too deep");
    // A pair takes at least 10 bytes: two values, each a kind byte and a 4-byte number, length or
    // count.
    const std::uint32_t pairs = r.readCount(10);
    out.reserve(out.size() + 2 * std::size_t(pairs));
    // Keys and values alternate in one flat vector: 3 pairs append 6 values, the keys at even
    // places. The 64-bit count keeps the doubling from wrapping.
    for (std::uint64_t i = 0; i < 2 * std::uint64_t(pairs); ++i) out.push_back(readValue(r, depth));
}

void writeValues(std::vector<std::byte>& out, const std::vector<Value>& values, int depth) {
    if (depth > kMaxValueDepth) throw std::runtime_error("object archive: values nested too deep");
    // The stored count is of pairs, so an odd value would be lost from it and shift all that
    // follows.
    if (values.size() % 2 != 0) throw std::runtime_error("object archive: a key without a value");
    checkListLength(values.size() / 2);
    appendU32(out, static_cast<std::uint32_t>(values.size() / 2));
    for (const auto& v : values) {
        appendU8(out, v.kind);
        switch (v.kind) {
        case 0:
        case 1:
        case 2: appendU32(out, v.number); break;
        case 3: appendU32(out, v.number != 0 ? 1 : 0); break;
        case 4: appendCountedText(out, v.text); break;
        case 5: writeValues(out, v.values, depth + 1); break;
        default: throw std::runtime_error("object archive: a value type the game does not write");
        }
    }
}

std::vector<std::byte> writeObjectArchive(const ObjectArchive& archive) {
    std::vector<std::byte> out;
    appendU32(out, kArchiveVersion);
    appendU32(out, kRecordVersion);
    checkListLength(archive.entries.size());
    appendU32(out, static_cast<std::uint32_t>(archive.entries.size()));
    for (const auto& e : archive.entries) {
        appendU32(out, e.number1);
        appendU32(out, e.number2);
        appendU32(out, e.number3);
    }
    checkListLength(archive.objects.size());
    appendU32(out, static_cast<std::uint32_t>(archive.objects.size()));
    for (const auto& o : archive.objects) appendU32(out, o.definitionId);
    for (const auto& o : archive.objects) {
        // The reader refuses an object without parts, so such an archive could not be read back.
        if (o.parts.empty()) throw std::runtime_error("object archive: an object without parts cannot be written");
        appendU32(out, o.definitionId);
        appendU32(out, o.number);
        for (const auto& part : o.parts) {
            appendBytes(out, xobj::writeArchivedRecord(part.record, xobj::kObjectKind));
            appendU32(out, kPartTrailer);
            checkListLength(part.keyedLists.size());
            appendU32(out, static_cast<std::uint32_t>(part.keyedLists.size()));
            for (const auto& kv : part.keyedLists) {
                appendU32(out, kv.key);
                appendCountedText(out, kv.name);
                writeValues(out, kv.values, 1);
            }
        }
        appendBytes(out, cobject::recordBytes(o.closingRecord));
    }
    return out;
}

std::optional<ObjectArchive> readObjectArchive(std::span<const std::byte> bytes) {
    return readExactly([&]() -> std::optional<ObjectArchive> {
        auto archive = readUnchecked(bytes);
        if (!archive) return std::nullopt;
        // Only what writes back to the very same bytes is kept.
        const auto again = writeObjectArchive(*archive);
        // With both ends given, std::equal also finds a difference in length.
        if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) return std::nullopt;
        return archive;
    });
}

} // namespace ts2::archive
