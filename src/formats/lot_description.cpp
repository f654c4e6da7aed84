/*
 * Reads and writes a lot's description as a sequence of little fields whose order in the code is
 * the record's layout. The tolerant reader takes fields by version and subversion, drops those it
 * has no member for, and finds the room table by searching back from the end. The two exact
 * readers share one body reader and give nothing when a record differs from what the writing
 * functions would produce. The writers follow the same field order, so a change to an exact reader
 * needs the same change in its writer.
 */
#include "formats/lot_description.hpp"

#include "formats/record_reading.hpp"
#include "formats/record_writer.hpp"

#include <cstring>
#include <stdexcept>

namespace ts2::lotdesc {

namespace {

constexpr std::uint16_t kExactVersion = 18;
constexpr std::uint16_t kExactSubversion = 11;
constexpr std::uint64_t kMaxRoomLevels = 4096; // the scan looks at most 16384 bytes back

// Counted texts of this record: a count past the end is simply the end of the data.
std::string readText(BinaryReader& r) { return r.readBytes(r.readU32()); }

// A short text is accepted only with the shortest length prefix, so that it is written
// back as it was read; a longer prefix gives no text.
std::optional<std::string> readShortText(BinaryReader& r) {
    std::uint64_t length = 0;
    int used = 0;
    for (;;) {
        const std::uint8_t b = r.readU8();
        // Each byte adds seven bits, lowest group first: 0x85 0x02 gives 5 + (2 << 7) = 261.
        length |= std::uint64_t(b & 0x7F) << (7 * used);
        ++used;
        if (!(b & 0x80)) break;
        // Five groups hold 35 bits, so a fifth byte that still asks for more is refused.
        if (used == 5) throw std::runtime_error("BinaryReader: bad string length");
    }
    // Counts the groups the length needs, with one for length 0. The bytes 0x85 0x00 also mean 5
    // but use two groups where one is enough, so they give no text.
    int shortest = 1;
    for (std::uint64_t rest = length >> 7; rest; rest >>= 7) ++shortest;
    if (used != shortest) return std::nullopt;
    return r.readBytes(length);
}

Entry readEntry(BinaryReader& r) {
    Entry e;
    for (auto& w : e) w = r.readU32();
    return e;
}

// The caller must keep at + 4 within the span, since subspan does not check it.
std::uint32_t u32At(std::span<const std::byte> bytes, std::size_t at) {
    auto r = readerOf(bytes.subspan(at, 4));
    return r.readU32();
}

// The room light table ends the record: a count k and k (room, level) pairs, found by
// trying every k whose count word stands 4k bytes before the end and whose rooms rise.
std::map<std::int16_t, std::uint16_t> scanRoomLevels(std::span<const std::byte> bytes) {
    const std::uint64_t size = bytes.size();
    // Small counts are tried first and the first fit wins. With k = 2 the count word must stand 12
    // bytes before the end, followed by two pairs of 4 bytes.
    for (std::uint64_t k = 0; 4 * k + 4 <= size && k <= kMaxRoomLevels; ++k) {
        const std::uint64_t countAt = size - 4 * k - 4;
        if (u32At(bytes, countAt) != k) continue;
        std::map<std::int16_t, std::uint16_t> table;
        // A final word of zero is read as an empty table and ends the search.
        if (k == 0) return table;
        auto r = readerOf(bytes.subspan(countAt + 4));
        bool rising = true;
        // Starting at -1 lets room 0 come first. Rooms are compared as unsigned numbers, so 0xFFFF
        // sorts last, and a repeated room fails as well as a falling one.
        int previous = -1;
        for (std::uint64_t i = 0; i < k && rising; ++i) {
            const std::uint16_t room = r.readU16();
            const std::uint16_t level = r.readU16();
            if (int(room) <= previous) rising = false;
            previous = room;
            // The key goes back to signed to match the argument of roomLevel. The map is new for
            // each k, so a rejected count leaves nothing behind.
            table[static_cast<std::int16_t>(room)] = level;
        }
        if (rising) return table;
    }
    return {};
}

} // namespace

std::int16_t LotDescription::roomLevel(std::int16_t room) const {
    // Room 0 is answered before the lookup, so a stored level for it has no effect here.
    if (room == 0) return 100;
    const auto it = roomLevels.find(room);
    return it == roomLevels.end() ? std::int16_t(100) : static_cast<std::int16_t>(it->second);
}

LotDescription readLotDescription(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    LotDescription d;
    d.version = r.readU16();
    const std::uint16_t sub = r.readU16();
    d.width = r.readU32();
    d.depth = r.readU32();
    d.lotType = r.readU8();
    d.lotByte2 = r.readU8();
    d.creationOrientation = r.readU8();
    if (sub >= 5) d.flags = r.readU32();
    if (sub >= 6) {
        d.name = readText(r);
        d.description = readText(r);
    }
    // The words are stepped over, not kept. The product is made in 64 bits because a count of
    // 0x40000000 times 4 would wrap to 0 in 32.
    if (sub >= 4) r.skip(std::uint64_t(r.readU32()) * 4);
    // Subversions 7 to 11 add 4 + 4 + 9 + 4 + 1 = 22 bytes, the same block the exact body keeps
    // whole as lateFields.
    if (sub >= 7) r.readU32();
    if (sub >= 8) r.readU32();
    if (sub >= 9) {
        d.sub9Byte = r.readU8();
        d.sub9WordA = r.readU32();
        d.sub9WordB = r.readU32();
    }
    if (sub >= 10) r.readU32();
    if (sub >= 11) r.readU8();
    // Read only to move past it; otherwise x would be taken from the text's length.
    if (d.version < 10) readText(r);
    d.x = r.readU32();
    d.y = r.readU32();
    d.elevation = readF32(r);
    if (d.version < 12) r.readU32();
    d.lotNumber = r.readU32();
    // Records before version 8 have no separate turn for the placed lot, so the creation turn
    // stands in.
    d.orientation = d.version >= 8 ? r.readU8() : d.creationOrientation;
    if (d.version >= 11) d.thirdText = readText(r);
    if (d.version > 12) r.readU8();
    if (d.version > 13) d.word14 = r.readU32();
    if (d.version >= 18) {
        // A runtime_error in this part costs only word18 and the entries; the fields above are
        // kept. The same error raised earlier leaves the function.
        try {
            d.word18 = r.readU32();
            r.readU8();
            r.readU32();
            r.readU32();
            // 16 is the stored size of one Entry, four u32 words.
            const std::size_t count = readSignedCount(r, 16);
            d.entries.reserve(count);
            for (std::size_t i = 0; i < count; ++i) d.entries.push_back(readEntry(r));
        } catch (const std::runtime_error&) {
            d.word18 = 0;
            d.entries.clear();
        }
        // The search takes the whole record, not the reader's position, so it still runs when the
        // entries could not be read.
        d.roomLevels = scanRoomLevels(bytes);
    }
    return d;
}

// On false the reader stands partway through the record and body is partly filled, so callers must
// discard both.
bool readDescriptionBody(BinaryReader& r, TextForm form, LotDescriptionBody& body) {
    if (r.readU16() != kExactSubversion) return false;
    body.width = r.readU32();
    body.depth = r.readU32();
    body.lotType = r.readU8();
    body.lotByte2 = r.readU8();
    body.creationOrientation = r.readU8();
    body.flags = r.readU32();
    for (std::string* text : {&body.name, &body.description}) {
        if (form == TextForm::counted) {
            *text = readText(r);
            continue;
        }
        auto shortText = readShortText(r);
        if (!shortText) return false;
        *text = std::move(*shortText);
    }
    body.wordList.resize(r.readCount(4));
    for (auto& w : body.wordList) w = r.readU32();
    // The 22 bytes are copied without being interpreted, which lets writeDescriptionBody put them
    // back unchanged.
    const auto late = r.view(body.lateFields.size());
    std::memcpy(body.lateFields.data(), late.data(), late.size());
    return true;
}

std::optional<ExactLotDescription> readExactLotDescription(std::span<const std::byte> bytes) {
    return readExactly([&]() -> std::optional<ExactLotDescription> {
        auto r = readerOf(bytes);
        ExactLotDescription d;
        if (r.readU16() != kExactVersion) return std::nullopt;
        if (!readDescriptionBody(r, TextForm::counted, d.body)) return std::nullopt;
        d.x = r.readU32();
        d.y = r.readU32();
        // Kept as raw bits, so no float conversion can alter them before they are written again.
        d.elevation = r.readU32();
        d.lotNumber = r.readU32();
        d.orientation = r.readU8();
        d.thirdText = readText(r);
        // This byte has no member and the writer puts 0 there, so any other value would be lost.
        if (r.readU8() != 0) return std::nullopt;
        d.word14 = r.readU32();
        d.word18 = r.readU32();
        d.byte18 = r.readU8();
        d.word18b = r.readU32();
        d.word18c = r.readU32();
        d.entries.resize(readSignedCount(r, 16));
        for (auto& e : d.entries) e = readEntry(r);
        // Here the table is read forward, straight after the entries, and pairs keep their order
        // and duplicates, unlike the map of the tolerant reader.
        d.roomLevels.resize(readSignedCount(r, 4));
        for (auto& [room, level] : d.roomLevels) {
            room = static_cast<std::int16_t>(r.readU16());
            level = r.readU16();
        }
        // Bytes left over have no place in the struct and would vanish on writing.
        if (r.remaining() != 0) return std::nullopt;
        return d;
    });
}

std::optional<LotDescriptionBody> readLotPackageDescription(std::span<const std::byte> bytes) {
    return readExactly([&]() -> std::optional<LotDescriptionBody> {
        if (bytes.size() < 64) return std::nullopt;
        LotDescriptionBody body;
        std::memcpy(body.header.data(), bytes.data(), 64);
        auto r = readerOf(bytes);
        // The copy above did not move the reader, so it has to pass the header itself.
        r.skip(64);
        if (!readDescriptionBody(r, TextForm::shortLength, body)) return std::nullopt;
        if (r.remaining() != 0) return std::nullopt;
        return body;
    });
}

void writeText(std::vector<std::byte>& out, std::string_view text, TextForm form) {
    if (form == TextForm::counted) {
        appendCountedText(out, text, "lot description: a text is too long to write");
    } else {
        // readShortText refuses a padded length, so a text can be read back only if its length is
        // in the fewest groups.
        appendVarLength(out, text.size());
        appendBytes(out, text);
    }
}

void writeDescriptionBody(std::vector<std::byte>& out, const LotDescriptionBody& body, TextForm form) {
    // Done before the first append and before the size is cast to 32 bits below.
    checkListLength(body.wordList.size(), "lot description: a list is too long to write");
    appendU16(out, kExactSubversion);
    appendU32(out, body.width);
    appendU32(out, body.depth);
    appendU8(out, body.lotType);
    appendU8(out, body.lotByte2);
    appendU8(out, body.creationOrientation);
    appendU32(out, body.flags);
    writeText(out, body.name, form);
    writeText(out, body.description, form);
    appendU32(out, static_cast<std::uint32_t>(body.wordList.size()));
    for (auto w : body.wordList) appendU32(out, w);
    appendBytes(out, body.lateFields);
}

std::vector<std::byte> writeLotDescription(const ExactLotDescription& d) {
    checkListLength(d.entries.size(), "lot description: a list is too long to write");
    checkListLength(d.roomLevels.size(), "lot description: a list is too long to write");
    std::vector<std::byte> out;
    appendU16(out, kExactVersion);
    writeDescriptionBody(out, d.body, TextForm::counted);
    appendU32(out, d.x);
    appendU32(out, d.y);
    appendU32(out, d.elevation);
    appendU32(out, d.lotNumber);
    appendU8(out, d.orientation);
    writeText(out, d.thirdText, TextForm::counted);
    // The fixed zero that readExactLotDescription insists on.
    appendU8(out, 0);
    appendU32(out, d.word14);
    appendU32(out, d.word18);
    appendU8(out, d.byte18);
    appendU32(out, d.word18b);
    appendU32(out, d.word18c);
    appendU32(out, static_cast<std::uint32_t>(d.entries.size()));
    for (const auto& e : d.entries)
        for (auto w : e) appendU32(out, w);
    appendU32(out, static_cast<std::uint32_t>(d.roomLevels.size()));
    for (const auto& [room, level] : d.roomLevels) {
        appendI16(out, room);
        appendU16(out, level);
    }
    return out;
}

} // namespace ts2::lotdesc
