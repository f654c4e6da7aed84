// Pictures: the first byte chooses the reader (picture decoding with its own JPEG
// decoder and stb_image, TGA directly, or the alpha segment reader).

#include "formats/jpeg.hpp"
#include "formats/tga.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: (void)ts2::tga::decodeImage(rest, 4096); break;
    case 1: (void)ts2::tga::readTga(rest, 4096); break;
    case 2: (void)ts2::tga::decodeJpeg(rest, 4096); break;
    default: (void)ts2::tga::readAlfa(rest, 4096); break;
    }
    return 0;
}
