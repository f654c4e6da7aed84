#pragma once
// The fade of the lot's surroundings: how close a box is to the camera compared with how far the
// lot is, as a factor in 0..1. All distances are squared.

#include "scene/scene.hpp"

#include <array>
#include <optional>

namespace ts2::scene {

struct Bounds {
    std::array<float, 3> min{0, 0, 0};
    std::array<float, 3> max{0, 0, 0};
};

float fadeFalloff(float value, float nearLimit, float farLimit, double power);
std::optional<float> instanceFade(const Bounds& box, const std::array<float, 3>& eye, float nearLimit, float farLimit);
float boxFade(const Bounds& box, const std::array<float, 3>& eye, float nearLimit, float farLimit);
std::optional<float> distanceOutsideRect(const std::array<float, 3>& point, const std::array<float, 2>& size);
std::optional<Bounds> meshWorldBox(const Mesh& mesh, const Transform& placement);
std::array<int, 4> tileRect(const std::array<float, 4>& footprint);
bool nearLotArea(const Bounds& box, const std::array<int, 4>& footprintTiles, const std::array<int, 4>& lotTiles);

} // namespace ts2::scene
