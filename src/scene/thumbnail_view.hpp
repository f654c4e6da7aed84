#pragma once
// The camera of a thumbnail picture of a model: looking down at the model's bounding box from the
// front at a fixed slant, far enough back to see all of it.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace ts2::scene {

struct ThumbnailView {
    std::array<float, 6> box{}; // min x, y, z, max x, y, z of what is shown
    std::array<float, 3> eye{};
    std::array<float, 3> target{};
    float fieldOfView = 0.6f; // radians, vertical

    bool operator==(const ThumbnailView&) const = default;
};

// The view of a box; none for a box that is empty or not finite.
inline std::optional<ThumbnailView> thumbnailViewOfBox(const std::array<float, 6>& box) {
    for (const float v : box)
        if (!std::isfinite(v)) return std::nullopt;
    if (box[3] < box[0] || box[4] < box[1] || box[5] < box[2]) return std::nullopt;
    ThumbnailView view;
    view.box = box;
    view.target = {(box[0] + box[3]) / 2, (box[1] + box[4]) / 2, (box[2] + box[5]) / 2};
    const float dx = box[3] - box[0], dy = box[4] - box[1], dz = box[5] - box[2];
    const float radius = std::max(0.05f, std::sqrt(dx * dx + dy * dy + dz * dz) / 2);
    const float distance = radius / std::tan(view.fieldOfView / 2);
    // From the front (-y) and above, 30 degrees down.
    view.eye = {view.target[0], view.target[1] - distance * 0.8660254f, view.target[2] + distance * 0.5f};
    return view;
}

} // namespace ts2::scene
