/*
 * Checks arbitrary bytes as a Lua chunk, then adapts them and traps if adapting the result again
 * changes it. Separate handlers let the second step run after a refused check.
 */
#include "formats/luascript.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    try {
        ts2::luascript::checkChunk(bytes);
    } catch (const std::runtime_error&) {
    }
    try {
        const auto out = ts2::luascript::adaptChunk(bytes);
        // Widening is idempotent: an adapted chunk already has 8-byte size_t.
        if (ts2::luascript::adaptChunk(out) != out) __builtin_trap();
    } catch (const std::runtime_error&) {
    }
    return 0;
}
