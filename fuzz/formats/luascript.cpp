#include "formats/luascript.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    try {
        ts2::luascript::checkChunk(bytes);
    } catch (const std::runtime_error&) {}
    try {
        // A translated chunk is Lua 5.1 and never taken as input again.
        const auto out = ts2::luascript::adaptChunk(bytes);
        if (out.size() < 12 || out[4] != std::byte{0x51}) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}
