// Unpacks arbitrary bytes as a QFS stream, and packs them and checks that they come back.

#include "formats/qfs.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    try {
        const auto out = ts2::qfs::decompress(bytes);
        if (out.size() > 0xFFFFFF) std::abort();
    } catch (const std::runtime_error&) {}

    const auto packed = ts2::qfs::compress(bytes);
    const auto back = ts2::qfs::decompress(packed);
    if (back.size() != size || (size > 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
    return 0;
}
