#pragma once
// Roof records shared by the roof shape and roof mesh tests.

#include "formats/roofs.hpp"

#include <cstdint>

namespace rooftest {

inline ts2::lotrecords::Roof roofOf(unsigned kind, float x1, float y1, float x2, float y2, float slope = 0.5f,
                                    std::uint32_t id = 1, int level = 0) {
    ts2::lotrecords::Roof r;
    r.id = id;
    r.kind = kind;
    r.x1 = x1, r.y1 = y1, r.x2 = x2, r.y2 = y2;
    r.slope = slope;
    r.level = level;
    return r;
}

} // namespace rooftest
