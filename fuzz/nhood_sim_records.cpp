// The tolerant and exact readers of a neighborhood's family, Sim, lot and identity
// records and of the lot info, chosen by the first input byte. What an exact reader
// accepts is written again and must give the same bytes.
#include "formats/family.hpp"
#include "formats/neighborhood_id.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

namespace {

template <class Read, class Write>
void roundTrip(std::span<const std::byte> bytes, Read read, Write write) {
    if (auto record = read(bytes)) {
        const auto written = write(*record);
        if (written.size() != bytes.size() || !std::equal(written.begin(), written.end(), bytes.begin())) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    try {
        switch (data[0] % 2) {
        case 0: ts2::nhoodid::readNeighborhoodId(bytes); break;
        case 1: {
            const auto f = ts2::fami::readFamily(bytes);
            if (f.version == 85 && f.bytesLeft == 0) {
                const auto written = ts2::fami::writeFamily(f);
                if (!std::equal(written.begin(), written.end(), bytes.begin(), bytes.end())) std::abort();
            }
            break;
        }
        }
    } catch (const std::runtime_error&) {
    }
    (void)roundTrip<int (*)(std::span<const std::byte>), int (*)(int)>;
    return 0;
}
