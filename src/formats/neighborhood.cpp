/*
 * Reads and writes the neighborhood record and the small game-wide inventory record. The tolerant
 * reader follows the version through its optional fields, fills up short tokens, puts inventories
 * in maps and drops words it has no field for. The exact readers take only the one form that the
 * writers produce, keep its fields in order and give nullopt for anything else. Both writers share
 * writeInventoryLists, so a change to the layout there needs the same change in readExactLists.
 */
#include "formats/neighborhood.hpp"

#include "formats/inventory_token.hpp"
#include "formats/record_writer.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace ts2::ngbh {

namespace {

// Used in two ways: as the record version from which the lists carry a version word of their own,
// and as the one value of that word the exact form has.
constexpr std::uint32_t kListsVersion = 190;
constexpr std::int32_t kLargestCount = 100000;
constexpr std::uint64_t kSmallestToken = 18;     // at versions 203 and 216
constexpr std::uint64_t kSmallestListEntry = 16; // a key and an empty lists block

std::string readText(BinaryReader& r) { return r.readBytes(r.readU32()); }

// ---- Tolerant

std::vector<InventoryToken> readTokens(BinaryReader& r, std::uint32_t version) {
    // This is the namespace's readCount with its fixed limit, not the reader's member that takes
    // an item size. The count is not compared with the bytes left, so nothing is reserved from it.
    const std::uint32_t n = readCount(r);
    std::vector<InventoryToken> tokens;
    for (std::uint32_t i = 0; i < n; ++i) tokens.push_back(xobj::readInventoryToken(r, version));
    return tokens;
}

Inventory readLists(BinaryReader& r, std::uint32_t version) {
    Inventory inv;
    if (version >= kListsVersion) inv.listsVersion = r.readU32();
    inv.firstTokens = readTokens(r, version);
    // A counted token always has its count and its key.
    for (auto& t : inv.firstTokens) {
        // No properties become {1, 0} and a lone 5 becomes {5, 0}. Only the first list is filled
        // up; tokens of the second stay as read.
        if (t.properties.empty()) t.properties = {1, 0};
        else if (t.properties.size() == 1) t.properties.push_back(0);
    }
    inv.secondTokens = readTokens(r, version);
    return inv;
}

InventoryMap readMap(BinaryReader& r, std::uint32_t version) {
    InventoryMap map;
    const std::uint32_t n = readCount(r);
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto key = static_cast<std::int32_t>(r.readU32());
        // A repeated key replaces the earlier inventory, and the map sorts by key, so record order
        // is lost here. InventoryList keeps both.
        map[key] = readLists(r, version);
    }
    return map;
}

// ---- Exact

struct NotWritten {};

// The version passed in only selects the token layout; the lists' own word has to be 190 whichever
// record holds them. NotWritten leaves through all callers up to exactly().
Inventory readExactLists(BinaryReader& r, std::uint32_t version) {
    Inventory inv;
    inv.listsVersion = r.readU32();
    if (inv.listsVersion != kListsVersion) throw NotWritten{};
    for (auto* list : {&inv.firstTokens, &inv.secondTokens}) {
        const std::uint32_t n = r.readCount(kSmallestToken);
        list->reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) list->push_back(xobj::readInventoryToken(r, version));
    }
    return inv;
}

InventoryList readExactList(BinaryReader& r) {
    InventoryList list;
    const std::uint32_t n = r.readCount(kSmallestListEntry);
    list.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        const auto key = static_cast<std::int32_t>(r.readU32());
        // The key survives a trip through 16 bits only from -32768 to 32767: 40000 would come back
        // as -25536 and is refused, while -1 passes.
        if (key != static_cast<std::int16_t>(key)) throw NotWritten{};
        list.emplace_back(key, readExactLists(r, kWrittenVersion));
    }
    return list;
}

// The checks throw in the middle of writing, when part of the list is already in the buffer. The
// caller has to drop the buffer then, as writeNeighborhood does with its local one.
void writeList(std::vector<std::byte>& out, const InventoryList& list) {
    checkListLength(list.size());
    appendU32(out, static_cast<std::uint32_t>(list.size()));
    for (const auto& [key, inv] : list) {
        // The game keys these by 16-bit ids; a wider key could not be read back.
        if (key != static_cast<std::int16_t>(key))
            throw std::runtime_error("ngbh: an inventory key that does not fit 16 bits");
        appendI32(out, key);
        writeInventoryLists(out, inv);
    }
}

// Turns a refused form and a runtime error, such as a bad count, into nullopt. Other exceptions,
// std::bad_alloc among them, pass through to the caller.
template <class F>
auto exactly(F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const NotWritten&) {
        return std::nullopt;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

} // namespace

std::uint32_t readCount(BinaryReader& r) {
    // Read as signed, so 0xFFFFFFFF is reported as -1 and fails the lower bound.
    const auto n = static_cast<std::int32_t>(r.readU32());
    if (n < 0 || n > kLargestCount) throw std::runtime_error(fmt::format("ngbh: bad count {}", n));
    return static_cast<std::uint32_t>(n);
}

Neighborhood readNeighborhood(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    Neighborhood n;
    r.readU32(); // magic, not checked
    n.version = r.readU32();
    const std::uint32_t v = n.version;
    r.readU32();
    // The thresholds are independent of each other. Version 105 has inventories but neither these
    // two words nor the text; version 110 has all of them but not the closing byte and word.
    if (v > 106) {
        r.readU32();
        r.readU32();
    }
    if (v >= 110) n.text = readText(r);
    n.shortValues.resize(v < 20 ? 1 : 16);
    for (auto& s : n.shortValues) s = r.readU16();
    if (v > 101) {
        n.inventory = readLists(r, v);
        n.lotInventories = readMap(r, v);
        n.familyInventories = readMap(r, v);
        n.neighborInventories = readMap(r, v);
    }
    if (v > 110) r.readU8();
    if (v >= 112) r.readU32();
    // Leftover bytes are reported to the caller and are no error here.
    n.bytesLeft = r.remaining();
    return n;
}

std::optional<ExactNeighborhood> readExactNeighborhood(std::span<const std::byte> bytes) {
    return exactly([&]() -> std::optional<ExactNeighborhood> {
        BinaryReader r = readerOf(bytes);
        if (r.readU32() != kType || r.readU32() != kWrittenVersion) return std::nullopt;
        ExactNeighborhood n;
        // The tolerant reader drops these three words; they are kept here so that the writer can
        // put them back.
        n.word0 = r.readU32();
        n.word1 = r.readU32();
        n.word2 = r.readU32();
        n.text = readText(r);
        for (auto& s : n.shortValues) s = r.readU16();
        n.inventory = readExactLists(r, kWrittenVersion);
        n.lotInventories = readExactList(r);
        n.familyInventories = readExactList(r);
        n.neighborInventories = readExactList(r);
        n.lastByte = r.readU8();
        n.lastWord = r.readU32();
        if (r.remaining() != 0) return std::nullopt;
        return n;
    });
}

// Mirrors readExactNeighborhood field by field. Throws when an inventory key needs more than 16
// bits.
std::vector<std::byte> writeNeighborhood(const ExactNeighborhood& n) {
    std::vector<std::byte> out;
    appendU32(out, kType);
    appendU32(out, kWrittenVersion);
    appendU32(out, n.word0);
    appendU32(out, n.word1);
    appendU32(out, n.word2);
    appendCountedText(out, n.text);
    for (std::uint16_t s : n.shortValues) appendU16(out, s);
    writeInventoryLists(out, n.inventory);
    writeList(out, n.lotInventories);
    writeList(out, n.familyInventories);
    writeList(out, n.neighborInventories);
    appendU8(out, n.lastByte);
    appendU32(out, n.lastWord);
    return out;
}

std::optional<Inventory> readInventory(std::span<const std::byte> bytes) {
    return exactly([&]() -> std::optional<Inventory> {
        BinaryReader r = readerOf(bytes);
        if (r.readU32() != kGameWideInventoryVersion) return std::nullopt;
        Inventory inv = readExactLists(r, kGameWideInventoryVersion);
        if (r.remaining() != 0) return std::nullopt;
        return inv;
    });
}

std::vector<std::byte> writeInventory(const Inventory& inventory) {
    std::vector<std::byte> out;
    appendU32(out, kGameWideInventoryVersion);
    writeInventoryLists(out, inventory);
    return out;
}

// Writes 190 whatever listsVersion the inventory holds. The token writer gets no version, so both
// kinds of record receive the same token form.
void writeInventoryLists(std::vector<std::byte>& out, const Inventory& inventory) {
    appendU32(out, kListsVersion);
    for (const auto* list : {&inventory.firstTokens, &inventory.secondTokens}) {
        checkListLength(list->size());
        appendU32(out, static_cast<std::uint32_t>(list->size()));
        for (const auto& t : *list) xobj::writeInventoryToken(out, t);
    }
}

} // namespace ts2::ngbh
