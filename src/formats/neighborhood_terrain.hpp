#pragma once
// The neighborhood's terrain (resource type 0xABCB5DA4 of a neighborhood package) and
// the objects placed on it outside the lots: plants, roads, bridges and decorations
// (resource type 0xABD0DC63). Both are only read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts2::nhoodterrain {

inline constexpr std::uint32_t kType = 0xABCB5DA4;

struct NeighborhoodTerrain {
    std::array<std::uint32_t, 4> head{};
    std::string typeName; // names the road textures
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> heights; // row by row; a stored NaN or infinity reads as 0
    std::vector<std::byte> cellBytes;
};

// Throws "neighborhood terrain: ..." or the byte reader's errors.
NeighborhoodTerrain readNeighborhoodTerrain(std::span<const std::byte> bytes);

} // namespace ts2::nhoodterrain

namespace ts2::nhoodobjects {

inline constexpr std::uint32_t kType = 0xABD0DC63;

struct PlacedItem {
    float x = 0;
    float y = 0;
    float z = 0;
    std::array<std::uint32_t, 4> look{};
    float angle = 0; // degrees
    std::uint32_t objectId = 0;
};

struct RoadPiece {
    std::array<std::uint32_t, 3> head{};
    std::array<float, 4> place{};    // x and y first
    std::array<float, 20> corners{}; // four corners of five floats
    std::uint32_t roadType = 0;
};

struct BridgePiece {
    RoadPiece road;                            // its first three words are the piece's place
    std::uint16_t model = 0;                   // names the model "%04x-bridge"
    std::array<float, 4> rotation{0, 0, 0, 1}; // a quaternion
};

struct NeighborhoodObjects {
    std::uint32_t head = 0;
    std::vector<PlacedItem> plants;
    std::vector<RoadPiece> roads;
    std::vector<BridgePiece> bridges;
    std::vector<PlacedItem> decorations;
};

// Throws "neighborhood objects: ..." or the byte reader's errors.
NeighborhoodObjects readNeighborhoodObjects(std::span<const std::byte> bytes);

} // namespace ts2::nhoodobjects
