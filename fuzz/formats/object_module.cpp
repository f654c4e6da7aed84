#include "formats/object_module.hpp"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    try {
        ts2::objm::readObjectModule(bytes);
    } catch (const std::runtime_error&) {}
    try {
        ts2::objm::readGroups(bytes);
    } catch (const std::runtime_error&) {}
    // The full readers never throw, and what they accept writes back unchanged
    // (a module of an older version comes back as version 216).
    if (const auto m = ts2::objm::readObjectModuleFull(bytes); m && m->version == 216) {
        const auto out = ts2::objm::writeObjectModule(*m);
        if (!std::equal(out.begin(), out.end(), bytes.begin(), bytes.end())) __builtin_trap();
    }
    if (const auto g = ts2::objm::readGroupsFull(bytes)) {
        const auto out = ts2::objm::writeGroups(*g);
        if (!std::equal(out.begin(), out.end(), bytes.begin(), bytes.end())) __builtin_trap();
    }
    return 0;
}
