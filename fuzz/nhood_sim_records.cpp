// The tolerant readers of a neighborhood's family, Sim, lot and identity records,
// chosen by the first input byte.
#include "formats/neighborhood_id.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    try {
        switch (data[0] % 1) {
        case 0: ts2::nhoodid::readNeighborhoodId(bytes); break;
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
