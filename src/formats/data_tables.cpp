/*
 * Decodes the record front to back with one BinaryReader: a version, then the tables, whose
 * entries are pairs of tagged values. readEntries and readValue call each other for nested tables
 * and pass the depth along. They share the reader's position, so the order of the reads is the
 * format itself.
 */
#include "formats/data_tables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace ts2::datatables {

namespace {

constexpr std::uint32_t kLargestCount = 100000;
constexpr int kDeepestNesting = 32;
// Id, name length and entry count, four bytes each.
constexpr std::uint64_t kSmallestTable = 12;
// Two values, each a kind byte and at least four more bytes: 2 * 5.
constexpr std::uint64_t kSmallestEntry = 10;
constexpr std::uint32_t kEntriesReservedAhead = 256;

} // namespace

std::uint32_t readCount(BinaryReader& r, std::uint64_t elementSize) {
    const std::uint32_t n = r.readCount(elementSize);
    if (n > kLargestCount) throw std::runtime_error(fmt::format("data tables: bad count {}", n));
    return n;
}

Value readValue(BinaryReader& r, int depth) {
    Value v;
    v.kind = r.readU8();
    switch (v.kind) {
    case 0: v.number = std::bit_cast<float>(r.readU32()); break;
    case 1: v.integer = static_cast<std::int32_t>(r.readU32()); break;
    case 2: v.unsignedInteger = r.readU32(); break;
    case 3: v.truth = r.readU32() != 0; break;
    case 4: v.text = r.readBytes(readCount(r, 1)); break;
    case 5:
        // Lists at depths 0 to 32 are read; a table inside depth 32 throws, which bounds the
        // recursion.
        if (depth >= kDeepestNesting) throw std::runtime_error("data tables: tables nested too deeply");
        v.entries = readEntries(r, depth + 1);
        break;
    default: throw std::runtime_error(fmt::format("data tables: unknown value type {}", v.kind));
    }
    return v;
}

std::vector<Entry> readEntries(BinaryReader& r, int depth) {
    const std::uint32_t n = readCount(r, kSmallestEntry);
    std::vector<Entry> entries;
    // An entry takes far more memory than ten bytes, so a large count reserves only 256 ahead and
    // the vector grows as entries arrive.
    entries.reserve(std::min(n, kEntriesReservedAhead));
    for (std::uint32_t i = 0; i < n; ++i) {
        Entry e;
        e.key = readValue(r, depth);
        e.value = readValue(r, depth);
        entries.push_back(std::move(e));
    }
    return entries;
}

DataTables readDataTables(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    DataTables d;
    d.version = r.readU32();
    d.tables.resize(readCount(r, kSmallestTable));
    for (Table& t : d.tables) {
        t.id = r.readU32();
        t.name = r.readBytes(readCount(r, 1));
        t.entries = readEntries(r, 0);
    }
    d.bytesLeft = r.remaining();
    return d;
}

} // namespace ts2::datatables
