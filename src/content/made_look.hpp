#pragma once
// The look of a Sim made or changed on the lot: the values of its age data, its outfit lists, its
// face template and the catalog parts it wears.

#include "formats/resource_key.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ts2::content {

struct MadeLook {
    std::map<std::string, std::string> properties;                 // looked up by exact key
    std::map<std::uint32_t, std::vector<dbpf::ResourceKey>> lists; // outfit lists by list key
    std::string faceTemplate;
    std::vector<dbpf::ResourceKey> partKeys;
    std::vector<std::string> unfinishedParts; // empty when the look is complete
};

} // namespace ts2::content
