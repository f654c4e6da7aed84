#pragma once
// Resource reference lists: plain lists of resource keys that say which resources
// belong together (a character's parts, an outfit's pieces, a model's materials).

#include "formats/resource_key.hpp"

#include <cstddef>
#include <span>
#include <vector>

namespace ts2::scenegraph {

// The keys in file order; a list cut short gives the whole entries before the cut.
// Throws std::runtime_error only when the 12-byte header can't be read.
std::vector<dbpf::ResourceKey> readReferenceList(std::span<const std::byte> bytes);

} // namespace ts2::scenegraph
