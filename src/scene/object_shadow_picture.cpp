#include "scene/object_shadow_picture.hpp"

#include <algorithm>
#include <cstdlib>

namespace ts2::scene {

int blurWeight(int rowOffset, int columnOffset, int radius) {
    const int r = std::clamp(radius, 0, 8);
    if (std::abs(rowOffset) > r || std::abs(columnOffset) > r) return 0;
    const int side = 2 * r + 1;
    const int cells = side * side;
    const int target = (rowOffset + r) * side + (columnOffset + r);
    int left = 255;
    for (int k = 0;; ++k) {
        const int w = left / (cells - k);
        if (k == target) return w;
        left -= w;
    }
}

} // namespace ts2::scene
