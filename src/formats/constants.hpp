#pragma once
// Four small resources the behaviour code reads next to its trees: tuning
// constants (FCNS), object function tables (OBJf), constant tables (BCON) and
// semi-global references (GLOB). Each reader throws std::runtime_error.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::fcns {

struct Constants {
    std::string name;
    std::uint32_t version = 0;
    std::vector<std::pair<std::string, std::uint32_t>> constants; // values are bits of 32-bit floats

    // The value of the first constant of that name.
    std::optional<std::uint32_t> value(std::string_view constantName) const;
};

Constants readConstants(std::span<const std::byte> bytes);

} // namespace ts2::fcns

namespace ts2::objf {

struct FunctionEntry {
    std::uint16_t firstTree = 0;
    std::uint16_t actionTree = 0;
};

std::vector<FunctionEntry> readFunctionTable(std::span<const std::byte> bytes);

} // namespace ts2::objf

namespace ts2::bcon {

struct ConstantTable {
    std::string name;
    bool flag = false;
    std::vector<std::int16_t> values;
};

ConstantTable readConstantTable(std::span<const std::byte> bytes);

} // namespace ts2::bcon

namespace ts2::glob {

struct SemiGlobalReference {
    std::string name;
    std::string groupName;
};

SemiGlobalReference readSemiGlobalReference(std::span<const std::byte> bytes);

} // namespace ts2::glob
