/*
 * Serialises one routing aggregate after checking it, so a refused one yields no bytes; the
 * optional quad and the cells are preceded by a flag or a count.
 */
#include "formats/routing_aggregate.hpp"

#include "formats/lot_grid.hpp"
#include "formats/record_writer.hpp"

#include <stdexcept>

namespace ts2::lotrecords {

std::vector<std::byte> writeRoutingAggregate(const RoutingAggregate& a) {
    // Flag 1 with an empty tail makes both sides true, and flag 0 with a filled tail makes both
    // false; either way the match throws.
    if (a.tailFlag > 1 || (a.tailFlag == 1) == a.tailBytes.empty())
        throw std::runtime_error("routing aggregate: objects that cannot be written");
    checkListLength(a.cells.size());
    std::vector<std::byte> out;
    writeClassHeader(out, kRoutingAggregateType, 6, "cTSRoutingObjectAggregate");
    appendU32(out, a.firstWord);
    appendU32(out, a.secondWord);
    appendU32(out, a.quad ? 1 : 0);
    if (a.quad)
        for (std::int16_t v : *a.quad) appendI16(out, v);
    appendU32(out, static_cast<std::uint32_t>(a.cells.size()));
    for (std::int16_t c : a.cells) appendI16(out, c);
    appendU32(out, a.tailFlag);
    appendBytes(out, a.tailBytes);
    return out;
}

} // namespace ts2::lotrecords
