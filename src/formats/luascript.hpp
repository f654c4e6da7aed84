#pragma once
// The game's object scripts: Lua 5.0 chunks compiled on a 32-bit machine. The engine
// runs Lua 5.1, so every chunk is checked and translated to a 5.1 chunk before it is
// loaded (luascript_adapt.cpp).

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

// A game chunk (Lua 5.0, size_t 4 or 8 bytes) validated and translated into a Lua 5.1
// chunk for a 64-bit build (size_t 8). Throws std::runtime_error "luascript: ..." for
// anything it cannot prove safe to run.
std::vector<std::byte> adaptChunk(std::span<const std::byte> chunk);

// The global under which the runtime keeps the helper that a translated generic `for`
// calls first: it turns a table into (next, table) as Lua 5.0 did and passes other
// iterators through.
inline constexpr const char* kForPrepHelper = "__ts2_forprep";
// The global of the helper that checks a numeric `for`'s values before each step when
// the loop body writes them: (index, limit, step) -> the same as numbers, or an error.
inline constexpr const char* kForCheckHelper = "__ts2_forcheck";

} // namespace ts2::luascript
