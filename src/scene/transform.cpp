/*
 * Does the arithmetic of rigid placements on a row-major 3 x 4 matrix whose implied fourth row is
 * 0, 0, 0, 1. Both builders go through a quaternion and rotation reads one back; inverse and
 * rotation rely on orthonormal rotation columns.
 */
#include "scene/transform.hpp"

#include <cmath>

namespace ts2::scene {

Transform Transform::compose(const Transform& other) const {
    const auto& a = m;
    const auto& b = other.m;
    Transform out;
    for (int r = 0; r < 3; ++r) {
        const float a0 = a[r * 4 + 0], a1 = a[r * 4 + 1], a2 = a[r * 4 + 2], a3 = a[r * 4 + 3];
        for (int c = 0; c < 3; ++c) out.m[r * 4 + c] = a0 * b[0 * 4 + c] + a1 * b[1 * 4 + c] + a2 * b[2 * 4 + c];
        // The other translation is turned by this rotation before this translation is added.
        out.m[r * 4 + 3] = a0 * b[3] + a3 + a1 * b[7] + a2 * b[11];
    }
    return out;
}

void Transform::apply(std::array<float, 3>& v, bool isPoint) const {
    // Copied first, because v is overwritten row by row while later rows still need the old
    // values.
    const float x = v[0], y = v[1], z = v[2];
    for (int r = 0; r < 3; ++r) {
        float value = m[r * 4 + 0] * x + m[r * 4 + 1] * y + m[r * 4 + 2] * z;
        if (isPoint) value += m[r * 4 + 3];
        v[static_cast<std::size_t>(r)] = value;
    }
}

Transform Transform::fromPositionYaw(float x, float y, float z, float angle) {
    const float h = angle * 0.5f;
    const float s = std::sin(h);
    const float c = std::cos(h);
    Transform t = fromPositionRotation({x, y, z}, {0.0f, 0.0f, s, c});
    t.m[10] = 1.0f;
    return t;
}

Transform Transform::fromPositionRotation(const std::array<float, 3>& position, const std::array<float, 4>& q) {
    const float x = q[0], y = q[1], z = q[2], w = q[3];
    Transform t;
    t.m = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),     position[0],
           2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),     position[1],
           2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y), position[2]};
    return t;
}

Transform Transform::inverse() const {
    Transform out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.m[r * 4 + c] = m[c * 4 + r];
        // Undoes the move in turned axes: a quarter turn about z with move (1, 0, 0) gives the
        // inverse move (0, 1, 0).
        out.m[r * 4 + 3] = -(m[0 * 4 + r] * m[3] + m[1 * 4 + r] * m[7] + m[2 * 4 + r] * m[11]);
    }
    return out;
}

std::array<float, 4> Transform::rotation() const {
    const float m00 = m[0], m01 = m[1], m02 = m[2];
    const float m10 = m[4], m11 = m[5], m12 = m[6];
    const float m20 = m[8], m21 = m[9], m22 = m[10];
    const float t = m00 + m11 + m22;
    // Divides by four times a quaternion component that is at least one half, so s stays at 2 or
    // more for a true rotation. With a positive trace that component is w; otherwise the largest
    // diagonal entry picks x, y or z. A half turn about z has trace -1 and ends in the last case
    // with s = 4, giving (0, 0, 1, 0).
    if (t > 0) {
        const float s = 2 * std::sqrt(t + 1);
        return {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, s / 4};
    }
    if (m00 > m11 && m00 > m22) {
        const float s = 2 * std::sqrt(1 + m00 - m11 - m22);
        return {s / 4, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    }
    if (m11 > m22) {
        const float s = 2 * std::sqrt(1 + m11 - m00 - m22);
        return {(m01 + m10) / s, s / 4, (m12 + m21) / s, (m02 - m20) / s};
    }
    const float s = 2 * std::sqrt(1 + m22 - m00 - m11);
    return {(m02 + m20) / s, (m12 + m21) / s, s / 4, (m10 - m01) / s};
}

} // namespace ts2::scene
