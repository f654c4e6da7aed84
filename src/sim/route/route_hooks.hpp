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

// A passage a route crosses: a link between two legs (stairs, a ladder) or an object passed
// inside a leg (a door). End A is the end the route meets first.
struct RoutePassage {
    std::int64_t point = 0; // a leg passage: the leg's last point; an inner passage: where it fires
    std::int16_t objectA = 0;
    std::int16_t objectB = 0;
    std::int32_t slotA = 0; // the routing slot of each end; the low 16 bits go to the passage tree
    std::int32_t slotB = 0;
    std::int32_t fromLevel = 1; // level number + 1
    std::int32_t toLevel = 1;
    // A link end's facing as the route answers it: the direction in the low half, a non-zero
    // byte above it when the end has one.
    std::int32_t facingWord = 0;
    std::optional<std::int16_t> facing;   // the direction the walk takes from facingWord
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0; // an inner passage's ends
};

// A Sim's route to a slot of an object.
struct SlotRoute {
    std::vector<std::pair<float, float>> points; // from the Sim to the goal; empty: no route
    std::vector<RoutePassage> linkSteps;
    std::vector<RoutePassage> passageSteps;
    std::optional<std::int16_t> facing;
    std::int16_t failure = 0; // 0 found, 2 no route, 6 no route world/grid/goal, 7 or 9 why no goal
    std::int16_t goalSlot = 0;
    std::int16_t goalTag = -1;
};

} // namespace ts2::sim
