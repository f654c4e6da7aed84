// The scenegraph record over arbitrary bytes: whatever it reads must write
// back to exactly the bytes it came from.
#include "formats/scenegraph_record.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::byte> in(reinterpret_cast<const std::byte*>(data), size);
    ts2::scenegraph::Record rec;
    try {
        rec = ts2::scenegraph::readRecord(in);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const auto out = ts2::scenegraph::writeRecord(rec);
    if (out.size() != size || (size != 0 && std::memcmp(out.data(), data, size) != 0)) std::abort();
    return 0;
}
