/*
 * Decodes the lot info record and encodes it again at one fixed version. The record opens with a
 * 64-byte block, the magic, a version and a third word; the version then decides, through
 * valueCount, how many 16-bit values follow. readLotInfo throws on a wrong magic and takes just
 * the values and the seed. readExactLotInfo upgrades an older layout in memory, so that
 * writeLotInfo can emit its result without knowing the source version. readLotValueSummary picks
 * out the few words that lotValue adds up.
 */
#include "formats/lot_info.hpp"

#include "formats/binary_reader.hpp"
#include "formats/record_reading.hpp"
#include "formats/record_writer.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace ts2::simi {

namespace {

constexpr std::uint32_t kWrittenVersion = 216;
constexpr std::uint32_t kOldestExactVersion = 148;
// The summary and the six entries fill the tail exactly: 20 + 6 * 44 = 284 = kTailSize.
constexpr std::size_t kSummarySize = 20;
constexpr std::size_t kEntrySize = 44;

struct CountRow {
    std::uint32_t version;
    std::uint8_t count;
};

// The value count of every version from the row's version up to the next row's.
constexpr CountRow kCounts[] = {
    {0, 0},    {18, 32},  {64, 33},  {112, 34}, {117, 35}, {121, 36}, {124, 37}, {125, 40},
    {140, 43}, {141, 44}, {142, 45}, {146, 46}, {161, 50}, {163, 51}, {167, 52}, {170, 53},
    {171, 54}, {175, 55}, {197, 56}, {202, 57}, {203, 58}, {212, 60},
};

void readBlock(BinaryReader& r, std::byte* to, std::size_t n) {
    const auto v = r.view(n);
    std::memcpy(to, v.data(), n);
}

} // namespace

// The rows ascend by version, so the last one not above the argument wins: 150 stops at the 161
// row and keeps 46 from the 146 row. The largest count is 60, so indexing kValueCount values stays
// in range for any version.
std::size_t valueCount(std::uint32_t version) {
    std::size_t count = 0;
    for (const auto& row : kCounts) {
        if (row.version > version) break;
        count = row.count;
    }
    return count;
}

LotInfo readLotInfo(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    r.skip(64);
    if (r.readU32() != kMagic) throw std::runtime_error("SIMI: no magic");
    LotInfo info;
    info.version = r.readU32();
    r.readU32(); // the third word
    const std::size_t n = valueCount(info.version);
    for (std::size_t i = 0; i < n; ++i) info.values[i] = static_cast<std::int16_t>(r.readU16());
    // The seed lies behind 10 other bytes, hence 10 + 4 = 14. A shorter record leaves randomSeed
    // empty instead of failing.
    if (info.version >= 212 && r.remaining() >= 14) {
        r.skip(10);
        info.randomSeed = r.readU32();
    }
    return info;
}

std::optional<ExactLotInfo> readExactLotInfo(std::span<const std::byte> bytes) {
    return readExactly([&]() -> std::optional<ExactLotInfo> {
        auto r = readerOf(bytes);
        ExactLotInfo info;
        readBlock(r, info.header.data(), info.header.size());
        if (r.readU32() != kMagic) return std::nullopt;
        const std::uint32_t version = r.readU32();
        if (version < kOldestExactVersion || version > kWrittenVersion) return std::nullopt;
        // writeLotInfo puts 0 here, so another value could not be reproduced.
        if (r.readU32() != 0) return std::nullopt;
        const std::size_t n = valueCount(version);
        for (std::size_t i = 0; i < n; ++i) info.values[i] = static_cast<std::int16_t>(r.readU16());
        // Index 57 needs a count of 58, which starts at version 203.
        if (version < 203) info.values[57] = 1; // what the game sets when it upgrades an older lot
        readBlock(r, info.rawBlock.data(), info.rawBlock.size());
        info.randomSeed = r.readU32();
        info.wordB = r.readU32();
        std::byte* tail = info.tail.data();
        // Before version 173 the summary has 16 bytes instead of 20: the word at offset 12 is
        // absent, so the last word moves to offset 16.
        if (version < 173) {
            readBlock(r, tail, 12);     // summaryHead, valueWordA, valueWordB
            readBlock(r, tail + 16, 4); // valueWordD; valueWordC stays 0
        } else {
            readBlock(r, tail, kSummarySize);
        }
        for (std::size_t e = 0; e < 6; ++e) {
            std::byte* entry = tail + kSummarySize + e * kEntrySize;
            const std::uint32_t kind = r.readU32();
            if (kind != 1 && kind != 2) return std::nullopt;
            entry[0] = std::byte{2};                      // every entry is written as kind 2, little-endian
            readBlock(r, entry + 4, kind == 1 ? 32 : 40); // a kind 1 body leaves its last 8 bytes 0
        }
        // Leftover bytes have no place in ExactLotInfo and would be lost on writing.
        if (r.remaining() != 0) return std::nullopt;
        return info;
    });
}

std::vector<std::byte> writeLotInfo(const ExactLotInfo& info) {
    std::vector<std::byte> out;
    // 64 + 12 + 60 * 2 + 10 + 4 + 4 + 284 = 498 bytes.
    out.reserve(498);
    appendBytes(out, info.header);
    appendU32(out, kMagic);
    appendU32(out, kWrittenVersion);
    appendU32(out, 0);
    for (auto v : info.values) appendI16(out, v);
    appendBytes(out, info.rawBlock);
    appendU32(out, info.randomSeed);
    appendU32(out, info.wordB);
    appendBytes(out, info.tail);
    return out;
}

std::optional<LotValueSummary> readLotValueSummary(std::span<const std::byte> bytes) {
    return readExactly([&]() -> std::optional<LotValueSummary> {
        if (bytes.size() < 76) return std::nullopt;
        auto r = readerOf(bytes);
        r.skip(64);
        if (r.readU32() != kMagic) return std::nullopt;
        const std::uint32_t version = r.readU32();
        if (version < 37) return std::nullopt;
        const std::size_t n = valueCount(version);
        // The bytes needed up to valueWordD: 76 + 2n + 22 + 16 = 2 * (n + 57), or two units less
        // without valueWordC.
        if (bytes.size() < 2 * (n + (version >= 173 ? 57 : 55))) return std::nullopt;
        r.readU32(); // the third word
        LotValueSummary s;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t v = r.readU16();
            if (i == 21) s.value21 = v;
        }
        r.skip(22); // rawBlock, randomSeed, wordB, summaryHead
        s.valueWordA = readI32(r);
        s.valueWordB = readI32(r);
        if (version >= 173) s.valueWordC = readI32(r);
        s.valueWordD = readI32(r);
        return s;
    });
}

std::int32_t LotValueSummary::lotValue(bool leaveOutWordB) const {
    // The fraction is cut toward zero: 101 gives 80.8 and counts as 80.
    const float d = static_cast<float>(valueWordD) * 0.8f;
    // Summing in 64 bits keeps the addition from overflowing before the clamp.
    std::int64_t sum = std::int64_t(valueWordA) + valueWordC + static_cast<std::int64_t>(d);
    if (!leaveOutWordB) sum += valueWordB;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace ts2::simi
