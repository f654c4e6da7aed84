// Slot resources and the height settling of their container slots.

#include "formats/slot.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto s = ts2::slot::readSlots(std::span(reinterpret_cast<const std::byte*>(data), size));
        for (auto& e : s.entries) {
            ts2::slot::settleHeight(e);
            (void)ts2::slot::maskOf(e.kind);
        }
    } catch (const std::runtime_error&) {}
    return 0;
}
