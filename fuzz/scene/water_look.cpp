// The water look reader over arbitrary text.
#include "scene/water_look.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto curve = ts2::scene::readWaterLook(std::string_view(reinterpret_cast<const char*>(data), size));
    // A curve that the reader accepts must hold 1 to 64 entries; an empty or longer one stops the
    // run.
    if (curve && (curve->empty() || curve->size() > 64)) __builtin_trap();
    return 0;
}
