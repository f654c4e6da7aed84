/*
 * Checks the light baked onto wall faces: byte arithmetic, fading along a wall, spreading between
 * floors, and the small picture made for each segment. Most tests build runs from mapped walls
 * with buildRuns, copy them into a Walls value, let lightWalls write into it and then read single
 * pixels. Expected values are worked out in the same integer steps as the code under test, since
 * the rounding is part of the result.
 */
#include "scene/wall_light.hpp"

#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace ts2::scene::walllight;
using ts2::scene::LightSource;
using ts2::scene::wallruns::buildRuns;
using ts2::scene::wallruns::MappedWall;
using ts2::scene::wallruns::Runs;
using ts2::scene::wallruns::Segment;

// copyRecentLines returns the number of characters it wrote, which sets the length of the string;
// the rest of the buffer is ignored.
std::string recentLog() {
    std::vector<char> buffer(ts2::log::kRecentLinesBufferSize);
    return std::string(buffer.data(), ts2::log::copyRecentLines(buffer.data(), buffer.size()));
}

// The source is a box one unit wide centred on the point, so the distances in the tests are
// measured from its middle.
LightSource lampAt(float x, float y, int level = 0, std::int16_t room = 0) {
    LightSource s;
    s.color = {1, 1, 1};
    s.level = level;
    s.room = room;
    s.minX = x - 0.5f;
    s.maxX = x + 0.5f;
    s.minY = y - 0.5f;
    s.maxY = y + 0.5f;
    return s;
}

// Copies the walls, so one set of runs can be lit several times from the same start. Zero steps
// turns off the spreading and leaves direct light only.
Walls wallsOf(const Runs& runs, int steps = 0) {
    Walls walls;
    walls.walls = runs.walls;
    walls.propagationSteps = steps;
    return walls;
}

// The red byte of a row of a half along the wall (half h of the wall: segment h / 2).
int redAt(const Walls& walls, std::size_t wall, int half, int row) {
    // A segment holds 12 pixels, six rows for each half. Half 5, row 2 is segment 2, pixel 6 + 2 =
    // 8.
    return walls.walls[wall].segments[std::size_t(half / 2)].light[std::size_t((half % 2) * 6 + row)].r;
}

TEST(WallLight, PixelArithmetic) {
    const struct {
        float v;
        int byte;
    } bytes[] = {{NAN, 255}, {-NAN, 0}, {0.5f, 128}, {1.0f / 512, 0}, {3.0f / 512, 2}, {2.0f, 255}, {-1.0f, 0}};
    for (const auto& c : bytes) EXPECT_EQ(toByte(c.v), c.byte) << c.v;
    // Factors are fixed point with 4096 as one: 4096 / 1.4 = 2925.7, rounded to 2926.
    EXPECT_EQ(factorOf(0.4), 2926);
    EXPECT_EQ(factorOf(0), 4096);
    EXPECT_EQ(factorOf(NAN), 0);
    EXPECT_EQ(attenuate({255, 100, 1, 255}, 4096), (Pixel{255, 100, 1, 255}));
    // The product is shifted down, not rounded: 131 * 2926 >> 12 is 93.58, cut to 93.
    EXPECT_EQ(attenuate({131, 0, 0, 0}, 2926), (Pixel{93, 0, 0, 0}));
    EXPECT_EQ(attenuate({200, 0, 0, 0}, 8192), (Pixel{255, 0, 0, 0}));
    // A pixel is stored blue, green, red, alpha, so the full red of the colour ends up third.
    EXPECT_EQ(toPixel({1, 0.5f, 0}), (Pixel{0, 128, 255, 255}));
    Pixel p{1, 2, 3, 4};
    // raise keeps the larger value of each channel and reports whether any grew. Nothing in {1, 1,
    // 1, 1} exceeds {1, 2, 3, 4}, so the pixel stays and the answer is false.
    EXPECT_FALSE(raise(p, {1, 1, 1, 1}));
    EXPECT_TRUE(raise(p, {0, 5, 0, 0}));
    EXPECT_EQ(p, (Pixel{1, 5, 3, 4}));
}

TEST(WallLight, ALampFadesAlongTheWall) {
    const Runs runs = buildRuns({{0, 0, 0, 4, 0, 1}}, {}, {});
    Walls walls = wallsOf(runs);
    ASSERT_TRUE(lightWalls(walls, {lampAt(2, -1)}, {}, {}));
    // The nearest half (4) takes (1 / (1 + 0.4))^2, each further half one more factor F.
    const int P = toByte(float(std::pow(1 / 1.4, 2)));
    EXPECT_EQ(P, 131);
    const int F = factorOf(0.4);
    EXPECT_EQ(redAt(walls, 0, 4, 1), P);
    EXPECT_EQ(redAt(walls, 0, 4, 4), P);
    // The edge row also takes one factor. Going outwards the halves read 131, 93, 66, each cut
    // down before the next step, so a single power of the factor could differ by one.
    EXPECT_EQ(redAt(walls, 0, 4, 0), (P * F) >> 12);
    EXPECT_EQ(redAt(walls, 0, 3, 2), (P * F) >> 12);
    EXPECT_EQ(redAt(walls, 0, 5, 2), (P * F) >> 12);
    EXPECT_EQ(redAt(walls, 0, 2, 2), (((P * F) >> 12) * F) >> 12);
    EXPECT_EQ(walls.walls[0].marked, 1);
    EXPECT_EQ(redAt(walls, 1, 4, 2), 0); // the other face is behind the lamp

    // Behind the face or on its line: nothing.
    for (const auto& lamp : {lampAt(2, 1), lampAt(2, 0)}) {
        Walls dark = wallsOf(runs);
        ASSERT_TRUE(lightWalls(dark, {lamp}, {}, {}));
        EXPECT_EQ(redAt(dark, 0, 4, 2), 0);
        EXPECT_EQ(dark.walls[0].marked, 0);
    }
    // Another room, too far above, or below.
    LightSource otherRoom = lampAt(2, -1, 0, 3);
    LightSource high = lampAt(2, -1, 33);
    LightSource low = lampAt(2, -1, -1);
    Walls none = wallsOf(runs);
    ASSERT_TRUE(lightWalls(none, {otherRoom, high, low}, {}, {}));
    EXPECT_EQ(redAt(none, 0, 4, 2), 0);

    // Past the end the distance is from the end point.
    Walls past = wallsOf(runs);
    ASSERT_TRUE(lightWalls(past, {lampAt(6, -1)}, {}, {}));
    // From (6, -1) to the wall's end at (4, 0) is the square root of 5.
    EXPECT_EQ(redAt(past, 0, 7, 2), toByte(float(std::pow(1 / 1.4, 2 * std::sqrt(5.0f)))));
}

TEST(WallLight, LightRisesThroughOpenFloors) {
    const std::vector<MappedWall> stacked{{0, 0, 0, 2, 0, 1}, {1, 0, 0, 2, 0, 1}};
    for (const bool open : {true, false}) {
        for (const int steps : {0, 50}) {
            // The callback answers whether a floor closes the tile, so an open floor returns
            // false.
            const Runs runs = buildRuns(stacked, {}, [&](std::int32_t, const auto&) { return !open; });
            Walls walls = wallsOf(runs, steps);
            ASSERT_TRUE(lightWalls(walls, {lampAt(1, -1)}, {}, {}));
            // Each wall has two faces on the same line. The search wants the upper one running
            // towards +x, the direction of the face the lamp lights on the floor below.
            std::size_t upper = 0;
            for (std::size_t w = 0; w < walls.walls.size(); ++w)
                if (walls.walls[w].level == 1 && walls.walls[w].segments[0].y0 == 0 &&
                    walls.walls[w].segments[0].x1 > walls.walls[w].segments[0].x0)
                    upper = w;
            const bool lit = redAt(walls, upper, 1, 5) > 0;
            EXPECT_EQ(lit, open && steps > 0) << open << " " << steps;
        }
    }
}

TEST(WallLight, LongRunsAndPictures) {
    Walls walls;
    walls.propagationSteps = 0;
    // One run exactly at the limit and one just over it, on the same line, so the same lamp
    // reaches both and only the length can make the difference.
    for (const std::size_t n : {std::size_t(4096), std::size_t(4097)}) {
        ts2::scene::wallruns::Wall wall;
        for (std::size_t i = 0; i < n; ++i) {
            Segment s;
            s.x0 = float(i);
            s.x1 = float(i + 1);
            wall.segments.push_back(s);
        }
        walls.walls.push_back(std::move(wall));
    }
    // Skipping the overlong run is not a failure: the call still returns true and the log carries
    // the message.
    ASSERT_TRUE(lightWalls(walls, {lampAt(100.5f, -1)}, {}, {}));
    EXPECT_GT(redAt(walls, 0, 200, 2), 0);
    EXPECT_EQ(redAt(walls, 1, 200, 2), 0);
    EXPECT_NE(recentLog().find("wall light: a wall run longer than 4096 segments is left unlit"), std::string::npos);

    // A lone segment's picture repeats its own edges.
    Walls lone = wallsOf(buildRuns({{0, 0, 0, 1, 0, 1}}, {}, {}));
    lone.walls[0].segments[0].light[2] = {1, 2, 3, 4};
    ASSERT_TRUE(lightWalls(lone, {lampAt(0.5f, -0.5f)}, {}, {}));
    const Segment& s = lone.walls[0].segments[0];
    // The picture is four columns of eight pixels: a border pixel, six rows, a border pixel. The
    // two middle columns are the halves of the segment; with no neighbour, the outer columns
    // repeat them, and the corners repeat the nearest row.
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(s.picture[std::size_t(1 + r)], s.light[std::size_t(r)]);
        EXPECT_EQ(s.picture[std::size_t(8 + 1 + r)], s.light[std::size_t(r)]);
        EXPECT_EQ(s.picture[std::size_t(16 + 1 + r)], s.light[std::size_t(6 + r)]);
        EXPECT_EQ(s.picture[std::size_t(24 + 1 + r)], s.light[std::size_t(6 + r)]);
    }
    EXPECT_EQ(s.picture[0], s.light[0]);
    EXPECT_EQ(s.picture[7], s.light[5]);
    EXPECT_EQ(s.picture[31], s.light[11]);
}

TEST(WallLight, FaceLightOfAKey) {
    const Runs runs = buildRuns({{0, 0, 0, 1, 0, 1}}, {}, {});
    Walls walls = wallsOf(runs);
    walls.outsideWallLight = {0.5f, 0.25f, 0};
    ASSERT_TRUE(lightWalls(walls, {}, {}, {}));
    const Color light = faceLight(walls, runs.keys, runs.keys[0][0], false, {}, 1);
    // With no lamp the outside light alone is left, and it passes through bytes: 0.5 becomes 128
    // and comes back as 128 / 255, not 0.5.
    EXPECT_FLOAT_EQ(light[0], 128 / 255.0f);
    EXPECT_FLOAT_EQ(light[1], 64 / 255.0f);
    const Color less = faceLight(walls, runs.keys, runs.keys[0][0], true, {0.1f, 0.1f, 0.1f}, 2);
    // The flag takes the given colour off, times the last argument: 0.1 * 2 = 0.2.
    EXPECT_FLOAT_EQ(less[0], 128 / 255.0f - 0.2f);
    // A key that no wall has gives black.
    EXPECT_EQ(faceLight(walls, runs.keys, {9, 9, 0, 1, 0}, false, {}, 1), (Color{0, 0, 0}));
}

} // namespace
