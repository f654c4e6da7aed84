#pragma once
// Ray trace: the request the behaviour machine hands to the lot scene's ray query, the answer it
// gets back, and the judgement of the answer's hits (was the target reached, what stood in the way).

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ts2::sim {

struct RayEndpoint {
    std::int16_t object = 0;
    std::uint8_t slotKind = 0; // 3 container slot, else 0
    std::uint8_t slotNumber = 0;
};

struct RayRequest {
    RayEndpoint from;
    std::optional<RayEndpoint> target;
};

struct RayHit {
    std::uint8_t kind = 0; // 0 object, 1 a solid part of the lot, 2 wall
    std::int16_t object = 0;
    double fraction = 0; // along the ray, 0..1
};

struct RayAnswer {
    std::vector<RayHit> hits; // by increasing distance
    bool slotOutOfRange = false;
    bool notDrawn = false;
};

struct RayFilter {
    std::int16_t from = 0;
    std::int16_t target = 0;
    bool fromIsSlot = false;
    bool targetIsSlot = false;
    bool passThrough = false;
    std::function<std::int16_t(std::int16_t)> containerOf;
    std::function<bool(std::int16_t)> letsRayPass;
};

// (reached, object id): whether the ray reached its end or target, and what stopped it
// (-1 for the lot or a wall, 0 when nothing did).
std::pair<bool, std::int16_t> traceHits(const std::vector<RayHit>& hits, const RayFilter& filter);

} // namespace ts2::sim
