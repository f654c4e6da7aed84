#pragma once
// Face shapes of character files: lists of point pairs keyed by three bytes, all
// points kept once in a shared pool. Read in versions 3 to 5, written as version 5.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ts2::faceshape {

struct PointPair {
    std::array<float, 3> first{};
    std::array<float, 2> second{};
};

struct PointList {
    std::array<std::uint8_t, 3> key{};
    std::vector<PointPair> pairs;
};

struct FaceShape {
    std::uint32_t version = 5;
    std::vector<PointList> lists;

    // The first list with this key, or null.
    const PointList* findPoint(std::uint8_t k0, std::uint8_t k1, std::uint8_t k2) const;
};

// Both throw std::runtime_error ("face shape: ..." or the byte reader's messages).
FaceShape readFaceShape(std::span<const std::byte> bytes);
std::vector<std::byte> writeFaceShape(const FaceShape& shape);

} // namespace ts2::faceshape
