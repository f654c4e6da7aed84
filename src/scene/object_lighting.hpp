#pragma once
// The lighting of one drawn thing (an object, a Sim part or a whole scene) and the light group
// it is lit in. The lot light fills these records; the scene carries them and the drawing and
// the bounce probes read them.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace ts2::scene {

// Whether a thing is lit as an object or as a Sim. Lot objects of definition type 8 or 9 carry
// the value 2: they are lit like objects but not relit when lot objects are relit.
enum class LightGroup : std::uint8_t { Objects = 0, Sims = 1 };

struct ObjectLight {
    std::array<float, 3> direction{0, 0, 1}; // towards the light
    std::array<float, 3> color{0, 0, 0};
    bool sun = false;
    bool local = false; // the light has a position (lamps, portal lights)
    std::array<float, 3> position{0, 0, 0};
    float falloff = 0;
    float radius = 0;
    bool spot = false;
    float cosInner = 1;
    float cosOuter = 1;

    bool operator==(const ObjectLight&) const = default;
};

struct ObjectLighting {
    std::array<float, 3> ambient{0, 0, 0};
    std::vector<ObjectLight> lights;    // only the first eight are drawn
    std::vector<ObjectLight> simLights; // lights that only Sims use
    float scalar = 0;
    std::array<float, 3> tint{1, 1, 1};
    std::optional<std::array<float, 3>> optionalVector;

    bool operator==(const ObjectLighting&) const = default;
};

} // namespace ts2::scene
