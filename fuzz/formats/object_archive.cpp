#include "formats/object_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    // The reader never throws, and what it accepts writes back unchanged.
    if (const auto archive = ts2::archive::readObjectArchive(bytes)) {
        const auto out = ts2::archive::writeObjectArchive(*archive);
        if (!std::equal(out.begin(), out.end(), bytes.begin(), bytes.end())) __builtin_trap();
    }
    return 0;
}
