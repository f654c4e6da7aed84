/*
 * Reads the input as a constant table; a runtime_error is an accepted outcome, and any other
 * exception escapes.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "formats/constants.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span s(reinterpret_cast<const std::byte*>(data), size);
    try {
        (void)ts2::bcon::readConstantTable(s);
    } catch (const std::runtime_error&) {}
    return 0;
}
