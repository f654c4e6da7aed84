/*
 * Reads a lot's word groups strictly: input that departs from the one accepted form gives an empty
 * result, not an exception.
 */
#include "formats/word_groups.hpp"

#include "formats/binary_reader.hpp"

#include <stdexcept>

namespace ts2::lotrecords {

namespace {

// Thrown and caught within readWordGroups, so each failed check ends in the same empty result.
struct NotWritten {};

} // namespace

std::optional<WordGroups> readWordGroups(std::span<const std::byte> bytes) {
    try {
        BinaryReader r = readerOf(bytes);
        for (int i = 0; i < 64; ++i)
            if (r.readU8() != 0) throw NotWritten{};
        WordGroups g;
        g.groupKind = r.readU32();
        if (g.groupKind != kNineWordGroups && g.groupKind != kFourWordGroups) throw NotWritten{};
        if (r.readU32() != 1) throw NotWritten{};
        // The item size is one whole group: 36 bytes for nine words, 16 for four.
        const std::uint32_t groups = r.readCount(4 * g.width());
        g.words.resize(std::size_t(groups) * g.width());
        for (auto& w : g.words) w = r.readU32();
        if (r.remaining() != 0) throw NotWritten{};
        return g;
    } catch (const NotWritten&) {
        return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace ts2::lotrecords
