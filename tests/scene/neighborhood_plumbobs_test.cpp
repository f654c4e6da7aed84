// The neighborhood's plumbobs face the camera: right, away from the camera and up as their axes.

#include "scene/neighborhood_plumbobs.hpp"

#include <gtest/gtest.h>

namespace {

TEST(NeighborhoodPlumbobs, EachFacesTheCameraAtItsPlace) {
    ts2::scene::NeighborhoodPlumbobs set;
    std::vector<std::pair<std::uint64_t, ts2::scene::Transform>> changed;
    set.animate(1, {1, 0, 0}, {0, 0, 1}, changed);
    EXPECT_TRUE(changed.empty()) << "an empty set changes nothing";
    set.plumbobs = {{7, {10, 20, 5}}, {9, {-1, 0, 2}}};
    // A camera looking along +x: right is -y, up is z, so the plumbob's y axis points along +x.
    set.animate(2.5, {0, -1, 0}, {0, 0, 1}, changed);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0].first, 7u);
    EXPECT_EQ(changed[1].first, 9u);
    std::array<float, 3> along{0, 1, 0}, point{0, 0, 0};
    changed[0].second.apply(along, false);
    EXPECT_EQ(along, (std::array<float, 3>{1, 0, 0}));
    changed[0].second.apply(point, true);
    EXPECT_EQ(point, (std::array<float, 3>{10, 20, 5}));
}

} // namespace
