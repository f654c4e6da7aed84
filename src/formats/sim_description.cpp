/*
 * Reads two kinds of binary record that carry person data, and writes one of them back.
 * readSimDescription accepts a range of versions, sizes the person data through personDataCount
 * and keeps whatever follows the guid as raw bytes. readNeighbor accepts one fixed set of
 * versions, and writeNeighbor emits the same fields in the same order, so a change to one needs
 * the matching change in the other.
 */
#include "formats/sim_description.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_writer.hpp"

#include <iterator>
#include <stdexcept>

namespace ts2::sdsc {

namespace {

struct CountRow {
    std::uint32_t version;
    std::uint16_t count;
};

// Person data values by the first person data version that holds that many.
constexpr CountRow kCounts[] = {
    {0, 64},   {3, 80},   {6, 81},   {7, 83},   {8, 88},   {9, 89},   {10, 91},  {11, 92},  {12, 102}, {13, 104},
    {14, 107}, {15, 111}, {16, 112}, {17, 118}, {18, 119}, {19, 121}, {20, 122}, {21, 123}, {22, 124}, {23, 144},
    {24, 157}, {25, 158}, {26, 161}, {27, 162}, {28, 163}, {29, 165}, {30, 166}, {31, 167}, {32, 170}, {33, 178},
    {34, 179}, {35, 180}, {36, 186}, {37, 189}, {38, 192}, {39, 193}, {40, 194}, {41, 195}, {42, 199}, {43, 200},
    {44, 200}, {45, 201}, {46, 204}, {48, 216}, {49, 219}, {50, 226}, {51, 228}, {52, 229}, {53, 230}, {54, 231},
};

} // namespace

// Takes the last row whose version is not above dataVersion, so gaps use the row before: 47 gives
// 204 like 46, and anything from 54 up gives 231. The early break needs the table sorted by
// version.
std::size_t personDataCount(std::uint32_t dataVersion) {
    std::size_t count = kCounts[0].count;
    for (const auto& row : kCounts) {
        if (row.version > dataVersion) break;
        count = row.count;
    }
    return count;
}

SimDescription readSimDescription(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    SimDescription d;
    d.version = r.readU32();
    if (d.version < 30) throw std::runtime_error("sdsc: version too old");
    d.dataVersion = r.readU32();
    // Compared as signed, so 0 and values from 0x80000000 up have neither a second version word
    // nor person data, and extraValue follows directly.
    if (static_cast<std::int32_t>(d.dataVersion) > 0) {
        d.dataVersion2 = r.readU32();
        if (d.dataVersion2 != 0) {
            const std::size_t n = personDataCount(d.dataVersion);
            // Tested before the resize, so short input fails before the list is allocated; 231
            // values need 462 bytes.
            if (n * 2 > r.remaining()) throw std::runtime_error("BinaryReader: unexpected end of data");
            d.personData.resize(n);
            for (auto& v : d.personData) v = static_cast<std::int16_t>(r.readU16());
        }
    }
    d.extraValue = r.readU16();
    d.guid = r.readU32();
    const auto rest = r.view(r.remaining());
    d.rest.assign(rest.begin(), rest.end());
    return d;
}

} // namespace ts2::sdsc

namespace ts2::ngbh {

namespace {

constexpr std::uint32_t kVersion = 113;
constexpr std::uint32_t kDataVersion = 54;
constexpr std::uint32_t kListVersion = 3;

} // namespace

std::optional<NeighborRecord> readNeighbor(std::span<const std::byte> bytes) {
    return readExactly([&]() -> std::optional<NeighborRecord> {
        auto r = readerOf(bytes);
        if (r.readU32() != kVersion || r.readU32() != kDataVersion || r.readU32() != kDataVersion) return std::nullopt;
        NeighborRecord n;
        for (auto& v : n.personData) v = static_cast<std::int16_t>(r.readU16());
        n.extraValue = r.readU16();
        n.guid = r.readU32();
        if (r.readU32() != kListVersion) return std::nullopt;
        n.idList.resize(r.readCount(4));
        for (auto& id : n.idList) id = r.readU32();
        if (r.readU8() != 0) return std::nullopt;
        n.tailWordA = r.readU32();
        n.tailWordB = r.readU32();
        // Leftover bytes reject the record, since NeighborRecord has no field to hold them and
        // writing it back would drop them.
        if (r.remaining() != 0) return std::nullopt;
        return n;
    });
}

std::vector<std::byte> writeNeighbor(const NeighborRecord& n) {
    checkListLength(n.idList.size());
    std::vector<std::byte> out;
    // The fixed part is 35 bytes of other fields plus 462 for 231 person data values; each id adds
    // 4.
    out.reserve(497 + 4 * n.idList.size());
    appendU32(out, kVersion);
    appendU32(out, kDataVersion);
    appendU32(out, kDataVersion);
    for (auto v : n.personData) appendI16(out, v);
    appendU16(out, n.extraValue);
    appendU32(out, n.guid);
    appendU32(out, kListVersion);
    appendU32(out, static_cast<std::uint32_t>(n.idList.size()));
    for (auto id : n.idList) appendU32(out, id);
    appendU8(out, 0);
    appendU32(out, n.tailWordA);
    appendU32(out, n.tailWordB);
    return out;
}

} // namespace ts2::ngbh
