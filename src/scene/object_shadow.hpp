#pragma once
// The object shadow pictures of a lot as the lot light lays them out, the shadow traits every
// lot object instance carries, and the test that tells a shadow mesh by its group name.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace ts2::scene {

// Filled by the lot scene when a lot object is placed; the lot light works out the shadow kind.
struct ShadowTraits {
    std::uint32_t objectType = 0;
    std::uint8_t hasModel = 0;
    std::uint8_t hasShadowMesh = 0;
    std::uint8_t flagsA = 0;
    std::uint8_t flagsB = 0;
    std::int16_t style = 0;

    bool operator==(const ShadowTraits&) const = default;
};

namespace objectshadow {

struct ShadowModel {
    std::int32_t mesh = -1;
    std::int32_t facing = 0; // eighths of a full turn
    std::array<float, 16> projection{};
    std::int32_t pictureSize = 32;
    std::array<float, 3> boxMin{0, 0, 0};
    std::array<float, 3> boxMax{0, 0, 0};
};

struct ShadowObject {
    std::uint64_t model = 0;
    std::array<float, 16> matrix{};
    std::array<float, 4> groundRect{0, 0, 0, 0}; // min x, max x, min y, max y
    std::int32_t level = 0;
};

// Made by the lot light and shared read-only; a new layout object means new content.
struct Layout {
    std::vector<ShadowModel> models;
    std::vector<ShadowObject> objects;
    std::int32_t tilesX = 0;
    std::int32_t tilesY = 0;
    std::int32_t firstMaskLevel = 0;
    std::int32_t maskLevels = 0;
    std::vector<std::uint8_t> masks;
    std::array<float, 12> lotInverse{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
};

// True for the group names of the game's shadow meshes, compared without regard to case.
bool isShadowMesh(const std::string& name);

// The kind of shadow an object casts: 0 and 1 its model's shadow meshes, 2 a picture of its
// model, 3 none; the lot light turns 1 into 4 (none) outdoors for most objects.
std::uint8_t castKind(const ShadowTraits& traits);

} // namespace objectshadow
} // namespace ts2::scene
