// The neighborhood's records: the neighborhood record and game-wide inventory,
// relationships, wants and fears, family ties, the DNA index and next neighbor id, data
// tables, terrain and neighborhood objects, and the lot's word groups, chosen by the
// first input byte. A record an exact reader accepts must write back to the same bytes.
#include "formats/data_tables.hpp"
#include "formats/dna_index.hpp"
#include "formats/family_ties.hpp"
#include "formats/neighborhood.hpp"
#include "formats/neighborhood_terrain.hpp"
#include "formats/relationship.hpp"
#include "formats/wants_and_fears.hpp"
#include "formats/word_groups.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

void same(std::span<const std::byte> in, const std::vector<std::byte>& out) {
    if (!std::equal(in.begin(), in.end(), out.begin(), out.end())) __builtin_trap();
}

void neighborhood(std::span<const std::byte> b) {
    if (auto n = ts2::ngbh::readExactNeighborhood(b)) same(b, ts2::ngbh::writeNeighborhood(*n));
    if (auto inv = ts2::ngbh::readInventory(b)) same(b, ts2::ngbh::writeInventory(*inv));
    ts2::ngbh::readNeighborhood(b);
}

void relationship(std::span<const std::byte> b) {
    if (auto v = ts2::srel::readExactRelationship(b)) same(b, ts2::srel::writeRelationship(*v));
    ts2::srel::readRelationship(b);
}

void wants(std::span<const std::byte> b) {
    if (auto s = ts2::swaf::readExactWantsAndFears(b)) same(b, ts2::swaf::writeWantsAndFears(*s));
    std::uint64_t left = 0;
    ts2::swaf::readExactWantsAndFears(b, &left);
    const auto s = ts2::swaf::readWantsAndFears(b);
    s.slotCounts();
}

void ties(std::span<const std::byte> b) {
    if (auto ids = ts2::ngbh::readDnaIndex(b)) same(b, ts2::ngbh::writeDnaIndex(*ids));
    if (auto id = ts2::ngbh::readNextNeighborId(b)) same(b, ts2::ngbh::writeNextNeighborId(*id));
    ts2::lotrecords::readWordGroups(b);
    const auto f = ts2::famt::readFamilyTies(b);
    if (f.version == 1 && f.bytesLeft == 0) same(b, ts2::famt::writeFamilyTies(f));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    try {
        switch (data[0] % 7) {
        case 0: neighborhood(bytes); break;
        case 1: relationship(bytes); break;
        case 2: wants(bytes); break;
        case 3: ties(bytes); break;
        case 4: ts2::datatables::readDataTables(bytes); break;
        case 5: ts2::nhoodterrain::readNeighborhoodTerrain(bytes); break;
        case 6: ts2::nhoodobjects::readNeighborhoodObjects(bytes); break;
        }
    } catch (const std::runtime_error&) {}
    return 0;
}
