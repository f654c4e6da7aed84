// Animation resources, with their curve sampling and event texts. Curves are sampled at a few fixed
// times, times that are not finite among them, and at the time the input's last four bytes spell.

#include "formats/anim.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto a = ts2::anim::readAnimation(std::span(reinterpret_cast<const std::byte*>(data), size));
        float last = 0.0f;
        if (size >= sizeof last) std::memcpy(&last, data + size - sizeof last, sizeof last);
        const float times[] = {0.0f,
                               50.0f,
                               last,
                               std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity()};
        for (const auto& ch : a.channels)
            for (const auto& c : ch.curves)
                for (const float t : times) (void)ts2::anim::sampleCurve(c, t);
        for (const auto& e : a.events) {
            (void)ts2::anim::eventNumber(e);
            (void)ts2::anim::effectEvent(e);
            (void)ts2::anim::soundName(e);
        }
    } catch (const std::runtime_error&) {}
    return 0;
}
