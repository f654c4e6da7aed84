#pragma once
// The "cObject" block that some resources carry somewhere inside them: the
// model name of an object and pairs of names for it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::scenegraph {

inline constexpr std::uint32_t kObjectBlockId = 0xFA1C39F7;

struct ObjectBlock {
    std::string name;
    std::vector<std::pair<std::string, std::string>> pairs;
};

ObjectBlock readObjectBlock(std::span<const std::byte> bytes);

} // namespace ts2::scenegraph
