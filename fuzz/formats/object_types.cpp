/*
 * Reads arbitrary bytes as object types, then writes and rereads them, trapping if the entries or
 * aux differ; a std::runtime_error at any step ends the input quietly.
 */
#include "formats/object_module.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    try {
        const auto t = ts2::objt::readObjectTypes(bytes);
        // What was read reads back equal after writing.
        const auto again = ts2::objt::readObjectTypes(ts2::objt::writeObjectTypes(t));
        if (again.entries != t.entries || again.aux != t.aux) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}
