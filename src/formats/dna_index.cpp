/*
 * Converts two small records between bytes and values. The readers answer unusable content with an
 * empty optional, while writeDnaIndex throws for a list that readDnaIndex would refuse. Both
 * directions use strictlyAscending, so the order rule is the same for reading and writing.
 */
#include "formats/dna_index.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_writer.hpp"

#include <stdexcept>

namespace ts2::ngbh {

namespace {

constexpr std::uint32_t kNextNeighborIdVersion = 203;

// Equal neighbours fail too, so a duplicate is refused; an empty list or a single number passes.
bool strictlyAscending(const std::vector<std::uint32_t>& v) {
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i - 1] >= v[i]) return false;
    return true;
}

} // namespace

std::optional<std::vector<std::uint32_t>> readDnaIndex(std::span<const std::byte> bytes) {
    try {
        BinaryReader r = readerOf(bytes);
        if (r.readU32() != 1) return std::nullopt;
        std::vector<std::uint32_t> instances(r.readCount(4));
        for (auto& i : instances) i = r.readU32();
        if (r.remaining() != 0 || !strictlyAscending(instances)) return std::nullopt;
        return instances;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::vector<std::byte> writeDnaIndex(const std::vector<std::uint32_t>& instances) {
    if (!strictlyAscending(instances)) throw std::runtime_error("DNA index: instances not in ascending order");
    checkListLength(instances.size());
    std::vector<std::byte> out;
    appendU32(out, 1);
    appendU32(out, static_cast<std::uint32_t>(instances.size()));
    for (std::uint32_t i : instances) appendU32(out, i);
    return out;
}

std::optional<std::uint16_t> readNextNeighborId(std::span<const std::byte> bytes) {
    // Three u32 and one u16 make 3 * 4 + 2 bytes, so with the size fixed here no read below runs
    // past the end.
    if (bytes.size() != 14) return std::nullopt;
    BinaryReader r = readerOf(bytes);
    // The || chain reads from left to right and stops at the first mismatch, so the three words
    // are taken in file order.
    if (r.readU32() != kNextNeighborIdType || r.readU32() != kNextNeighborIdVersion || r.readU32() != 0)
        return std::nullopt;
    return r.readU16();
}

std::vector<std::byte> writeNextNeighborId(std::uint16_t id) {
    std::vector<std::byte> out;
    appendU32(out, kNextNeighborIdType);
    appendU32(out, kNextNeighborIdVersion);
    appendU32(out, 0);
    appendU16(out, id);
    return out;
}

} // namespace ts2::ngbh
