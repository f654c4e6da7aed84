#pragma once
// One piece of a staircase that the stairs tool has lot life place: the object to make, where it
// stands, the height of the staircase it belongs to, and the words it carries.

#include <cstdint>

namespace ts2::content {

struct StairPiece {
    std::uint32_t guid = 0;
    float x = 0, y = 0; // lot-plane tiles
    std::int32_t level = 1;
    std::int16_t facing = 0;   // 0..7
    float staircaseHeight = 0; // given to every part of the new object
    std::uint16_t value = 0;   // written into object-data word 105
    std::uint16_t flags = 0;   // ORed into object-data word 77 when `setFlags` holds
    bool setFlags = false;
    bool bought = false; // the piece is a step the family pays `value` for
};

} // namespace ts2::content
