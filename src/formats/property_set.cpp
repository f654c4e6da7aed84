/*
 * Reads property sets from binary or XML and writes both forms. Reading has two paths. readEntries
 * looks at the first bytes, picks a form and flattens the entries to pairs of key and text,
 * keeping what it gathered when it meets something it cannot follow; textMap and uintValue serve
 * lookups on that view. The other path, read, accepts binary only, keeps the types and yields
 * either a whole set or nothing. writeBinary and writeXml start from such a typed set and throw on
 * content they cannot represent.
 */
#include "formats/property_set.hpp"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "formats/byte_append.hpp"
#include "formats/xml_entities.hpp"

namespace ts2::propertyset {
namespace {

constexpr std::string_view kZeroByte = "property set: a text with a zero byte cannot be written";
constexpr std::string_view kUnwritableType = "property set: a type the game does not write";

[[noreturn]] void fail(std::string_view text) { throw std::runtime_error(std::string(text)); }

// Just the four id bytes decide, in little-endian order; anything else, empty input included, is
// treated as XML by readEntries.
bool isBinary(std::span<const std::byte> bytes) {
    return bytes.size() >= 4 && bytes[0] == std::byte{0xE0} && bytes[1] == std::byte{0x50} &&
           bytes[2] == std::byte{0xE7} && bytes[3] == std::byte{0xCB};
}

bool isXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimXml(std::string_view s) {
    while (!s.empty() && isXmlBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlBlank(s.back())) s.remove_suffix(1);
    return s;
}

float floatOf(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// A plain scan for opening tags, not an XML parser. Closing tags begin with `</` and so never
// match the search. A cut-off document ends the scan, and the entries found before it are
// returned.
TextEntries readXmlEntries(std::string_view doc) {
    TextEntries out;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = doc.find("<Any", pos);
        if (start == std::string_view::npos) break;
        const std::size_t gt = doc.find('>', start);
        if (gt == std::string_view::npos) break;
        const std::string_view tag = doc.substr(start, gt - start);
        const std::size_t valueStart = gt + 1;

        std::optional<std::string_view> key;
        // The mark itself is four characters, so a tag must be longer to carry a key. An empty key
        // still counts as a key; a tag without one is skipped.
        if (tag.size() > 4) {
            const std::size_t k = tag.find("key=\"");
            if (k != std::string_view::npos && k + 5 < tag.size()) {
                const std::size_t close = tag.find('"', k + 5);
                if (close != std::string_view::npos) key = tag.substr(k + 5, close - (k + 5));
            }
        }
        if (!key) {
            pos = valueStart;
            continue;
        }
        // The tag text excludes its `>`, so a final slash means a self-closing element, which
        // gives an empty value.
        if (tag.back() == '/') {
            out.emplace_back(std::string(*key), std::string());
            pos = valueStart;
            continue;
        }
        if (doc.size() < valueStart + 2) break;
        const std::size_t close = doc.find("</", valueStart);
        if (close == std::string_view::npos) break;
        out.emplace_back(std::string(*key), unescapeXml(trimXml(doc.substr(valueStart, close - valueStart))));
        // Continues at the closing tag, which cannot be mistaken for the next entry.
        pos = close;
    }
    return out;
}

// The exact decimal expansion of a float (every float's value has at most 149
// decimals), split into its integer digits and its fraction digits.
void exactDecimal(double magnitude, std::string& integer, std::string& fraction) {
    // The caller admits only magnitudes below 10,000,000: at most 7 integer digits, the point and
    // 160 decimals make 168 characters, which fit. to_chars adds no terminator, so the length
    // comes from the returned pointer.
    char buffer[16 + 160];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 160);
    const std::string_view text(buffer, static_cast<std::size_t>(r.ptr - buffer));
    const std::size_t dot = text.find('.');
    integer = std::string(text.substr(0, dot));
    fraction = dot == std::string_view::npos ? std::string() : std::string(text.substr(dot + 1));
}

} // namespace

// Doubles as the test for writable types: both writers refuse a type for which this returns an
// empty name.
std::string_view typeName(std::uint32_t type) {
    switch (type) {
    case kAnyBoolean: return "AnyBoolean";
    case kAnyUint32: return "AnyUint32";
    case kAnySint32: return "AnySint32";
    case kAnyFloat32: return "AnyFloat32";
    case kAnyString: return "AnyString";
    case kAnyStringSet: return "AnyStringSet";
    default: return {};
    }
}

std::string unescapeXml(std::string_view text) { return unescapeXmlEntities(text); }

// Appends to `out` and leaves what is there alone. Ampersands are always escaped, so text that
// already holds `&lt;` becomes `&amp;lt;` and reads back as it was. The zero byte is refused
// before anything is appended.
void escapeXml(std::string& out, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) fail(kZeroByte);
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out.push_back(c);
        }
    }
}

// The lenient counterpart of read: it tests neither id nor version, takes any nonzero boolean as
// true and ignores bytes after the last entry. Errors thrown by the reader go to the caller.
TextEntries readBinaryEntries(std::span<const std::byte> bytes) {
    BinaryReader reader = readerOf(bytes);
    reader.skip(6); // id and version, neither tested here
    const std::uint32_t count = reader.readU32();
    TextEntries out;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t type = reader.readU32();
        std::string key = reader.readBytes(reader.readU32());
        std::string value;
        switch (type) {
        case kAnyString: value = reader.readBytes(reader.readU32()); break;
        case kAnySint32: value = fmt::format("{}", static_cast<std::int32_t>(reader.readU32())); break;
        // Six decimals are always printed, so 0.5 becomes 0.500000. This differs from the digits
        // formatFloat gives for XML.
        case kAnyFloat32: value = fmt::format("{:f}", static_cast<double>(floatOf(reader.readU32()))); break;
        case kAnyBoolean: value = reader.readU8() ? "true" : "false"; break;
        case kAnyUint32: value = fmt::format("{}", reader.readU32()); break;
        default: return out; // string sets and unknown types end the text view
        }
        out.emplace_back(std::move(key), std::move(value));
    }
    return out;
}

TextEntries readEntries(std::span<const std::byte> bytes) {
    if (isBinary(bytes)) return readBinaryEntries(bytes);
    return readXmlEntries(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::map<std::string, std::string> textMap(std::span<const std::byte> bytes) {
    std::map<std::string, std::string> map;
    // When a key occurs more than once, the last entry wins.
    for (auto& [key, value] : readEntries(bytes)) map.insert_or_assign(std::move(key), std::move(value));
    return map;
}

// Returns 0 for a missing key, for text that does not start with a digit, such as `-1` or `true`,
// and for numbers over 32 bits. Reading stops at the first other character, so `12abc` gives 12
// and `0x1F` gives 31.
std::uint32_t uintValue(const std::map<std::string, std::string>& map, std::string_view key) {
    const auto it = map.find(std::string(key));
    if (it == map.end()) return 0;
    std::string_view text = it->second;
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else break;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        ++digits;
        // Testing after each digit keeps the 64-bit value from wrapping however long the text is:
        // 4294967295 is accepted, 4294967296 gives 0.
        if (value > 0xFFFFFFFFull) return 0;
    }
    return digits ? static_cast<std::uint32_t>(value) : 0;
}

// A length-prefixed text. One with a zero byte is rejected, since neither writer could write it
// again.
std::optional<std::string> readText(BinaryReader& reader) {
    std::string text = reader.readBytes(reader.readU32());
    if (text.find('\0') != std::string::npos) return std::nullopt;
    return text;
}

std::optional<PropertySet> read(std::span<const std::byte> bytes) {
    try {
        BinaryReader reader = readerOf(bytes);
        if (reader.readU32() != kSetId || reader.readU8() != 2 || reader.readU8() != 0) return std::nullopt;
        // The smallest entry is a boolean with an empty key: 4 bytes of type, 4 of key length and
        // 1 of value. The count is limited this way before it sizes the list.
        const std::uint32_t count = reader.readCount(9); // every entry needs at least 9 bytes
        PropertySet set;
        set.entries.resize(count);
        for (auto& e : set.entries) {
            e.type = reader.readU32();
            auto key = readText(reader);
            if (!key) return std::nullopt;
            e.key = std::move(*key);
            switch (e.type) {
            case kAnyBoolean:
                e.value = reader.readU8();
                // writeBinary stores every nonzero boolean as 1, so a 2 accepted here would not be
                // written back as the same byte.
                if (e.value > 1) return std::nullopt;
                break;
            case kAnyUint32:
            case kAnySint32:
            case kAnyFloat32: e.value = reader.readU32(); break;
            case kAnyString: {
                auto text = readText(reader);
                if (!text) return std::nullopt;
                e.text = std::move(*text);
                break;
            }
            case kAnyStringSet: {
                // Even an empty text takes 4 length bytes, which bounds the count before memory is
                // reserved for it.
                const std::uint32_t n = reader.readCount(4);
                e.texts.reserve(n);
                for (std::uint32_t i = 0; i < n; ++i) {
                    auto text = readText(reader);
                    if (!text) return std::nullopt;
                    e.texts.push_back(std::move(*text));
                }
                break;
            }
            default: return std::nullopt;
            }
        }
        // Leftover bytes mean the input was not just this set, so the whole result is refused.
        if (reader.remaining() != 0) return std::nullopt;
        return set;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

void writeText(std::vector<std::byte>& out, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) fail(kZeroByte);
    if (text.size() > 0xFFFFFFFFull) fail("a text is too long to write");
    appendU32(out, static_cast<std::uint32_t>(text.size()));
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    out.insert(out.end(), p, p + text.size());
}

std::vector<std::byte> writeBinary(const PropertySet& set) {
    if (set.entries.size() > 0x7FFFFFFF) fail("a list is too long to write");
    std::vector<std::byte> out;
    appendU32(out, kSetId);
    out.push_back(std::byte{0x02});
    out.push_back(std::byte{0x00});
    appendU32(out, static_cast<std::uint32_t>(set.entries.size()));
    for (const auto& e : set.entries) {
        // Checked before the value is written, so the default case below sees only the two integer
        // types and floats, each stored as its raw 32 bits.
        if (typeName(e.type).empty()) fail(kUnwritableType);
        appendU32(out, e.type);
        writeText(out, e.key);
        switch (e.type) {
        case kAnyBoolean: out.push_back(std::byte{e.value != 0 ? std::uint8_t{1} : std::uint8_t{0}}); break;
        case kAnyString: writeText(out, e.text); break;
        case kAnyStringSet:
            if (e.texts.size() > 0x7FFFFFFF) fail("a list is too long to write");
            appendU32(out, static_cast<std::uint32_t>(e.texts.size()));
            for (const auto& t : e.texts) writeText(out, t);
            break;
        default: appendU32(out, e.value); break;
        }
    }
    return out;
}

// Gives up to 10 decimals, cut off and not rounded: 0.1f is exactly 0.10000000149011..., which
// becomes 0.1000000014. Throws for infinities, NaN, negative zero and magnitudes from 10,000,000
// up.
std::string formatFloat(float value) {
    if (!std::isfinite(value) || std::fabs(value) >= 10000000.0f || (value == 0.0f && std::signbit(value)))
        fail("property set: a float the game's digits are not known for");
    if (value == 0.0f) return "0";
    std::string out;
    const double magnitude = std::fabs(static_cast<double>(value));
    if (value < 0) out.push_back('-');
    std::string integer, fraction;
    exactDecimal(magnitude, integer, fraction);
    out += integer; // "0" below 1, else the integer digits without leading zeros
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (!fraction.empty()) {
        // Below 1 the leading zeros of the fraction come before the 10 digits kept.
        const std::size_t zeros = magnitude < 1.0 ? fraction.find_first_not_of('0') : 0;
        // Trailing zeros are gone, so the fraction holds a nonzero digit and the search for it
        // succeeds. For 0.05f one leading zero is found, 11 digits are kept, and the result is
        // 0.05000000074.
        out.push_back('.');
        out.append(fraction, 0, zeros + 10);
    }
    return out;
}

// Produces the whole document in memory. Nothing is returned if any entry is refused, because the
// exception discards the partial text.
std::vector<std::byte> writeXml(const PropertySet& set) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cGZPropertySetString";
    if (set.entries.empty()) {
        out += "/>";
    } else {
        out += ">";
        for (const auto& e : set.entries) {
            const std::string_view name = typeName(e.type);
            if (name.empty()) fail(kUnwritableType);
            out += "\n  <";
            out += name;
            out += " key=\"";
            escapeXml(out, e.key);
            out += fmt::format("\" type=\"0x{:08x}\"", e.type);
            // Sets are finished here, with their texts as child elements or self-closing when
            // empty, and skip the single-value code below.
            if (e.type == kAnyStringSet) {
                if (e.texts.empty()) {
                    out += "/>";
                    continue;
                }
                out += ">";
                for (const auto& t : e.texts) {
                    out += "\n    <Element>";
                    escapeXml(out, t);
                    out += "</Element>";
                }
                out += "\n  </AnyStringSet>";
                continue;
            }
            out += ">";
            switch (e.type) {
            case kAnyString: escapeXml(out, e.text); break;
            case kAnySint32: out += fmt::format("{}", static_cast<std::int32_t>(e.value)); break;
            case kAnyUint32: out += fmt::format("{}", e.value); break;
            case kAnyBoolean: out += e.value != 0 ? "true" : "false"; break;
            // Only floats get here: unknown types have thrown and sets have moved on to the next
            // entry. formatFloat can still throw for the value.
            default: out += formatFloat(floatOf(e.value)); break;
            }
            out += "</";
            out += name;
            out += ">";
        }
        out += "\n</cGZPropertySetString>";
    }
    const auto* p = reinterpret_cast<const std::byte*>(out.data());
    return std::vector<std::byte>(p, p + out.size());
}

} // namespace ts2::propertyset
