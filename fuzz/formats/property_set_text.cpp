/*
 * Parses arbitrary bytes into a text property map and asks uintValue for every key found; the
 * first std::runtime_error ends the input.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "formats/property_set.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto map = ts2::propertyset::textMap(std::span(reinterpret_cast<const std::byte*>(data), size));
        for (const auto& [key, value] : map) (void)ts2::propertyset::uintValue(map, key);
    } catch (const std::runtime_error&) {}
    return 0;
}
