/*
 * Decodes four small binary records, each by one function that walks its bytes front to back
 * through a byte reader and returns a filled value. No state is shared between the calls. Element
 * counts come from the data, so each is checked, or its reservation limited, before memory is set
 * aside.
 */
#include "formats/constants.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "formats/binary_reader.hpp"
#include "formats/resource_name.hpp"

namespace ts2::fcns {

// Compares names exactly, including case, and scans in file order. The result is the raw float
// bits, so 0x3F800000 stands for 1.0 and the caller must convert it.
std::optional<std::uint32_t> Constants::value(std::string_view constantName) const {
    for (const auto& [n, v] : constants)
        if (n == constantName) return v;
    return std::nullopt;
}

Constants readConstants(std::span<const std::byte> bytes) {
    constexpr std::uint32_t kSignature = 0x46434E53; // "SNCF"
    BinaryReader reader = readerOf(bytes);
    Constants out;
    out.name = readResourceName(reader);
    if (reader.readU32() != kSignature) throw std::runtime_error("FCNS: bad signature");
    out.version = reader.readU32();
    reader.skip(4);
    const std::uint32_t count = reader.readU32();
    reader.checkCount(count, 6); // length byte, value and the byte after it at least
    out.constants.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The inner call takes the length byte first, so the text read starts right after it.
        std::string constantName = reader.readBytes(reader.readU8());
        const std::uint32_t value = reader.readU32();
        reader.skip(1);
        out.constants.emplace_back(std::move(constantName), value);
    }
    return out;
}

} // namespace ts2::fcns

namespace ts2::objf {

std::vector<FunctionEntry> readFunctionTable(std::span<const std::byte> bytes) {
    constexpr std::uint32_t kMaxFunctions = 1024;
    BinaryReader reader = readerOf(bytes);
    reader.skip(76); // name and three words the table does not need
    const std::uint32_t count = reader.readU32();
    if (count > kMaxFunctions) throw std::runtime_error("OBJf: too many functions");
    std::vector<FunctionEntry> entries;
    // Reserves no more than the remaining bytes can hold: a count of 1000 with 40 bytes left
    // reserves 10 entries.
    entries.reserve(std::min<std::uint64_t>(count, reader.remaining() / 4));
    for (std::uint32_t i = 0; i < count; ++i) {
        FunctionEntry e;
        e.firstTree = reader.readU16();
        e.actionTree = reader.readU16();
        entries.push_back(e);
    }
    return entries;
}

} // namespace ts2::objf

namespace ts2::bcon {

ConstantTable readConstantTable(std::span<const std::byte> bytes) {
    BinaryReader reader = readerOf(bytes);
    if (bytes.size() < 66) reader.skip(66); // the byte reader's end-of-data error
    ConstantTable out;
    out.name = readResourceName(reader);
    const std::uint16_t word = reader.readU16();
    // One word carries both fields: 0x8003 gives a set flag and three values.
    out.flag = (word & 0x8000) != 0;
    const std::uint32_t count = word & 0x7FFF;
    out.values.reserve(std::min<std::uint64_t>(count, reader.remaining() / 2));
    for (std::uint32_t i = 0; i < count; ++i) out.values.push_back(static_cast<std::int16_t>(reader.readU16()));
    return out;
}

} // namespace ts2::bcon

namespace ts2::glob {

SemiGlobalReference readSemiGlobalReference(std::span<const std::byte> bytes) {
    BinaryReader reader = readerOf(bytes);
    if (bytes.size() < 65) reader.skip(65); // the byte reader's end-of-data error
    SemiGlobalReference out;
    out.name = readResourceName(reader);
    const std::uint8_t length = reader.readU8();
    if (reader.remaining() >= length) {
        out.groupName = reader.readBytes(length);
    } else {
        // Not a counted text: a zero-terminated one that starts at the length byte.
        const char* p = reinterpret_cast<const char*>(bytes.data()) + kResourceNameSize;
        const std::size_t n = bytes.size() - kResourceNameSize;
        const void* zero = std::memchr(p, 0, n);
        out.groupName.assign(p, zero ? static_cast<const char*>(zero) - p : n);
    }
    return out;
}

} // namespace ts2::glob
