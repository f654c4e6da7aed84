/*
 * Reads a family record field by field, with version tests deciding which words are present, and
 * writes it back in the newest layout. Fields an old record lacks are filled from a related field
 * or keep their defaults, so callers needn't look at the version.
 */
#include "formats/family.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_writer.hpp"

#include <stdexcept>

namespace ts2::fami {

Family readFamily(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    Family f;
    f.magic = r.readU32();
    if (f.magic != kMagic) throw std::runtime_error("fami: bad magic");
    f.version = r.readU32();
    if (f.version < 7) throw std::runtime_error("fami: version too old");
    f.word2 = r.readU32();
    f.homeLot = r.readU32();
    // Before version 80 there is one lot word, so the home lot stands in for the current one.
    f.currentLot = f.version >= 80 ? r.readU32() : f.homeLot;
    if (f.version >= 85) f.vacationLot = r.readU32();
    f.word6 = r.readU32();
    f.funds = r.readU32();
    if (f.version < 77) r.readU32(); // a word older versions kept, dropped
    f.word8 = r.readU32();
    f.word9 = r.readU32();
    const std::uint32_t count = r.readU32();
    if (count > kMaxMembers) throw std::runtime_error("fami: too many members");
    // Tested before the resize, so a false count can't allocate for members that aren't there.
    if (count > r.remaining() / 4) throw std::runtime_error("BinaryReader: unexpected end of data");
    f.members.resize(count);
    for (auto& m : f.members) m = r.readU32();
    if (f.version > 74) f.trailer1 = r.readU32();
    if (f.version > 78) f.trailer2 = r.readU32();
    f.lastSavedFunds = f.version >= 81 ? r.readU32() : f.funds;
    f.bytesLeft = r.remaining();
    return f;
}

std::vector<std::byte> writeFamily(const Family& f) {
    checkListLength(f.members.size());
    std::vector<std::byte> out;
    // Fourteen fixed words make 56 bytes, plus 4 per member.
    out.reserve(56 + 4 * f.members.size());
    appendU32(out, kMagic);
    appendU32(out, kWrittenVersion);
    // The order here is the file's order and must match what readFamily expects at version 85.
    for (std::uint32_t w : {f.word2, f.homeLot, f.currentLot, f.vacationLot, f.word6, f.funds, f.word8, f.word9})
        appendU32(out, w);
    appendU32(out, static_cast<std::uint32_t>(f.members.size()));
    for (std::uint32_t m : f.members) appendU32(out, m);
    appendU32(out, f.trailer1);
    appendU32(out, f.trailer2);
    appendU32(out, f.lastSavedFunds);
    return out;
}

} // namespace ts2::fami
