// Movies: the first byte chooses a Reia video or a MAD video; frames are decoded in
// order and MAD frames turned into pictures.

#include "formats/mad.hpp"
#include "formats/reia.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    ts2::tga::Pixels p;
    if (data[0] & 1) {
        ts2::movie::ReiaVideo v(rest);
        for (std::size_t i = 0; i < v.frames.size() && i < 8; ++i)
            if (!v.decodeFrame(i, p)) break;
        return 0;
    }
    try {
        const ts2::movie::MadVideo v(rest);
        ts2::movie::MadDecoder d;
        for (std::size_t i = 0; i < v.frames.size() && i < 4; ++i) (void)d.decodeFrame(rest, v, v.frames[i]);
        d.picture(p);
    } catch (const std::runtime_error&) {}
    return 0;
}
