#pragma once
// A command to the game's visual effects of an object: start, play once, stop one, or stop all
// of a category, with the picture a thought balloon shows. The machine builds them; the game
// controller carries them out.

#include "formats/wants_and_fears.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace ts2::sim {

struct EffectCommand {
    std::uint8_t kind = 0; // 0 start, 1 play once, 2 stop, 3 stop all
    std::int16_t objectId = 0;
    std::string effect;
    std::string slot; // empty: the object itself
    std::int32_t instance = 0;
    std::int32_t category = 2;
    std::uint8_t now = 0;
    std::uint8_t keepOnStopAll = 0;
    std::string pictureName; // empty: no picture
    std::int32_t pictureValue = 0;
    std::uint32_t pictureGuid = 0;
    std::uint16_t pictureNeighbor = 0;
    std::int32_t pictureNumber = 0;
    std::uint8_t pictureFlag = 0;
    std::optional<std::int32_t> pictureTemp;
    std::optional<swaf::Want> pictureWant;
    std::uint8_t delayed = 0;
    std::int32_t delayValue = 0;
    std::int32_t delayTicks = 0; // ticks from the current tick until the start
    std::uint8_t forget = 0;
    std::uint8_t hard = 0; // an animation's hard start or stop
};

} // namespace ts2::sim
