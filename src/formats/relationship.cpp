/*
 * Reads and writes a short list of signed values behind a version word and a count.
 * readRelationship takes two versions and reports how many bytes it left unread, while
 * readExactRelationship accepts only the layout that writeRelationship produces. All three hold to
 * the same limit on the count.
 */
#include "formats/relationship.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_writer.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace ts2::srel {

Relationship readRelationship(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    Relationship rel;
    rel.version = r.readU32();
    if (rel.version != 2 && rel.version != 3)
        throw std::runtime_error(fmt::format("srel: unsupported version {}", static_cast<std::int32_t>(rel.version)));
    const std::uint32_t count = r.readU32();
    // Checked before the resize, so a corrupt count can't ask for gigabytes.
    if (count > kLargestCount) throw std::runtime_error("srel: too many values");
    rel.values.resize(count);
    for (auto& v : rel.values) v = static_cast<std::int32_t>(r.readU32());
    rel.bytesLeft = r.remaining();
    return rel;
}

std::optional<std::vector<std::int32_t>> readExactRelationship(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    // The size test comes first, so a short input gives an empty result before any read is tried.
    if (r.remaining() < 8 || r.readU32() != 2) return std::nullopt;
    const std::uint32_t count = r.readU32();
    // Three values, for example, need exactly 12 bytes after the count.
    if (count > kLargestCount || r.remaining() != std::uint64_t(count) * 4) return std::nullopt;
    std::vector<std::int32_t> values(count);
    for (auto& v : values) v = static_cast<std::int32_t>(r.readU32());
    return values;
}

std::vector<std::byte> writeRelationship(std::span<const std::int32_t> values) {
    if (values.size() > kLargestCount) throw std::runtime_error("srel: too many values to write");
    std::vector<std::byte> out;
    appendU32(out, 2);
    appendU32(out, static_cast<std::uint32_t>(values.size()));
    for (std::int32_t v : values) appendI32(out, v);
    return out;
}

} // namespace ts2::srel
