#pragma once
// The ages a Sim's face is made for, by the face age index that face resources are named with.

#include <cstdint>

namespace ts2::content {

// The age flag of a face age index (0 toddler ... 4 elder, 5 baby, 7 young adult); 0 for others.
constexpr std::uint32_t ageFlagOfIndex(int ageIndex) {
    switch (ageIndex) {
    case 0: return 0x01;
    case 1: return 0x02;
    case 2: return 0x04;
    case 3: return 0x08;
    case 4: return 0x10;
    case 5: return 0x20;
    case 7: return 0x08;
    default: return 0;
    }
}

} // namespace ts2::content
