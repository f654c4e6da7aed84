// The tolerant and exact readers of a neighborhood's family, Sim, lot and identity
// records and of the lot info, chosen by the first input byte. What an exact reader
// accepts is written again and must give the same bytes.
#include "formats/family.hpp"
#include "formats/lot_description.hpp"
#include "formats/lot_info.hpp"
#include "formats/neighborhood_id.hpp"
#include "formats/sim_description.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

namespace {

void sameBytes(const std::vector<std::byte>& written, std::span<const std::byte> bytes) {
    if (!std::equal(written.begin(), written.end(), bytes.begin(), bytes.end())) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data + 1), size - 1);
    try {
        switch (data[0] % 10) {
        case 0: ts2::nhoodid::readNeighborhoodId(bytes); break;
        case 1: {
            const auto f = ts2::fami::readFamily(bytes);
            if (f.version == 85 && f.bytesLeft == 0) sameBytes(ts2::fami::writeFamily(f), bytes);
            break;
        }
        case 2: {
            const auto d = ts2::lotdesc::readLotDescription(bytes);
            for (const auto& [room, level] : d.roomLevels) (void)d.roomLevel(room);
            break;
        }
        case 3:
            if (auto d = ts2::lotdesc::readExactLotDescription(bytes))
                sameBytes(ts2::lotdesc::writeLotDescription(*d), bytes);
            break;
        case 4:
            if (auto body = ts2::lotdesc::readLotPackageDescription(bytes)) {
                std::vector<std::byte> out(body->header.begin(), body->header.end());
                ts2::lotdesc::writeDescriptionBody(out, *body, ts2::lotdesc::TextForm::shortLength);
                sameBytes(out, bytes);
            }
            break;
        case 5: ts2::sdsc::readSimDescription(bytes); break;
        case 6:
            if (auto n = ts2::ngbh::readNeighbor(bytes)) sameBytes(ts2::ngbh::writeNeighbor(*n), bytes);
            break;
        case 7: ts2::simi::readLotInfo(bytes); break;
        case 8:
            // Older versions are converted on reading; the written form must read back unchanged.
            if (auto info = ts2::simi::readExactLotInfo(bytes)) {
                const auto written = ts2::simi::writeLotInfo(*info);
                const auto again = ts2::simi::readExactLotInfo(written);
                if (!again) std::abort();
                sameBytes(ts2::simi::writeLotInfo(*again), written);
            }
            break;
        case 9:
            if (auto s = ts2::simi::readLotValueSummary(bytes)) (void)s->lotValue(data[0] & 0x80);
            break;
        }
    } catch (const std::runtime_error&) {}
    return 0;
}
