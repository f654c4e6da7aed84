#pragma once
// The lot description record of a neighborhood package (resource type 0x0BF999E7): a lot's
// size, place, turn, name and the light levels of its rooms; and the lot package's own
// copy of the description's body (resource type 0x6C589723).
//
// The tolerant reader takes every version; the exact reader takes only version 18 with
// body subversion 11, the one form the writer writes, so that a record read exactly and
// written again is unchanged.

#include "formats/binary_reader.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::lotdesc {

inline constexpr std::uint32_t kType = 0x0BF999E7;
inline constexpr std::uint32_t kPackageCopyType = 0x6C589723;

// How a text is stored: a u32 byte count, or a 7-bit variable-length byte count.
enum class TextForm { counted, shortLength };

using Entry = std::array<std::uint32_t, 4>;

struct LotDescription {
    std::uint16_t version = 0;
    std::uint32_t width = 0; // tiles
    std::uint32_t depth = 0;
    std::uint8_t lotType = 0;
    std::uint8_t lotByte2 = 0;
    std::uint8_t creationOrientation = 0; // quarter turns the lot was made in
    std::uint32_t flags = 0;              // bit 3: the lot's value leaves out one summary word
    std::string name;
    std::string description;
    std::uint8_t sub9Byte = 0;
    std::uint32_t sub9WordA = 0;
    std::uint32_t sub9WordB = 0;
    std::uint32_t x = 0; // tile column in the neighborhood
    std::uint32_t y = 0; // tile row
    float elevation = 0;
    std::uint32_t lotNumber = 0;  // names the lot package
    std::uint8_t orientation = 0; // quarter turns the lot is placed in
    std::string thirdText;
    std::uint32_t word14 = 0;
    std::uint32_t word18 = 0;
    std::vector<Entry> entries;
    std::map<std::int16_t, std::uint16_t> roomLevels;

    // 100 (lit) for room 0 and for rooms without a stored level.
    std::int16_t roomLevel(std::int16_t room) const;
};

struct LotDescriptionBody {
    std::array<std::byte, 64> header{}; // only the lot package's copy has one
    std::uint32_t width = 0;
    std::uint32_t depth = 0;
    std::uint8_t lotType = 0;
    std::uint8_t lotByte2 = 0;
    std::uint8_t creationOrientation = 0;
    std::uint32_t flags = 0;
    std::string name;
    std::string description;
    std::vector<std::uint32_t> wordList;
    std::array<std::byte, 22> lateFields{}; // the fields of subversions 7 to 11, kept as they are
};

struct ExactLotDescription {
    LotDescriptionBody body;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t elevation = 0; // the float's 32 bits
    std::uint32_t lotNumber = 0;
    std::uint8_t orientation = 0;
    std::string thirdText;
    std::uint32_t word14 = 0;
    std::uint32_t word18 = 0;
    std::uint8_t byte18 = 0;
    std::uint32_t word18b = 0;
    std::uint32_t word18c = 0;
    std::vector<Entry> entries;
    std::vector<std::pair<std::int16_t, std::uint16_t>> roomLevels; // in record order
};

LotDescription readLotDescription(std::span<const std::byte> bytes);
std::optional<ExactLotDescription> readExactLotDescription(std::span<const std::byte> bytes);
std::optional<LotDescriptionBody> readLotPackageDescription(std::span<const std::byte> bytes);

// Reads the body from the subversion on; false when it is not in the written form.
// Read errors are thrown.
bool readDescriptionBody(BinaryReader& reader, TextForm form, LotDescriptionBody& body);

std::vector<std::byte> writeLotDescription(const ExactLotDescription& description);
// Writes the body from the subversion on (not the header block).
void writeDescriptionBody(std::vector<std::byte>& out, const LotDescriptionBody& body, TextForm form);
void writeText(std::vector<std::byte>& out, std::string_view text, TextForm form);

} // namespace ts2::lotdesc
