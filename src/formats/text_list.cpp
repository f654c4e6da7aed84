/*
 * Reads the stored forms of a text list into one common structure and writes that structure back
 * in the newest form. The reader takes the name, then a format code that decides both where the
 * entry count lies and which fields an entry has. The writer ignores the format a list was read
 * from, and checks names, texts and the count before it stores them.
 */
#include "formats/text_list.hpp"

#include <stdexcept>

#include "formats/binary_reader.hpp"
#include "formats/resource_name.hpp"

namespace ts2::str {

void fail(std::string_view detail) { throw std::runtime_error("STR#: " + std::string(detail)); }

TextList readTextList(std::span<const std::byte> bytes) {
    BinaryReader reader = readerOf(bytes);
    TextList list;
    list.name = readResourceName(reader);
    // Data too short for a format code gives an empty list with its name, not an error.
    if (bytes.size() < 66) return list;

    const std::uint16_t code = reader.readU16();
    std::uint32_t count = 0;
    if (code == kFormatTexts || code == kFormatDescribed || code == kFormatLanguages) {
        list.format = code;
        count = reader.readU16();
    } else if ((code & 0xFF) == 0) {
        // The code's high byte is itself the count, with no count word after it: 0x0500 means 5
        // entries.
        list.format = kFormatCounted;
        count = code >> 8;
    } else {
        list.format = code;
        // Not an error: a caller must look at formatKnown to tell this from a list that is really
        // empty.
        list.formatKnown = false;
        return list;
    }
    // Each entry takes at least one byte, a length or a terminator, so a larger count can't be
    // true. This also bounds the reserve below.
    if (count > reader.remaining()) fail("entry count larger than the data");
    list.entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Entry e;
        switch (list.format) {
        case kFormatCounted: e.text = reader.readBytes(reader.readU8()); break;
        case kFormatTexts: e.text = reader.readZeroTerminated(); break;
        case kFormatDescribed:
            e.text = reader.readZeroTerminated();
            e.description = reader.readZeroTerminated();
            break;
        // Only kFormatLanguages gets here, as unknown codes returned earlier. The other formats
        // leave the language at its default of 1.
        default:
            e.language = reader.readU8();
            e.text = reader.readZeroTerminated();
            e.description = reader.readZeroTerminated();
            break;
        }
        list.entries.push_back(std::move(e));
    }
    return list;
}

// The pointers lead into list.entries, so adding or removing entries can invalidate them.
std::vector<const Entry*> entriesOfLanguage(const TextList& list, std::uint8_t language) {
    std::vector<const Entry*> out;
    for (const auto& e : list.entries)
        if (e.language == language) out.push_back(&e);
    return out;
}

void writeText(std::vector<std::byte>& out, std::string_view text) {
    // The reader would end the text at that zero and take the remainder for the next field.
    if (text.find('\0') != std::string_view::npos) fail("a text with a zero byte cannot be written");
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    out.insert(out.end(), p, p + text.size());
    out.push_back(std::byte{0});
}

std::vector<std::byte> writeTextList(const TextList& list) {
    if (list.name.size() > kResourceNameSize || list.name.find('\0') != std::string::npos)
        fail("a name the game cannot write");
    if (list.entries.size() > 0xFFFF) fail("too many entries to write");
    std::vector<std::byte> out;
    const auto* name = reinterpret_cast<const std::byte*>(list.name.data());
    out.insert(out.end(), name, name + list.name.size());
    // Pads the name with zeros to its fixed width. This works only while the buffer holds nothing
    // but the name.
    out.resize(kResourceNameSize, std::byte{0});
    out.push_back(std::byte{0xFD});
    out.push_back(std::byte{0xFF});
    // Low byte first, as the reader expects: 300 entries are written as 2C 01.
    out.push_back(std::byte(list.entries.size() & 0xFF));
    out.push_back(std::byte(list.entries.size() >> 8));
    // Entries keep the order they were given: the game's own lists add languages at the end
    // (35 before 26), and an edited list must write back byte for byte.
    for (const Entry& e : list.entries) {
        out.push_back(std::byte{e.language});
        writeText(out, e.text);
        writeText(out, e.description);
    }
    return out;
}

} // namespace ts2::str
