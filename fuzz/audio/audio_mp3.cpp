#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "audio/decoders.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto pcm = ts2::audio::decodeMp3(std::span(data, size));
        // A decoded sound is whole frames of one or two channels.
        if (pcm.channels == 0 || pcm.channels > 2 || pcm.samples.size() % pcm.channels != 0) __builtin_trap();
    } catch (const std::runtime_error&) {}
    return 0;
}
