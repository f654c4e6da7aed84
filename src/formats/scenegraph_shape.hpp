#pragma once
// Shapes ("cShape"): which geometry a model draws, at which level of detail,
// and which material each group of that geometry is drawn with.

#include "formats/scenegraph.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ts2::scenegraph {

inline constexpr std::uint32_t kShapeBlockId = 0xFC6EB1F7;

struct ShapePart {
    std::string subset;
    std::string material;
};

struct Shape {
    Header header;
    std::uint32_t version = 0;
    std::string name;
    std::vector<std::string> itemNames;
    std::vector<std::optional<std::uint32_t>> itemLinks;
    std::vector<std::uint32_t> itemLevels;
    std::vector<ShapePart> parts;
};

Shape readShape(std::span<const std::byte> bytes);

} // namespace ts2::scenegraph
