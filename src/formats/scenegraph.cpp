/*
 * Parses the container that scenegraph resources share. The read helpers advance one BinaryReader,
 * so they must be called in the order of the bytes: header first, then each block's header and its
 * contents. Block headers carry no length, so a block that isn't decoded can't be stepped over;
 * findBlock searches for the next wanted one instead. readDataList ties these parts together, and
 * readDataValue builds its trees by calling itself.
 */
#include "formats/scenegraph.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace ts2::scenegraph {

const DataValue* DataValue::find(std::string_view childName) const {
    for (const DataValue& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

void fail(std::string_view detail) { throw std::runtime_error(fmt::format("scenegraph: {}", detail)); }

std::uint32_t readListCount(BinaryReader& r, std::uint64_t minElementSize) {
    const std::uint32_t count = r.readCount(minElementSize);
    if (count > kMaxListCount) fail(fmt::format("bad count {}", count));
    return count;
}

// Reinterprets the bits instead of converting the number: 0x3F800000 gives 1.0.
float readFloat(BinaryReader& r) { return std::bit_cast<float>(r.readU32()); }

Header readHeader(BinaryReader& r) {
    Header h;
    const std::uint32_t first = r.readU32();
    // A first word with 0xFFFF in its upper half marks the longer link form, and the count follows
    // it. Otherwise the word is the count itself; a real count can't look like the mark, being at
    // most kMaxLinks.
    const bool versioned = (first >> 16) == 0xFFFF;
    const std::uint32_t linkCount = versioned ? r.readU32() : first;
    if (linkCount > kMaxLinks) fail("too many links");
    h.links.reserve(std::min<std::uint64_t>(linkCount, r.remaining() / 12));
    for (std::uint32_t i = 0; i < linkCount; ++i) {
        Link l;
        l.group = r.readU32();
        l.instance = r.readU32();
        if (versioned) l.instanceHigh = r.readU32();
        // The type is stored last, after the optional high word, unlike the field order of the
        // key.
        l.type = r.readU32();
        h.links.push_back(l);
    }
    const std::uint32_t blockCount = readListCount(r, 4);
    h.blockTypes.reserve(blockCount);
    for (std::uint32_t i = 0; i < blockCount; ++i) h.blockTypes.push_back(r.readU32());
    return h;
}

Header readLinks(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    return readHeader(r);
}

BlockHeader readBlockHeader(BinaryReader& r) {
    BlockHeader b;
    b.className = r.readString();
    b.blockId = r.readU32();
    b.version = r.readU32();
    return b;
}

BlockHeader expectBlock(BinaryReader& r, std::string_view expected) {
    BlockHeader b = readBlockHeader(r);
    if (b.className != expected) fail(fmt::format("expected {}, found {}", expected, b.className));
    return b;
}

std::optional<std::uint64_t> findBlock(std::span<const std::byte> bytes, std::uint64_t from, std::uint32_t blockId) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::uint64_t size = bytes.size();
    // The id's bytes in file order, lowest first, whatever the byte order of the machine.
    unsigned char id[4] = {static_cast<unsigned char>(blockId), static_cast<unsigned char>(blockId >> 8),
                           static_cast<unsigned char>(blockId >> 16), static_cast<unsigned char>(blockId >> 24)};
    if (size < 4) return std::nullopt;
    // The start leaves room for a length byte and a first letter before the id. The body moves j
    // to each hit, and ++j then resumes one byte after it.
    for (std::uint64_t j = from + 2; j <= size - 4; ++j) {
        // memchr finds the next candidate first byte quickly on large resources.
        const void* hit = std::memchr(p + j, id[0], static_cast<std::size_t>(size - 4 - j + 1));
        if (!hit) return std::nullopt;
        j = static_cast<std::uint64_t>(static_cast<const unsigned char*>(hit) - p);
        if (std::memcmp(p + j, id, 4) != 0) continue;
        // Looks back for a length byte k that stands exactly k + 1 bytes before the id: for
        // "cExtension" that is a 10 placed 11 bytes back. Shorter lengths are tried first, and k <
        // j keeps the subtraction from wrapping.
        for (std::uint64_t k = 4; k <= 63 && k < j; ++k) {
            const std::uint64_t s = j - k - 1;
            if (s < from) break;
            if (p[s] == k && p[s + 1] == 'c') return s;
        }
    }
    return std::nullopt;
}

DataValue readDataValue(BinaryReader& r, int depth, std::uint32_t& budget) {
    if (depth > kMaxDataDepth) fail("data list too deep");
    if (budget == 0) fail("too many data values");
    // The budget is shared by reference over the whole tree and over a resource's blocks, since a
    // depth limit alone wouldn't stop very wide lists.
    --budget;
    DataValue v;
    v.kind = r.readU8();
    v.name = r.readString();
    switch (v.kind) {
    case 1: v.integer = r.readU8() != 0 ? 1 : 0; break;
    case 2: v.integer = r.readU32(); break;
    case 3:
    case 4:
    case 5:
    case 8: {
        // Kinds 3, 4 and 5 hold one, two and three words; kind 8 holds four.
        const int n = v.kind == 8 ? 4 : v.kind - 2;
        for (int i = 0; i < n; ++i) v.words.push_back(r.readU32());
        break;
    }
    case 6: v.text = r.readString(); break;
    case 7: {
        const std::uint32_t count = readListCount(r, 3);
        // A DataValue takes far more memory than its few bytes in the file, so the reservation is
        // also held to the budget.
        v.children.reserve(std::min(count, budget));
        for (std::uint32_t i = 0; i < count; ++i) v.children.push_back(readDataValue(r, depth + 1, budget));
        break;
    }
    case 9: {
        const std::uint32_t n = r.readU32();
        auto s = r.view(n);
        v.bytes.assign(s.begin(), s.end());
        break;
    }
    default: fail(fmt::format("unknown data value type {}", v.kind));
    }
    return v;
}

std::vector<DataValue> readDataList(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    const Header h = readHeader(r);
    // Moves past each decoded block, so every data-list id in the header is matched with a later
    // block than the one before.
    std::uint64_t search = r.position;
    std::uint32_t budget = kDataValueBudget;
    std::vector<DataValue> out;
    for (std::uint32_t id : h.blockTypes) {
        if (id != kDataListBlockId) continue;
        const auto at = findBlock(bytes, search, kDataListBlockId);
        if (!at) break;
        r.position = *at;
        expectBlock(r, "cDataListExtension");
        expectBlock(r, "cExtension");
        out.push_back(readDataValue(r, 0, budget));
        search = r.position;
    }
    return out;
}

std::uint32_t readReferenceList(BinaryReader& r, std::vector<std::uint32_t>* indices) {
    const std::uint32_t count = readListCount(r, 6);
    // Indices are appended after what the vector already holds. With a null pointer the entries
    // are still read, which moves the reader past them.
    if (indices) indices->reserve(indices->size() + count);
    for (std::uint32_t i = 0; i < count; ++i) {
        r.readU8();
        r.readU8();
        const std::uint32_t index = r.readU32();
        if (indices) indices->push_back(index);
    }
    return count;
}

std::vector<std::uint32_t> readCompositionNode(BinaryReader& r, std::string& tag,
                                               std::vector<std::uint32_t>* extensions) {
    // The two lists have the same layout, and only their order tells them apart: extensions come
    // before the tag, children after it.
    expectBlock(r, "cCompositionTreeNode");
    const std::uint32_t graphVersion = expectBlock(r, "cObjectGraphNode").version;
    readReferenceList(r, extensions);
    if (graphVersion >= 4) tag = r.readString();
    std::vector<std::uint32_t> children;
    readReferenceList(r, &children);
    return children;
}

void skipObjectGraphNode(BinaryReader& r) {
    const std::uint32_t graphVersion = expectBlock(r, "cObjectGraphNode").version;
    readReferenceList(r, nullptr);
    // The tag has to be read even though it's dropped, or the reader would stop in front of it.
    if (graphVersion >= 4) r.readString();
}

} // namespace ts2::scenegraph
