#pragma once
// Interaction tables (TTAB): what a Sim can do with an object. Every version
// from 8 on (short header) and any version in the extended header is read;
// fields a version lacks keep fixed defaults.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/binary_reader.hpp"

namespace ts2::ttab {

struct Advertisement {
    std::uint16_t first = 0;
    std::uint16_t second = 0;
    std::uint16_t personalityType = 0;
};

struct Interaction {
    std::uint16_t actionTree = 0;
    std::uint16_t testTree = 0;
    std::uint32_t flags = 0;
    std::uint32_t index = 0;
    std::uint32_t attenuationCode = 0;
    std::uint32_t attenuationValue = 0; // bits of a 32-bit float
    std::uint32_t autonomy = 0;
    std::uint32_t settingA = 0xFFFFFFFF;
    std::uint16_t settingB = 0;
    std::uint32_t settingC = 3;
    std::uint32_t memoryFactor = 0x3F000000; // bits of the float 0.5
    std::uint32_t iconA = 0;
    std::uint32_t iconB = 0;
    std::vector<std::vector<Advertisement>> advertisements;
    std::vector<std::vector<std::vector<Advertisement>>> advertisementTables;
};

struct InteractionTable {
    std::string name;
    std::uint32_t version = 0;
    std::vector<Interaction> interactions;
    std::string text;
    std::size_t trailingBytes = 0;

    // The first interaction in file order whose number is this one, or null.
    const Interaction* find(std::int32_t index) const;
};

// Throws std::runtime_error ("ttab: ..." or the byte reader's texts) on bad input.
InteractionTable readInteractionTable(std::span<const std::byte> bytes);
Interaction readInteraction(BinaryReader& reader, std::uint32_t version);
std::string readText(BinaryReader& reader);

} // namespace ts2::ttab
