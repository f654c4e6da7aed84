/*
 * Reads strings one after another until the reader throws, the loop's only exit.
 */
#include "formats/binary_reader.hpp"
#include <cstdint>
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* d, size_t n) {
    auto r = ts2::BinaryReader{reinterpret_cast<const std::byte*>(d), n, 0};
    try {
        while (true) r.readString();
    } catch (...) {}
    return 0;
}
