#pragma once
// What the lot simulation answers the behaviour machine and routing about models, bones and
// routes to slots.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace ts2::sim {

// A bone of an object's model on the lot plane; an answer has no value unless all four are
// finite.
struct ModelBone {
    float x = 0;
    float y = 0;
    float angle = 0; // turn about the vertical axis
    float z = 0;     // height
};

// A Sim's route to a slot of an object.
struct SlotRoute {
    struct LinkStep {
        std::uint64_t point = 0;
        std::int16_t objectA = 0;
        std::int16_t objectB = 0;
        std::int32_t fifthA = 0;
        std::int32_t fifthB = 0;
        std::int32_t levelA = 0;
        std::int32_t levelB = 0;
        std::int32_t sixthA = 0;
        double valueA = 0;
        double valueB = 0;
    };
    struct PassageStep {
        std::uint64_t point = 0;
        std::int16_t objectA = 0;
        std::int16_t objectB = 0;
        std::int32_t fifthA = 0;
        std::int32_t fifthB = 0;
        std::int32_t levelA = 0;
        std::int32_t levelB = 0;
        std::uint8_t flag = 0;
        float xA = 0, yA = 0, xB = 0, yB = 0;
    };

    std::vector<std::pair<float, float>> points; // from the Sim to the goal; empty: no route
    std::vector<LinkStep> linkSteps;
    std::vector<PassageStep> passageSteps;
    std::optional<std::int16_t> facing;
    std::int16_t failure = 0; // 0 found, 2 no route, 6 no route world/grid/goal, 7 or 9 why no goal
    std::int16_t goalSlot = 0;
    std::int16_t goalTag = -1;
};

} // namespace ts2::sim
