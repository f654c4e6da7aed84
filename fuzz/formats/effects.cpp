// Effects files, with their look-ups and a merge into themselves.

#include "formats/effects.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto f = ts2::effects::readEffectsFile(std::span(reinterpret_cast<const std::byte*>(data), size));
        auto copy = f;
        f.merge(std::move(copy));
        for (const auto& [name, list] : f.names) (void)f.findEffect(name, 3);
        for (const auto& p : f.particles)
            for (const auto& c : p.curves) (void)c.at(0.5f);
    } catch (const std::runtime_error&) {}
    return 0;
}
