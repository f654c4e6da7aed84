// Animation resources, with their curve sampling and event texts.

#include "formats/anim.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto a = ts2::anim::readAnimation(std::span(reinterpret_cast<const std::byte*>(data), size));
        for (const auto& ch : a.channels)
            for (const auto& c : ch.curves) (void)ts2::anim::sampleCurve(c, 50.0f);
        for (const auto& e : a.events) {
            (void)ts2::anim::eventNumber(e);
            (void)ts2::anim::effectEvent(e);
            (void)ts2::anim::soundName(e);
        }
    } catch (const std::runtime_error&) {}
    return 0;
}
