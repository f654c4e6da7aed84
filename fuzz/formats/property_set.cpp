// The exact reader: whatever it accepts must write back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/property_set.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span bytes(reinterpret_cast<const std::byte*>(data), size);
    const auto set = ts2::propertyset::read(bytes);
    if (!set) return 0;
    const auto written = ts2::propertyset::writeBinary(*set);
    if (written.size() != size || !std::equal(written.begin(), written.end(), bytes.begin())) __builtin_trap();
    return 0;
}
