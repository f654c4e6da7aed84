/*
 * Reads and writes family ties as nested counted lists: Sims, and under each its ties. Both
 * directions keep the order and any duplicates as given, and share one cap on the counts, so a
 * list too long to be read back is refused on writing.
 */
#include "formats/family_ties.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_writer.hpp"

#include <stdexcept>

namespace ts2::famt {

FamilyTies readFamilyTies(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    FamilyTies f;
    f.version = r.readU32();
    const std::uint32_t simCount = r.readU32();
    if (simCount > kLargestCount) throw std::runtime_error("famt: too many Sims");
    // The lists grow item by item rather than being sized from the count, so memory follows the
    // data actually read.
    for (std::uint32_t i = 0; i < simCount; ++i) {
        SimTies s;
        // Ids are signed 16-bit numbers: a stored 0xFFFF becomes -1.
        s.simId = static_cast<std::int16_t>(r.readU16());
        s.simWord = r.readU32();
        const std::uint32_t tieCount = r.readU32();
        if (tieCount > kLargestCount) throw std::runtime_error("famt: too many ties");
        for (std::uint32_t j = 0; j < tieCount; ++j) {
            Tie t;
            // The enum has a fixed 32-bit base, so numbers without a name survive the cast and are
            // written back unchanged.
            t.tieType = static_cast<TieType>(r.readU32());
            t.otherSim = static_cast<std::int16_t>(r.readU16());
            s.ties.push_back(t);
        }
        f.sims.push_back(std::move(s));
    }
    f.bytesLeft = r.remaining();
    return f;
}

std::vector<std::byte> writeFamilyTies(const FamilyTies& f) {
    if (f.sims.size() > kLargestCount) throw std::runtime_error("FAMT: more Sims than a family ties record can hold");
    // All lists are checked before the first byte is produced.
    for (const SimTies& s : f.sims)
        if (s.ties.size() > kLargestCount)
            throw std::runtime_error("FAMT: more ties than a family ties record can hold");
    std::vector<std::byte> out;
    appendU32(out, 1);
    appendU32(out, static_cast<std::uint32_t>(f.sims.size()));
    for (const SimTies& s : f.sims) {
        appendI16(out, s.simId);
        appendU32(out, s.simWord);
        appendU32(out, static_cast<std::uint32_t>(s.ties.size()));
        for (const Tie& t : s.ties) {
            appendU32(out, static_cast<std::uint32_t>(t.tieType));
            appendI16(out, t.otherSim);
        }
    }
    return out;
}

} // namespace ts2::famt
