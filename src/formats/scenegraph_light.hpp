#pragma once
// Light resources (types 0xC9C81Bxx): ambient, directional, point and spot
// lights with their tag, intensity, colour, falloff and cone.

#include "formats/scenegraph.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace ts2::scenegraph {

struct Light {
    std::string lightClass;
    std::string tag;
    float intensity = 0;
    std::uint32_t value2 = 0;
    std::array<float, 3> color{0, 0, 0};
    float falloffRate = 0;
    std::uint32_t pointValue2 = 0;
    float coneAngle = 0;
    float conePenumbra = 0;
};

Light readLight(std::span<const std::byte> bytes);

} // namespace ts2::scenegraph
