#pragma once
// A rigid placement with z up: three rows of four floats, rotation in columns 0..2 and the
// translation in column 3. Every placement of the scene layer (instances, model nodes, lights,
// appended scenes) uses it, so composing, applying and inverting agree everywhere.

#include <array>
#include <cstddef>

namespace ts2::scene {

struct Transform {
    // Row after row: element (r, c) is m[4r + c]. The default is the identity.
    std::array<float, 12> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};

    float at(int row, int column) const { return m[static_cast<std::size_t>(row * 4 + column)]; }

    // this x other: other is applied first.
    Transform compose(const Transform& other) const;
    // Turns v in place; the translation is added only for a point.
    void apply(std::array<float, 3>& v, bool isPoint) const;
    // A turn of `angle` radians about +z, then a move to (x, y, z).
    static Transform fromPositionYaw(float x, float y, float z, float angle);
    // The rotation of a unit quaternion (x, y, z, w), not normalised, then a move to position.
    static Transform fromPositionRotation(const std::array<float, 3>& position, const std::array<float, 4>& rotation);
    // Correct for rigid transforms only.
    Transform inverse() const;
    // The rotation as a quaternion (x, y, z, w).
    std::array<float, 4> rotation() const;

    bool operator==(const Transform&) const = default;
};

} // namespace ts2::scene
