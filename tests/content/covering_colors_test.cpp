/*
 * Checks how covering colours are averaged from thumbnail pictures, how pictures are found by name
 * or id, and how a drawn picture is added to the thumbnail package. The tests that look pictures
 * up write a small package first and open it through CoveringColors, whose colour cache and set of
 * missing pictures are looked at directly. Order matters: a colour has to be asked for before a
 * drawing is stored, or the emptied cache would prove nothing.
 */
#include "content/covering_colors.hpp"

#include "content/thumbnail_test_support.hpp"
#include "formats/package_append.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using namespace ts2::test;
using content::CoveringColors;

namespace {

constexpr std::uint32_t kWall = CoveringColors::kWallType;
constexpr std::uint32_t kFloor = CoveringColors::kFloorType;

std::uint32_t crc(const char* name) { return CoveringColors::nameCrc32(name); }

} // namespace

TEST(CoveringColors, ColoursAreAveragedAndCachedByName) {
    TempFolder folder;
    const auto path = writeWidePackage(
        folder / "BuildModeThumbnails.package",
        {{{kWall, 0xFFFFFFFF, crc("wall1"), 0}, tgaText(2, 1, {}, {{{255, 0, 0, 255}}, {{0, 0, 255, 0}}})},
         {{kFloor, 0xFFFFFFFF, crc("wall1"), 0}, tgaText(1, 1, {0, 255, 0, 255})},
         {{kFloor, 0xFFFFFFFF, crc("clear"), 0}, tgaText(2, 2, {9, 9, 9, 0})},
         {{kFloor, 0xFFFFFFFF, crc("huge"), 0}, tgaText(1025, 1, {9, 9, 9, 255})},
         {{CoveringColors::kFenceType, 0, 42, 0}, tgaText(1, 1, {1, 2, 3, 255})},
         {{0x12345678, 0, crc("other"), 0}, tgaText(1, 1, {1, 2, 3, 255})}});
    CoveringColors colours(path);
    EXPECT_FALSE(colours.packageChanged());
    // The wall picture is one opaque red pixel and one blue pixel with alpha 0. A mean weighted by
    // alpha gives a blue of 0, where a plain one would give half. The capitals show that the name
    // is hashed without regard to case.
    const auto red = colours.colourOf(true, "WALL1");
    ASSERT_TRUE(red);
    EXPECT_FLOAT_EQ(red->r, 1.0f);
    EXPECT_FLOAT_EQ(red->g, 0.0f);
    EXPECT_FLOAT_EQ(red->b, 0.0f);
    // The floor covering of the same name answers the cached wall colour.
    EXPECT_FLOAT_EQ(colours.colourOf(false, "Wall1")->r, 1.0f);
    const auto clear = colours.colourOf(false, "clear");
    // With no opaque pixel the weights add up to 0, yet there is still an answer: black, which is
    // cached like the red above.
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->r + clear->g + clear->b, 0.0f);
    EXPECT_TRUE(colours.colourCache.contains(crc("clear")));
    EXPECT_FALSE(colours.colourOf(true, "missing"));
    // Misses are kept by type and name, while colours are kept by name alone.
    EXPECT_TRUE(colours.missingPictures.contains({kWall, crc("missing")}));
    EXPECT_FALSE(colours.colourOf(true, ""));
    // Wider than any thumbnail: not decoded for its colour.
    EXPECT_FALSE(colours.colourOf(false, "huge"));

    EXPECT_TRUE(colours.thumbnailById(42, 512));
    EXPECT_FALSE(colours.otherThumbnailById(42, 512));
    EXPECT_FALSE(colours.thumbnailById(42, 0));
    // The resource is in the package, but its type isn't one that thumbnails are looked up by, so
    // asking for it gives nothing.
    EXPECT_FALSE(colours.thumbnail(0x12345678, crc("other"), 512));
    // This goes to the floor's own picture, so it is green although the cached colour for the same
    // name is red.
    const auto green = colours.thumbnailOfMaterial(false, "WALL1", 512);
    ASSERT_TRUE(green);
    EXPECT_EQ(green->rgba[1], 255);
}

TEST(CoveringColors, DrawPicture) {
    for (const bool wall : {false, true}) {
        const auto p = CoveringColors::drawPicture(solidPicture(1, 1, {255, 0, 0, 0}), wall);
        ASSERT_EQ(p.width, 128);
        ASSERT_EQ(p.height, 128);
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                // The picture fills 109 pixels each way, 10 to 118, leaving a clear frame of 10 on
                // the left and top and 9 on the right and bottom. The source has alpha 0, yet the
                // inside must be opaque.
                const bool inside = x >= 10 && x < 119 && y >= 10 && y < 119;
                const auto* px = &p.rgba[static_cast<std::size_t>((y * 128 + x) * 4)];
                ASSERT_EQ(px[0], inside ? 255 : 0) << x << "," << y;
                ASSERT_EQ(px[1], 0);
                ASSERT_EQ(px[3], inside ? 255 : 0) << x << "," << y;
            }
        }
    }
    // A 4 x 2 wall covering: columns 0..3 with reds 0, 100, 200, 240, repeated three times
    // across a 12-column strip; the 109 output columns sample it in boxes.
    tga::Pixels stripes;
    stripes.width = 4;
    stripes.height = 2;
    for (int y = 0; y < 2; ++y) {
        for (const std::uint8_t red : {0, 100, 200, 240}) stripes.rgba.insert(stripes.rgba.end(), {red, 0, 0, 255});
    }
    const auto wall = CoveringColors::drawPicture(stripes, true);
    const auto redAt = [&](int c) { return wall.rgba[static_cast<std::size_t>((10 * 128 + 10 + c) * 4)]; };
    // Column c covers strip columns floor(12c/109) up to ceil(12(c+1)/109).
    EXPECT_EQ(redAt(0), 0);    // strip column 0
    EXPECT_EQ(redAt(9), 50);   // strip columns 0 and 1: (0 + 100 + 1) / 2
    EXPECT_EQ(redAt(10), 100); // strip column 1
    EXPECT_EQ(redAt(37), 0);   // strip column 4 stands for picture column 0
    EXPECT_EQ(redAt(91), 200); // strip column 10 stands for picture column 2
    // The last box runs from floor(1296/109) = 11 to ceil(1308/109) = 12, ending exactly at the
    // strip's edge; strip column 11 is picture column 3.
    EXPECT_EQ(redAt(108), 240);
    const auto floor = CoveringColors::drawPicture(stripes, false);
    EXPECT_EQ(floor.rgba[static_cast<std::size_t>((10 * 128 + 10 + 108) * 4)], 240);

    tga::Pixels shortData;
    shortData.width = 2;
    shortData.height = 2;
    // Four pixels need 16 bytes; one is missing, and the result is a fully clear picture of the
    // usual size instead of a read past the end.
    shortData.rgba.assign(15, 255);
    const auto empty = CoveringColors::drawPicture(shortData, false);
    EXPECT_EQ(empty.rgba, std::vector<std::uint8_t>(128 * 128 * 4, 0));
}

TEST(CoveringColors, DrawnThumbnailsAreKept) {
    TempFolder folder;
    CoveringColors none(folder / "missing.package");
    EXPECT_FALSE(none.drawThumbnail(true, "brick", solidPicture(1, 1, {1, 1, 1, 255})));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.package"));
    EXPECT_FALSE(none.packageChanged());

    // The package already has the covering under its CRC-32 alone, in green.
    const auto path = writeWidePackage(folder / "BuildModeThumbnails.package",
                                       {{{kFloor, 0xFFFFFFFF, crc("brick"), 0}, tgaText(1, 1, {0, 255, 0, 255})}});
    CoveringColors colours(path);
    // Fills the cache, so that finding it empty after the drawing is stored means something.
    ASSERT_TRUE(colours.colourOf(false, "brick"));
    EXPECT_FALSE(colours.drawThumbnail(false, "", solidPicture(1, 1, {1, 1, 1, 255})));
    const auto drawn = CoveringColors::drawPicture(solidPicture(1, 1, {255, 0, 0, 255}), false);
    ASSERT_TRUE(colours.drawThumbnail(false, "Brick", drawn));
    EXPECT_TRUE(colours.colourCache.empty());
    // The object's own append doesn't count as a change; the append by another writer further down
    // does.
    EXPECT_FALSE(colours.packageChanged());
    // Found under the CRC-24 key first: the red drawing, not the green thumbnail.
    const auto found = colours.thumbnailOfMaterial(false, "BRICK", 512);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->width, 128);
    EXPECT_GT(found->rgba[static_cast<std::size_t>((64 * 128 + 64) * 4)], 200);
    EXPECT_LT(found->rgba[static_cast<std::size_t>((64 * 128 + 64) * 4) + 1], 60);
    EXPECT_EQ(found->rgba[3], 0);

    // Another writer extends the file.
    const dbpf::PackageImage::Resource extra({0x1234, 0, 1, 0}, bytesOf("more"));
    dbpf::appendToPackage(path, std::span(&extra, 1));
    EXPECT_TRUE(colours.packageChanged());

    // A package whose index has no high instances can't take the drawn picture's keys.
    const auto narrow = writePackage(folder / "narrow.package",
                                     {{{kFloor, 0xFFFFFFFF, crc("tile"), 0}, tgaText(1, 1, {0, 0, 255, 255})}});
    CoveringColors old(narrow);
    ASSERT_TRUE(old.colourOf(false, "tile"));
    EXPECT_FALSE(old.drawThumbnail(false, "tile", drawn));
    // The cache is emptied even though storing failed, and the picture already in the package
    // stays readable.
    EXPECT_TRUE(old.colourCache.empty());
    EXPECT_TRUE(old.thumbnailOfMaterial(false, "tile", 512));
    EXPECT_NE(recentLog().find("thumbnails: a drawn covering picture can't be kept: package narrow.package"),
              std::string::npos);
}
