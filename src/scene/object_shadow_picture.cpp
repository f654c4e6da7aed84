#include "scene/object_shadow_picture.hpp"

#include <algorithm>
#include <cstdlib>

namespace ts2::scene {

int blurWeight(int rowOffset, int columnOffset, int radius)
{
    int const r = std::clamp(radius, 0, 8);
    if (std::abs(rowOffset) > r || std::abs(columnOffset) > r)
        return 0;
    int const side = 2 * r + 1;
    int const cells = side * side;
    int const target = (rowOffset + r) * side + (columnOffset + r);
    int left = 255;
    for (int k = 0;; ++k) {
        int const w = left / (cells - k);
        if (k == target)
            return w;
        left -= w;
    }
}

} // namespace ts2::scene
