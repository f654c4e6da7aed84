#pragma once
// The data tables record (resource type 0x3053CF74): the named tables of key and value
// pairs that the game's scripts keep, whose keys and values are numbers, truth values,
// texts or nested tables. Only read.

#include "formats/binary_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2::datatables {

inline constexpr std::uint32_t kType = 0x3053CF74;

struct Entry;

// Only the member of its kind is meaningful.
struct Value {
    std::uint8_t kind = 0; // 0 float, 1 signed, 2 unsigned, 3 truth, 4 text, 5 nested table
    float number = 0;
    std::int32_t integer = 0;
    std::uint32_t unsignedInteger = 0;
    bool truth = false;
    std::string text;
    std::vector<Entry> entries;
};

struct Entry {
    Value key;
    Value value;
};

struct Table {
    std::uint32_t id = 0;
    std::string name;
    std::vector<Entry> entries; // in record order; repeated keys are kept
};

struct DataTables {
    std::uint32_t version = 0;
    std::vector<Table> tables;
    std::uint64_t bytesLeft = 0;
};

// Throws "data tables: ..." or the byte reader's errors.
DataTables readDataTables(std::span<const std::byte> bytes);

// The recursive parts; the top level's entry lists are read at depth 0.
std::vector<Entry> readEntries(BinaryReader& reader, int depth);
Value readValue(BinaryReader& reader, int depth);

// A u32 count no larger than the bytes left allow for elements of that size, and at
// most 100000.
std::uint32_t readCount(BinaryReader& reader, std::uint64_t elementSize);

} // namespace ts2::datatables
