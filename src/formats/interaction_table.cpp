/*
 * Reads interaction tables whose layout varies with the version. The table reader takes the name
 * and one of two header forms, checks the count against the smallest possible interaction, then
 * calls readInteraction for each entry. That function picks one of three layouts and hands the
 * advertisement lists to readGroup. All of them advance the same reader, so each field must be
 * consumed in file order even when it isn't kept.
 */
#include "formats/interaction_table.hpp"

#include <stdexcept>

#include "formats/resource_name.hpp"

namespace ts2::ttab {
namespace {

constexpr std::uint32_t kMaxCount = 65536;
constexpr std::uint64_t kAdvertisementSize = 6;

[[noreturn]] void fail(const char* detail) { throw std::runtime_error(std::string("ttab: ") + detail); }

// Counts are capped and must also fit in the bytes left, so nothing is
// reserved for data that is not there.
std::uint32_t checked(const BinaryReader& reader, std::uint32_t count, std::uint64_t itemSize) {
    if (count > kMaxCount) fail("count too large");
    if (count > reader.remaining() / itemSize) fail("count larger than the data");
    return count;
}

// Applies the cap alone, since the counted items may come later in the data; the test against the
// bytes left follows in checked.
std::uint32_t readCount(BinaryReader& reader) {
    const std::uint32_t count = reader.readU32();
    if (count > kMaxCount) fail("count too large");
    return count;
}

enum class Order { FirstSecondType, TypeFirstSecond };

// Both orders take three 16-bit words per advertisement, so one size check serves them.
std::vector<Advertisement> readGroup(BinaryReader& reader, std::uint32_t count, Order order) {
    checked(reader, count, kAdvertisementSize);
    std::vector<Advertisement> group;
    group.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        Advertisement a;
        if (order == Order::FirstSecondType) {
            a.first = reader.readU16();
            a.second = reader.readU16();
            a.personalityType = reader.readU16();
        } else {
            a.personalityType = reader.readU16();
            a.first = reader.readU16();
            a.second = reader.readU16();
        }
        group.push_back(a);
    }
    return group;
}

// The fewest bytes one interaction of a version takes (all counts zero).
std::uint64_t minimumInteractionSize(std::uint32_t v) {
    if (v < 68) return 4 + 4 + 24;
    if (v >= 84) return 4 + 24 + 2 + 4 + 4 + 8 + 4 + 4;
    std::uint64_t size = 4 + (v < 83 ? 7 : 11) * 4 + 24;
    if (v >= 69) size += 2;
    if (v >= 70) size += 4;
    if (v >= 74) size += 4;
    if (v >= 76) size += 8;
    return size;
}

void readCommonWords(BinaryReader& reader, Interaction& it, bool xorFlags) {
    // The xor flips bits 4 and 6, so a stored 0x11 is kept as 0x41. Versions below 82 ask for it.
    it.flags = reader.readU32() ^ (xorFlags ? 0x50u : 0u);
    it.index = reader.readU32();
    it.attenuationCode = reader.readU32();
    it.attenuationValue = reader.readU32();
    it.autonomy = reader.readU32();
    it.settingA = reader.readU32();
}

} // namespace

// The first match wins, and null means none. Indices are stored unsigned, so -1 finds 0xFFFFFFFF.
const Interaction* InteractionTable::find(std::int32_t index) const {
    for (const auto& it : interactions)
        if (it.index == static_cast<std::uint32_t>(index)) return &it;
    return nullptr;
}

Interaction readInteraction(BinaryReader& reader, std::uint32_t v) {
    Interaction it;
    it.actionTree = reader.readU16();
    it.testTree = reader.readU16();
    if (v < 68) {
        const std::uint32_t count = readCount(reader);
        readCommonWords(reader, it, true);
        it.advertisements.push_back(readGroup(reader, count, Order::FirstSecondType));
        return it;
    }
    if (v < 84) {
        // All group counts come first, then the common words, then the groups themselves, so the
        // counts must be held until the end.
        std::uint32_t counts[11] = {};
        const int groups = v < 83 ? 7 : 11;
        for (int g = 0; g < groups; ++g) counts[g] = readCount(reader);
        readCommonWords(reader, it, v < 82);
        if (v >= 69) it.settingB = reader.readU16();
        if (v >= 70) it.settingC = reader.readU32();
        if (v >= 74) it.memoryFactor = reader.readU32();
        if (v >= 76) {
            it.iconA = reader.readU32();
            it.iconB = reader.readU32();
        }
        it.advertisements.reserve(groups);
        // Empty groups are added too, so a group's position stays its number in the file.
        for (int g = 0; g < groups; ++g)
            it.advertisements.push_back(readGroup(reader, counts[g], Order::FirstSecondType));
        return it;
    }
    readCommonWords(reader, it, false);
    it.settingB = reader.readU16();
    it.settingC = reader.readU32();
    it.memoryFactor = reader.readU32();
    it.iconA = reader.readU32();
    it.iconB = reader.readU32();
    // Each group takes at least the 4 bytes of its own count, which bounds how many can follow.
    const std::uint32_t groups = checked(reader, readCount(reader), 4);
    it.advertisements.reserve(groups);
    for (std::uint32_t g = 0; g < groups; ++g)
        it.advertisements.push_back(readGroup(reader, readCount(reader), Order::TypeFirstSecond));
    // Three levels deep: tables hold lists, and each list is a group of advertisements with its
    // own count.
    const std::uint32_t tables = checked(reader, readCount(reader), 4);
    it.advertisementTables.reserve(tables);
    for (std::uint32_t t = 0; t < tables; ++t) {
        const std::uint32_t lists = checked(reader, readCount(reader), 4);
        auto& table = it.advertisementTables.emplace_back();
        table.reserve(lists);
        for (std::uint32_t l = 0; l < lists; ++l)
            table.push_back(readGroup(reader, readCount(reader), Order::TypeFirstSecond));
    }
    return it;
}

// Tells two text forms apart by testing whether the first word equals the number of bytes after
// it. With 9 bytes left and a first word of 5, the text is those 5 bytes; otherwise readString
// takes it from the start.
std::string readText(BinaryReader& reader) {
    const std::uint64_t n = reader.remaining();
    if (n >= 4) {
        // The test reads from a copy, so the reader hasn't moved if it fails.
        BinaryReader peek = reader;
        if (peek.readU32() == n - 4) {
            reader.skip(4);
            return reader.readBytes(n - 4);
        }
    }
    return reader.readString();
}

InteractionTable readInteractionTable(std::span<const std::byte> bytes) {
    BinaryReader reader = readerOf(bytes);
    InteractionTable table;
    table.name = readResourceName(reader);
    const std::uint16_t countWord = reader.readU16();
    const std::uint16_t versionWord = reader.readU16();
    // Both words at 0xFFFF mark the longer header, where the real version and count follow.
    // Otherwise the two words are themselves the count and the version.
    const bool extended = countWord == 0xFFFF && versionWord == 0xFFFF;
    std::uint32_t count = countWord;
    if (extended) {
        table.version = reader.readU32();
        reader.skip(4);
        count = reader.readU16();
    } else {
        table.version = versionWord;
        if (table.version < 8) fail("unknown version");
        if (table.version >= 9) reader.skip(1);
    }
    // At version 84 with 100 bytes left, 100 / 54 = 1, so a count of 2 is refused before anything
    // is reserved.
    if (count > reader.remaining() / minimumInteractionSize(table.version)) fail("count larger than the data");
    table.interactions.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) table.interactions.push_back(readInteraction(reader, table.version));
    if (extended && table.version > 70 && reader.remaining() > 0) table.text = readText(reader);
    // Bytes left over are counted, not treated as an error.
    table.trailingBytes = static_cast<std::size_t>(reader.remaining());
    return table;
}

} // namespace ts2::ttab
