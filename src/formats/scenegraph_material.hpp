#pragma once
// Material definitions ("cMaterialDefinition", the game's "_txmt" resources):
// a material type, named text properties and the texture names it uses.

#include "formats/scenegraph.hpp"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace ts2::scenegraph {

inline constexpr std::uint32_t kMaterialDefinitionType = 0x49596978;

struct MaterialDefinition {
    std::uint32_t version = 0;
    std::string name;
    std::string description;
    std::string materialType;
    std::map<std::string, std::string> properties; // ordered by name, byte-wise
    std::vector<std::string> textureNames;
};

MaterialDefinition readMaterialDefinition(std::span<const std::byte> bytes);

} // namespace ts2::scenegraph
