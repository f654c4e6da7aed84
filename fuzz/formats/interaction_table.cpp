/*
 * Reads the input as an interaction table and traps if it reports more trailing bytes than the
 * input has.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "formats/interaction_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto table = ts2::ttab::readInteractionTable(std::span(reinterpret_cast<const std::byte*>(data), size));
        if (table.trailingBytes > size) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}
