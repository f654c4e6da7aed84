#pragma once
// The look of a Sim as its character file keeps it and as the lot makes or changes it: the values
// of its age data, its outfit lists and skeleton, and for a Sim made on the lot its face template,
// the overlays of its face, the catalog parts it wears and what could not be made.

#include "formats/resource_key.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ts2::content {

struct MadeLook {
    std::map<std::string, std::string> properties;                 // looked up by exact key
    std::map<std::uint32_t, std::vector<dbpf::ResourceKey>> lists; // outfit lists by list key
    std::optional<dbpf::ResourceKey> skeleton;                     // the age data's skeleton, when it names one
    std::string faceTemplate;
    std::vector<dbpf::ResourceKey> overlays; // the face's mesh and texture overlays, in order
    std::vector<std::string> notes;          // what a look builder could not make
    std::vector<dbpf::ResourceKey> partKeys;
    std::vector<std::string> unfinishedParts; // empty when the look is complete

    // "stretch" as a decimal number (its leading number only), kept to 0.02..50; 1 when missing,
    // unreadable or not finite.
    float stretch() const;
};

} // namespace ts2::content
