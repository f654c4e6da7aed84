#pragma once
// The game's object scripts: Lua 5.0 chunks compiled on a 32-bit machine. Their
// size_t fields are 4 bytes wide; the Lua library of a 64-bit build accepts only
// 8-byte ones, so every chunk is rewritten field by field before it is loaded.

#include "formats/binary_reader.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2::luascript {

struct ScriptResource {
    std::uint32_t header = 0; // the resource's first word, as read
    std::string name;
    std::vector<std::byte> chunk;
};

// A script resource: first word, u32-prefixed name, then the compiled chunk.
ScriptResource checkChunk(std::span<const std::byte> bytes);

// The chunk rewritten with 8-byte size_t fields; a chunk that already has them
// comes back unchanged.
std::vector<std::byte> adaptChunk(std::span<const std::byte> chunk);

// Copies one function (and its nested functions) from the reader to the output.
// sizeTWidth is the source's size_t width (4 or 8); depth is 0 for the main function.
void adaptFunction(BinaryReader& reader, std::vector<std::byte>& out, unsigned sizeTWidth, int depth);

} // namespace ts2::luascript
