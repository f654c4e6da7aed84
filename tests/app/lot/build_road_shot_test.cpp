// The colours the scripted build road's pictures are held against, as the install draws them: the
// test that child-process road calls. ORVANE_BUILD_ROAD_INSTALL names the install and
// ORVANE_BUILD_ROAD_COVERINGS the floor coverings, by the names a lot's floor map gives them;
// each must have a picture of one colour, which is printed as "covering NAME: R G B" for the
// road's picture checks. Skipped without them.

#include "scene/assets.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

TEST(BuildRoadShot, TheFloorCoveringsDrawWithPicturesOfOneColour) {
    const char* install = std::getenv("ORVANE_BUILD_ROAD_INSTALL");
    const char* coverings = std::getenv("ORVANE_BUILD_ROAD_COVERINGS");
    if (!install || !coverings) GTEST_SKIP() << "ORVANE_BUILD_ROAD_INSTALL and ORVANE_BUILD_ROAD_COVERINGS not set";
    ts2::scene::Assets assets(install);
    std::istringstream names(coverings);
    std::string name;
    int count = 0;
    while (names >> name) {
        ++count;
        const auto picture = assets.coveringPicture(name, false);
        ASSERT_TRUE(picture && picture->hasPixels()) << "the floor covering " << name << " has no picture";
        // One colour, as a flat sample picture decodes (its block compression within a step).
        std::array<std::uint8_t, 3> low{255, 255, 255}, high{0, 0, 0};
        std::array<std::uint64_t, 3> sum{};
        const std::size_t texels = picture->pixels.size() / 4;
        for (std::size_t i = 0; i < texels; ++i)
            for (std::size_t c = 0; c < 3; ++c) {
                const std::uint8_t v = picture->pixels[4 * i + c];
                low[c] = std::min(low[c], v);
                high[c] = std::max(high[c], v);
                sum[c] += v;
            }
        for (std::size_t c = 0; c < 3; ++c) EXPECT_LE(high[c] - low[c], 8) << name << " channel " << c;
        std::cout << "covering " << name << ": " << sum[0] / texels << " " << sum[1] / texels << " " << sum[2] / texels
                  << "\n";
    }
    EXPECT_GT(count, 0);
}

} // namespace
