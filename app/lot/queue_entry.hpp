#pragma once
// One entry of a Sim's interaction queue as the lot-mode interface shows it: the queue's id, its
// state marks, the icon's object or Sim and the interaction's name.

#include <cstdint>
#include <string>

namespace app {

struct LotQueueEntry {
    std::int32_t queueId = 0;
    bool active = false;
    std::uint8_t stopAsked = 0, flagB = 0;
    std::uint32_t iconGuid = 0, iconValue = 0;
    std::int16_t iconNeighbor = 0;
    std::string name;
};

} // namespace app
