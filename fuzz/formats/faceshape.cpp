// Face shapes: read, then written and read back.

#include "formats/faceshape.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

// A runtime_error at any step ends the run quietly, and other exceptions escape. Only a shape that
// was read gets to the writer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto s = ts2::faceshape::readFaceShape(std::span(reinterpret_cast<const std::byte*>(data), size));
        const auto bytes = ts2::faceshape::writeFaceShape(s);
        (void)ts2::faceshape::readFaceShape(bytes);
    } catch (const std::runtime_error&) {}
    return 0;
}
