/*
 * Reads arbitrary bytes as an object definition and traps if the result holds more than kMaxWords
 * words; a std::runtime_error counts as an ordinary refusal.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "formats/object_definition.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto def = ts2::objd::readObjectDefinition(std::span(reinterpret_cast<const std::byte*>(data), size));
        if (def.words.size() > ts2::objd::kMaxWords) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}
