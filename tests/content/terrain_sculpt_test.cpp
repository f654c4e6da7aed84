// The terrain tools' arithmetic: raised, lowered and smoothed corners, profile stamps scaled to
// the radius, profiles read from the newest product, the axis swap of tool corners, level costs
// and levelling, and brush dabs with their running price, undone and redone byte for byte.

#include "content/terrain_sculpt.hpp"
#include "formats/package_writer.hpp"
#include "terrain_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <unistd.h>

namespace ts2::content {
namespace {

namespace fs = std::filesystem;
using test::TerrainLot;

// A 32-bit top-down TGA of one grey value per pixel.
std::vector<std::byte> greyTga(int w, int h, const std::function<std::uint8_t(int, int)>& value) {
    // The result is an uncompressed picture: an 18-byte header followed by four bytes for each
    // pixel.
    std::vector<std::byte> out;
    const auto u8 = [&](unsigned v) { out.push_back(std::byte(v & 0xFF)); };
    // TGA stores its 16-bit numbers with the low byte first.
    const auto u16 = [&](unsigned v) {
        u8(v);
        u8(v >> 8);
    };
    // The 2 marks uncompressed true colour. The zeros stand for no id text and no colour map.
    for (unsigned b : {0u, 0u, 2u, 0u, 0u, 0u, 0u, 0u}) u8(b);
    u16(0);
    u16(0);
    u16(static_cast<unsigned>(w));
    u16(static_cast<unsigned>(h));
    u8(32);
    // Eight alpha bits, with the first row at the top. Without the top bit the rows would be read
    // from the bottom up.
    u8(0x28);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t v = value(x, y);
            for (int k = 0; k < 3; ++k) u8(v);
            u8(255);
        }
    return out;
}

// With one value everywhere, a corner's change does not depend on which pixel the stamp picks for
// it.
SculptProfile flatProfile(int w, int h, std::uint8_t value) {
    return {w, h, std::vector<std::uint8_t>(std::size_t(w) * std::size_t(h), value)};
}

// An empty expected height means the corner stays as it is, which differs from a result equal to
// the old height.
struct HeightCase {
    const char* name;
    std::uint32_t operation;
    float h;
    std::uint8_t value;
    float strength;
    std::optional<float> expected;
};

// The move is value times strength, and the result lands on a multiple of 0.1875. From 0, value
// 255 at 0.002 gives 0.51 and lands on 0.5625, three steps. Value 0 does not even bring 0.1 onto
// the grid, so corners under the black parts of a profile keep their exact height.
TEST(SculptHeights, RaisedAndLoweredCornersLandOnTheStepGrid) {
    const HeightCase cases[] = {
        {"raise a little", kSculptOther, 0.1f, 1, 0.05f, 0.1875f},
        {"lower a little", kSculptLower, 0.1f, 1, 0.05f, 0.0f},
        {"value 0 raises nothing", kSculptOther, 0.1f, 0, 0.5f, std::nullopt},
        {"value 0 lowers nothing", kSculptLower, 0.1f, 0, 0.5f, std::nullopt},
        {"on the grid already", kSculptOther, 0.1875f, 1, 0.0f, std::nullopt},
        {"larger values go further", kSculptOther, 0.0f, 255, 0.002f, 0.5625f},
        {"lowering below zero", kSculptLower, 0.0f, 10, 0.05f, -0.5625f},
    };
    for (const HeightCase& c : cases) {
        const auto got = c.operation == kSculptLower ? loweredHeight(c.h, c.value, c.strength, kSculptStep)
                                                     : raisedHeight(c.h, c.value, c.strength, kSculptStep);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.expected) << c.name;
        }
    }
}

// The radius chooses the block whose mean is taken: 2.0 uses 3 x 3 corners and 5.5 uses 7 x 7.
// Corners missing from the map count as height 0.
TEST(SculptHeights, SmoothingPullsAFifthTowardsTheBlockMeanOfItsRadius) {
    std::map<std::pair<int, int>, float> heights;
    const auto at = [&](int x, int y) {
        const auto it = heights.find({x, y});
        return it == heights.end() ? 0.0f : it->second;
    };
    EXPECT_FALSE(smoothedHeight(5, 5, 2.0f, kSculptStep, at)) << "flat";
    heights[{7, 5}] = 30.0f; // two corners away: inside the 7 x 7 block only
    EXPECT_FALSE(smoothedHeight(5, 5, 2.0f, kSculptStep, at));
    // The mean is 30 / 49, about 0.61. A fifth of it is 0.12, which lands on one step. An empty
    // result would show up as -1.
    EXPECT_FLOAT_EQ(smoothedHeight(5, 5, 5.5f, kSculptStep, at).value_or(-1), 0.1875f);
    heights[{6, 5}] = 30.0f; // beside it: in the 3 x 3 block, 60 / 9 pulled a fifth of the way
    // Of the two high corners, (6, 5) alone lies in the 3 x 3 block, so the mean is 30 / 9, about
    // 3.33. A fifth is 0.67, which lands on four steps, 0.75.
    EXPECT_FLOAT_EQ(smoothedHeight(5, 5, 2.0f, kSculptStep, at).value_or(-1), 0.75f);
    // A change smaller than 32 units in the last place is none.
    heights = {{{5, 5}, 0.1875f}};
    // All nine heights are equal, so the mean can differ from the middle one by rounding error at
    // most. That must not count as a change, or flat ground would gather records.
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) heights[{5 + dx, 5 + dy}] = 0.1875f;
    EXPECT_FALSE(smoothedHeight(5, 5, 1.0f, kSculptStep, at));
    heights[{5, 5}] = std::nanf("");
    EXPECT_FALSE(smoothedHeight(5, 5, 1.0f, kSculptStep, at));
}

// The picture is twice as wide as high, yet one scale, width over radius, serves both directions.
// It is about 11.64 pixels a corner.
TEST(SculptProfileStamp, BothPictureDirectionsScaleByWidthOverRadius) {
    SculptProfile profile{64, 32, {}};
    // The value depends on row and column, so a wrong row, a wrong column or swapped axes would
    // change what arrives. Row 27, column 55 gives 244.
    for (int row = 0; row < 32; ++row)
        for (int column = 0; column < 64; ++column) profile.values.push_back(std::uint8_t((row * 7 + column) & 0xFF));
    std::map<std::pair<int, int>, std::uint8_t> seen;
    // The centre corner maps to the middle of the picture, (32, 16). Two corners to the left is 32
    // - 23.3 = 8.7, read as column 8. Two corners up would be row -7.3, outside the picture, so
    // just three rows are stamped.
    profile.stamp(5.5f, 10, 10, {0, 0, 40, 40}, [&](int x, int y, std::uint8_t v) { seen[{x, y}] = v; });
    // s = 64 / 5.5: rows 9..11 reach picture rows 4, 16, 27; columns 8..12 picture columns 8 ... 55.
    std::set<std::pair<int, int>> expected;
    for (int y = 9; y <= 11; ++y)
        for (int x = 8; x <= 12; ++x) expected.insert({x, y});
    std::set<std::pair<int, int>> got;
    for (const auto& [k, v] : seen) got.insert(k);
    EXPECT_EQ(got, expected);
    EXPECT_EQ(seen[std::make_pair(8, 9)], std::uint8_t(4 * 7 + 8));
    EXPECT_EQ(seen[std::make_pair(12, 11)], std::uint8_t((27 * 7 + 55) & 0xFF));
    // The bounds clip; no radius, no number or no picture stamps nothing.
    seen.clear();
    // The limits are lowest x, lowest y, highest x, highest y, and the highest are included: x
    // 10..11 and y 10..11 remain, four corners.
    profile.stamp(5.5f, 10, 10, {10, 10, 11, 40}, [&](int x, int y, std::uint8_t v) { seen[{x, y}] = v; });
    EXPECT_EQ(seen.size(), 4u);
    int calls = 0;
    const auto count = [&](int, int, std::uint8_t) { ++calls; };
    profile.stamp(0.0f, 10, 10, {0, 0, 40, 40}, count);
    profile.stamp(std::nanf(""), 10, 10, {0, 0, 40, 40}, count);
    profile.stamp(std::numeric_limits<float>::infinity(), 10, 10, {0, 0, 40, 40}, count);
    SculptProfile{}.stamp(5.5f, 10, 10, {0, 0, 40, 40}, count);
    // This picture claims 16 pixels but holds two values. It has to be refused before any index is
    // formed.
    SculptProfile{4, 4, {1, 2}}.stamp(5.5f, 10, 10, {0, 0, 40, 40}, count);
    EXPECT_EQ(calls, 0);
}

// The limit is 256 pixels on either side: 256 passes and 257 does not.
TEST(SculptProfileRead, PicturesThePictureReaderRefusesGiveNoProfile) {
    const auto grey = sculptProfileOf(greyTga(64, 64, [](int x, int y) { return std::uint8_t(x + y); }));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 64);
    EXPECT_EQ(grey->values.size(), 64u * 64u);
    // Values are stored row by row, so row 3, column 5 is at 3 * 64 + 5 and holds 3 + 5.
    EXPECT_EQ(grey->values[3 * 64 + 5], 8);
    EXPECT_TRUE(sculptProfileOf(greyTga(256, 2, [](int, int) { return std::uint8_t(9); })));
    EXPECT_FALSE(sculptProfileOf(greyTga(257, 2, [](int, int) { return std::uint8_t(9); }))) << "oversized";
    EXPECT_FALSE(sculptProfileOf(greyTga(2, 257, [](int, int) { return std::uint8_t(9); }))) << "oversized";
    EXPECT_FALSE(sculptProfileOf(greyTga(0, 0, [](int, int) { return std::uint8_t(9); })));
    EXPECT_FALSE(sculptProfileOf({}));
    auto cut = greyTga(8, 8, [](int, int) { return std::uint8_t(9); });
    // Half of the 274 bytes keeps the header whole, so the failure comes from the missing pixels.
    cut.resize(cut.size() / 2);
    EXPECT_FALSE(sculptProfileOf(cut)) << "cut short";
}

// Two made-up installs under one temporary folder, deleted again with the object. The process id
// in the folder name keeps test programs running side by side apart.
struct TwoProducts {
    fs::path root = fs::temp_directory_path() / ("orvane-sculpt-" + std::to_string(::getpid()));
    std::vector<InstallProduct> products;
    TwoProducts() {
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(root);
        for (int n = 0; n < 2; ++n) {
            const fs::path res = root / ("P" + std::to_string(n)) / "Res";
            fs::create_directories(res / "Objects");
            // An empty object package is enough: its path leads to the product's Res folder, where
            // the terrain package is looked up.
            write(res / "Objects" / "objects.package", dbpf::PackageImage{}.toBytes());
            products.push_back({"?", "P" + std::to_string(n), n, {res / "Objects" / "objects.package"}, {}});
        }
    }
    ~TwoProducts() { fs::remove_all(root); }
    fs::path terrain(int n) const { return root / ("P" + std::to_string(n)) / "Res" / "Terrain" / "terrain.package"; }
    static void write(const fs::path& path, const std::vector<std::byte>& bytes) {
        fs::create_directories(path.parent_path());
        // The stream is a temporary and closes with this statement, so the next read sees the
        // whole file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Writes a whole new package each time, so a second call for the same product replaces the
    // earlier picture.
    void putProfile(int n, std::uint32_t id, std::vector<std::byte> picture) const {
        dbpf::PackageImage image;
        image.put({kSculptProfileType, kSculptProfileGroup, id, 0}, std::move(picture));
        write(terrain(n), image.toBytes());
    }
};

// Product 1 is the newer one and its value 20 wins over 10. A picture or package that cannot be
// used counts as absent, and the search goes on to the older product.
TEST(SculptProfileRead, TheNewestProductWithAReadablePictureWins) {
    TwoProducts install;
    EXPECT_FALSE(readSculptProfile(install.products, 7)) << "no terrain packages";
    install.putProfile(0, 7, greyTga(4, 4, [](int, int) { return std::uint8_t(10); }));
    install.putProfile(1, 7, greyTga(4, 4, [](int, int) { return std::uint8_t(20); }));
    auto profile = readSculptProfile(install.products, 7);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->values.front(), 20);
    EXPECT_FALSE(readSculptProfile(install.products, 8)) << "another id";
    // An oversized picture, then an unreadable package, in the newer product: the older one serves.
    install.putProfile(1, 7, greyTga(300, 1, [](int, int) { return std::uint8_t(20); }));
    EXPECT_EQ(readSculptProfile(install.products, 7).value_or(SculptProfile{}).values.front(), 10);
    TwoProducts::write(install.terrain(1), std::vector<std::byte>(40, std::byte{0x5A}));
    EXPECT_EQ(readSculptProfile(install.products, 7).value_or(SculptProfile{}).values.front(), 10);
    fs::remove(install.terrain(0));
    EXPECT_FALSE(readSculptProfile(install.products, 7));
}

// The second tool coordinate becomes world x and the first world y: (1, 4) with the origin (3, 7)
// gives (4 + 3, 1 + 7) = (7, 8). Without bounds the axes are still swapped and nothing is added.
TEST(TerrainToolAxes, ToolCornersAndBrushPointsSwapTheAxesAndAddTheOrigin) {
    const WorldBounds bounds{3, 7, -1, 12, 10, 2};
    EXPECT_EQ(toolCorner(1, 4, 0, bounds), (TerrainCorner{7, 8, 0}));
    EXPECT_EQ(toolCorner(1, 4, 1, std::nullopt), (TerrainCorner{4, 1, 1}));
    EXPECT_EQ(worldCornerPoint(1.5f, 4.25f, bounds), (std::array<float, 2>{7.25f, 8.5f}));
    EXPECT_EQ(worldCornerPoint(1.5f, 4.25f, std::nullopt), (std::array<float, 2>{4.25f, 1.5f}));
}

// One step is 0.1875, so 0.28125 is 1.5 steps and 0.46875 is 2.5, and both give 2. The differences
// are exact in binary, so the halves are true ties. The direction does not matter, and a
// difference that is no finite number costs nothing.
TEST(LevelCost, StepsRoundHalvesToEven) {
    const std::pair<float, std::int64_t> cases[] = {{0.0f, 0},     {0.09375f, 0},  {0.1875f, 1}, {0.28125f, 2},
                                                    {0.46875f, 2}, {-0.28125f, 2}, {0.75f, 4}};
    for (const auto& [diff, steps] : cases) EXPECT_EQ(levelSteps(1.0f, 1.0f + diff), steps) << diff;
    EXPECT_EQ(levelSteps(0.0f, std::nanf("")), 0);
    EXPECT_EQ(levelSteps(0.0f, std::numeric_limits<float>::infinity()), 0);
}

// A lot of 6 x 4 tiles whose tiles start at (2, 1): the level tool's rectangle from tool tile
// (1, 1) to (2, 3) holds the corners c0 1..3 and c1 1..4, world x 3..6 and y 2..4.
struct LevelLot : TerrainLot {
    // Its corners are x 2..8 and y 1..5. The rectangle at x 3..6, y 2..4 therefore stays clear of
    // the rim, where corners are refused.
    LevelLot() : TerrainLot(6, 4, -1, 2, 2, 1) {}
};

// Steps are rounded for each corner and then summed: 0.1875 is one step and 0.75 is four, so the
// last row costs 5 steps at 5 each.
TEST(LevelCost, OnlyTheSwappedRectanglesMovableCornersAreCharged) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, float>> raised; // world x, y, height
        std::int64_t cost;
    };
    const Case cases[] = {
        {"flat", {}, 0},
        {"inside, half a step: none", {{4, 3, 0.09375f}}, 0},
        {"inside, one and a half: two", {{6, 4, 0.28125f}}, 2 * 5},
        {"a corner of the rectangle", {{3, 2, 0.28125f}}, 2 * 5},
        {"the same corner with the axes the other way round is outside", {{2, 3, 0.28125f}}, 0},
        {"two corners", {{3, 2, -0.1875f}, {5, 4, 0.75f}}, 5 * 5},
    };
    for (const Case& c : cases) {
        LevelLot t;
        for (const auto& [x, y, h] : c.raised) t.setHeight(x, y, 0, h);
        EXPECT_EQ(levelCost(*t.edit, {1, 1, 0}, {2, 3, 0}, 0.0f, 5), c.cost) << c.name;
        // Dragging from the far tile back to the near one must cost the same.
        EXPECT_EQ(levelCost(*t.edit, {2, 3, 0}, {1, 1, 0}, 0.0f, 5), c.cost) << c.name << ", dragged back";
    }
    LevelLot t;
    t.setHeight(4, 3, 0, 0.75f);
    // Tiles on two different levels span no rectangle, so the raised corner is not charged.
    EXPECT_EQ(levelCost(*t.edit, {1, 1, 0}, {2, 3, 1}, 0.0f, 5), 0) << "across levels";
    // A corner the rules refuse (too high a target for its upper level) costs nothing.
    EXPECT_EQ(levelCost(*t.edit, {1, 1, 0}, {1, 1, 0}, 40.0f, 5), 0);
}

TEST(LevelTiles, LevelsTheRectangleAndItsRecordUndoesAndRedoesEveryByte) {
    LevelLot t;
    t.setHeight(4, 3, 0, 0.75f);
    t.setHeight(6, 4, 0, -0.5f);
    t.setHeight(7, 4, 0, 1.0f); // outside the rectangle
    // A pond standing over the lowered corner.
    for (int x = 5; x <= 7; ++x)
        for (int y = 3; y <= 5; ++y) t.setWater(x, y, 0.2f);
    const auto before = t.snapshot();
    EXPECT_FALSE(levelTiles(*t.edit, {1, 1, 0}, {2, 3, 1}, 0.25f)) << "across levels";
    EXPECT_TRUE(t.changes.heights.empty());
    // The tiles are given in reverse order here, so the drag direction is covered for the edit as
    // it is for the cost.
    ASSERT_TRUE(levelTiles(*t.edit, {2, 3, 0}, {1, 1, 0}, 0.25f));
    for (int x = 3; x <= 6; ++x)
        for (int y = 2; y <= 4; ++y) EXPECT_FLOAT_EQ(t.height(x, y, 0), 0.25f) << x << "," << y;
    EXPECT_FLOAT_EQ(t.height(7, 4, 0), 1.0f);
    EXPECT_FLOAT_EQ(t.height(2, 2, 0), 0.0f);
    const auto after = t.snapshot();
    // If nothing had changed, the undo and redo checks below would pass without proving anything.
    ASSERT_NE(after, before);
    t.changes.applyTo(t.lot);
    EXPECT_EQ(t.snapshot(), before) << "undone";
    t.changes.applyTo(t.lot);
    EXPECT_EQ(t.snapshot(), after) << "redone";
}

// Empty funds mean that nobody pays. The cost is what the stroke has reached when the dab ends,
// and allowed turns false when the money stopped it.
struct DabCase {
    const char* name;
    std::optional<std::int64_t> funds;
    std::int32_t price;
    int changedCorners;
    std::int64_t cost;
    bool allowed;
};

// Counts ground corners that are no longer at 0. This works because the fixture starts level 0
// there. The loops run one past the last tile, since corners do.
int movedCorners(TerrainLot& t) {
    int n = 0;
    const auto& b = *t.lot.worldBounds;
    for (int x = b.minX; x <= b.maxX + 1; ++x)
        for (int y = b.minY; y <= b.maxY + 1; ++y) n += t.height(x, y, 0) != 0.0f;
    return n;
}

// Each corner goes by 100 * 0.003 = 0.3, which lands on 0.375. At price 10 that is 3.75 a corner,
// and the total is rounded up, not each share: four corners cost 15, not 16. Reaching the funds
// exactly is still allowed, so 8 pays for two corners.
TEST(SculptDab, TheRunningPriceStaysWithinTheFunds) {
    // Size 0 with a one-pixel profile reaches the four corners (3..4, 2..3) around the centre
    // (4, 3) and raises each by 0.375, row by row.
    const SculptProfile profile = flatProfile(1, 1, 100);
    const DabCase cases[] = {
        {"free: no household pays", std::nullopt, 10, 4, 0, true},
        {"rich", 1000, 10, 4, 15, true},
        // 3.75 a corner: 4, 8, then 12 is past 10 although each share (about 4) is below it.
        {"the money runs out on the running price", 10, 10, 2, 8, false},
        {"exactly enough", 8, 10, 2, 8, false},
        {"no money, a free brush", 0, 0, 4, 0, true},
        {"no money", 0, 10, 0, 0, false},
    };
    for (const DabCase& c : cases) {
        TerrainLot t;
        // The stroke carries the distance and cost from dab to dab, so every case needs a new one.
        SculptStroke stroke;
        const auto result =
            sculptDab(*t.edit, profile, kSculptOther, 0.003f, 0, {4.4f, 2.6f}, c.price, c.funds, stroke);
        EXPECT_EQ(movedCorners(t), c.changedCorners) << c.name;
        EXPECT_EQ(stroke.cost, c.cost) << c.name;
        EXPECT_EQ(result.allowed, c.allowed) << c.name;
        EXPECT_EQ(result.changed, c.changedCorners > 0) << c.name;
        // 0.375 is exact in binary, so the sum has no rounding error.
        EXPECT_DOUBLE_EQ(stroke.moved, 0.375 * c.changedCorners) << c.name;
    }
}

// The price follows from the whole distance of the stroke. It is rounded up once, so many small
// dabs do not cost more than one large dab of the same distance. Both dabs share one change list,
// so a single applyTo takes back the whole stroke.
TEST(SculptDab, AStrokeAddsUpOverDabsAndUndoesByteForByte) {
    TerrainLot t;
    const SculptProfile profile = flatProfile(8, 8, 200);
    // Water slightly above the ground makes the lowering reach the water grid as well, which the
    // snapshots include.
    for (int x = 2; x <= 6; ++x)
        for (int y = 1; y <= 4; ++y) t.setWater(x, y, 0.1f);
    const auto before = t.snapshot();
    SculptStroke stroke;
    sculptDab(*t.edit, profile, kSculptLower, 0.002f, 1, {4.0f, 2.5f}, 3, 1000, stroke);
    const std::int64_t first = stroke.cost;
    sculptDab(*t.edit, profile, kSculptLower, 0.002f, 1, {4.0f, 2.5f}, 3, 1000, stroke);
    EXPECT_GT(stroke.cost, first);
    EXPECT_EQ(stroke.cost, static_cast<std::int64_t>(std::ceil(3 * stroke.moved)));
    const auto after = t.snapshot();
    t.changes.applyTo(t.lot);
    EXPECT_EQ(t.snapshot(), before);
    t.changes.applyTo(t.lot);
    EXPECT_EQ(t.snapshot(), after);
}

// The dabs are centred on the lot's four outer corners and its middle, so the brush does reach for
// the rim. Every inner corner must have moved, which shows that the rim was held back and not
// merely missed.
TEST(SculptDab, TheLotsOuterCornersNeverMove) {
    TerrainLot t(8, 5);
    const SculptProfile profile = flatProfile(64, 64, 255);
    for (const auto& point : {std::array<float, 2>{0, 0}, {8, 5}, {0, 5}, {8, 0}, {4, 2}}) {
        SculptStroke stroke;
        sculptDab(*t.edit, profile, kSculptOther, 0.002f, 2, point, 0, std::nullopt, stroke);
    }
    for (int x = 0; x <= 8; ++x)
        for (int y = 0; y <= 5; ++y) {
            const bool rim = x == 0 || y == 0 || x == 8 || y == 5;
            if (rim) {
                EXPECT_FLOAT_EQ(t.height(x, y, 0), 0.0f) << x << "," << y;
            } else {
                EXPECT_NE(t.height(x, y, 0), 0.0f) << x << "," << y;
            }
        }
}

// A point that is no number, infinite or far beyond the lot must be dropped before it becomes a
// corner index, since such a float has no valid integer value. Nothing is tried, so there is no
// refusal either.
TEST(SculptDab, RefusedCornersAndPointsThatAreNoNumberChangeNothing) {
    TerrainLot t;
    const SculptProfile profile = flatProfile(1, 1, 255);
    const auto before = t.snapshot();
    SculptStroke stroke;
    for (const auto& point : {std::array<float, 2>{std::nanf(""), 2.0f},
                              {4.0f, std::nanf("")},
                              {std::numeric_limits<float>::infinity(), 1.0f},
                              {1e30f, -1e30f}}) {
        const auto result = sculptDab(*t.edit, profile, kSculptOther, 0.002f, 0, point, 1, 10, stroke);
        EXPECT_FALSE(result.changed);
        EXPECT_TRUE(result.allowed);
        EXPECT_TRUE(result.refusals.empty());
    }
    EXPECT_EQ(t.snapshot(), before);
    // Raised by 255 the corners pass the height limit: refused, the first at the first corner.
    const auto result = sculptDab(*t.edit, profile, kSculptOther, 1.0f, 0, {4.0f, 3.0f}, 1, 1000, stroke);
    EXPECT_FALSE(result.changed);
    EXPECT_TRUE(result.allowed);
    ASSERT_FALSE(result.refusals.empty());
    EXPECT_EQ(result.refusals.front(), (BuildRefusal{103, 3.0f, 2.0f, 0}));
    EXPECT_EQ(t.snapshot(), before);
    EXPECT_EQ(stroke.cost, 0);
    // An operation outside the three changes nothing.
    EXPECT_FALSE(sculptDab(*t.edit, profile, 7, 0.002f, 0, {4.0f, 3.0f}, 1, 1000, stroke).changed);
    EXPECT_EQ(t.snapshot(), before);
}

} // namespace
} // namespace ts2::content
