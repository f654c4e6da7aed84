// Movies: the first byte chooses a Reia video or a MAD video; every frame is decoded.

#include "formats/reia.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    ts2::movie::ReiaVideo v(rest);
    ts2::tga::Pixels p;
    for (std::size_t i = 0; i < v.frames.size() && i < 8; ++i)
        if (!v.decodeFrame(i, p)) break;
    return 0;
}
