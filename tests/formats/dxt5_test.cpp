#include "formats/dxt5.hpp"

#include <gtest/gtest.h>

using ts2::scenegraph::compressDxt5;

TEST(Dxt5, BlocksAndEdges) {
    const std::vector<std::uint8_t> one = {200, 100, 50, 128};
    const auto b1 = compressDxt5(one, 1, 1);
    ASSERT_EQ(b1.size(), 16u);
    // The alpha half: both end points are the pixel's alpha.
    EXPECT_EQ(b1[0], std::byte{128});
    EXPECT_EQ(b1[1], std::byte{128});
    // A 4 x 4 block of sixteen copies compresses the same.
    std::vector<std::uint8_t> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.insert(sixteen.end(), one.begin(), one.end());
    EXPECT_EQ(compressDxt5(sixteen, 4, 4), b1);

    // 5 x 3: two blocks; the second repeats column 4 in its three missing columns.
    std::vector<std::uint8_t> px(5 * 3 * 4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            std::uint8_t* p = &px[(y * 5 + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 50);
            p[1] = static_cast<std::uint8_t>(y * 80);
            p[2] = 10;
            p[3] = static_cast<std::uint8_t>(x == 4 ? 77 : 255);
        }
    const auto b = compressDxt5(px, 5, 3);
    ASSERT_EQ(b.size(), 32u);
    std::vector<std::uint8_t> column4;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint8_t* p = &px[(std::min(y, 2) * 5 + 4) * 4];
            column4.insert(column4.end(), p, p + 4);
        }
    const auto expected = compressDxt5(column4, 4, 4);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), b.begin() + 16));

    EXPECT_TRUE(compressDxt5(one, 0, 1).empty());
    EXPECT_TRUE(compressDxt5(one, 2, 1).empty());
}
