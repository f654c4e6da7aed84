/*
 * Reads the input as a behavior tree and traps on more than 0xFFFF instructions or more trailing
 * bytes than the input has.
 */
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "formats/behavior.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto tree = ts2::bhav::readBehavior(std::span(reinterpret_cast<const std::byte*>(data), size));
        if (tree.instructions.size() > 0xFFFF || tree.trailingBytes > size) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}
