/*
 * Feeds small in-memory texts to readTerrainTunables and compares the fields, paints and terrain
 * types that come out, which pins down what is clamped, what falls back to a default and what is
 * dropped. The last test calls the helpers directly: splitValueList and trimSpaces for the raw
 * text, curveValueAt for the curve of a paint.
 */
#include "content/terrain_tunables.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace ts2::content;

TEST(TerrainTunables, EmptyTextGivesDefaults) {
    const TerrainTunables t = readTerrainTunables("");
    EXPECT_TRUE(t.paints.empty());
    EXPECT_TRUE(t.terrainTypes.empty());
    EXPECT_EQ(t.maxBeachAltitude, 4.0f);
    EXPECT_EQ(t.maxBeachWidthInCells, 2);
    EXPECT_EQ(t.heightRangeForTemperatureDistribution, 500.0f);
    EXPECT_EQ(t.cliffAngleMin, 52.0f);
    EXPECT_EQ(t.cliffAngleMax, 56.0f);
    EXPECT_EQ(t.waterDepthThresholdForPaint, 50.0f);
    EXPECT_EQ(t.maxRoadProximityValue, 20);
    EXPECT_EQ(t.textureVariantGridSize, 4);
}

TEST(TerrainTunables, TunablesAreClampedAndChecked) {
    struct Case {
        const char* line;
        int beach;
        int road;
        float range;
    };
    // Integers out of range move to the nearest bound: 300 becomes 253, -5 becomes 0, 999 becomes
    // 255. A temperature range that is zero, negative, infinite or unparsable gives the default
    // 500 instead. Each case also checks that the two fields its line doesn't set keep their
    // defaults.
    for (const Case c :
         {Case{"MaxBeachWidthInCells = 300", 253, 20, 500}, Case{"MaxBeachWidthInCells = -5", 0, 20, 500},
          Case{"MaxRoadProximityValue = 0", 2, 1, 500}, Case{"MaxRoadProximityValue = 999", 2, 255, 500},
          Case{"MaxRoadProximityValue = 0x10", 2, 16, 500},
          Case{"HeightRangeForTemperatureDistribution = 0", 2, 20, 500},
          Case{"HeightRangeForTemperatureDistribution = -100", 2, 20, 500},
          Case{"HeightRangeForTemperatureDistribution = abc", 2, 20, 500},
          Case{"HeightRangeForTemperatureDistribution = inf", 2, 20, 500},
          Case{"HeightRangeForTemperatureDistribution = 250", 2, 20, 250}}) {
        const auto t = readTerrainTunables(std::string("[NHoodTerrainTunables]\n") + c.line + "\n");
        EXPECT_EQ(t.maxBeachWidthInCells, c.beach) << c.line;
        EXPECT_EQ(t.maxRoadProximityValue, c.road) << c.line;
        EXPECT_EQ(t.heightRangeForTemperatureDistribution, c.range) << c.line;
    }
    // A key counts only in its own section: MaxBeachWidthInCells stands in the render section
    // here, so the default 2 remains, while TextureVariantGridSize is taken from there as 300.
    // Mixed line endings, a comment after a semicolon and an exponent must not disturb the values.
    const auto t = readTerrainTunables("CliffAngleMin = 10\n"
                                       "[NHoodTerrainTunables]\r\n"
                                       "CliffAngleMin = 40 ; steeper\r\n"
                                       "  CliffAngleMax=41.5e0\n"
                                       "MaxBeachAltitude = 7.25\n"
                                       "WaterDepthThresholdForPaint = 12\n"
                                       "TextureVariantGridSize = 9\n"
                                       "[NHoodTerrainRenderTunables]\n"
                                       "MaxBeachWidthInCells = 5\n"
                                       "TextureVariantGridSize = 300\n");
    EXPECT_EQ(t.cliffAngleMin, 40.0f);
    EXPECT_EQ(t.cliffAngleMax, 41.5f);
    EXPECT_EQ(t.maxBeachAltitude, 7.25f);
    EXPECT_EQ(t.waterDepthThresholdForPaint, 12.0f);
    EXPECT_EQ(t.maxBeachWidthInCells, 2);
    EXPECT_EQ(t.textureVariantGridSize, 300);
}

TEST(TerrainTunables, PaintsAndTypes) {
    // Paint numbers keep their low byte: 0x101 becomes 1 and 0x109 becomes 9. After strength,
    // texture, variants and extra text, the values of a paint pair up as curve points, so the lone
    // 20 is dropped. Variants are held within 1 to 100. The sand and Lush lines have too few
    // values and leave no entry.
    const auto t = readTerrainTunables("[PaintInfos]\n"
                                       "3 = 0.5, grass, 150, x, 0, 1, 10, 0, 20\n"
                                       "4 = 1, sand, 2\n"
                                       "0x101 = 2, rock, 0, , 5, 5,\n"
                                       "[TerrainTypeInfos]\n"
                                       "Desert = 7, 0x109\n"
                                       "Lush = 1\n"
                                       "[PaintMapTable_Desert]\n"
                                       "31 = 1, 2, 3\n"
                                       "32 = 9\n"
                                       "-1 = 9\n"
                                       "0 = 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17\n"
                                       "[PaintMapTable_Temperate]\n"
                                       "40 = 1\n");
    ASSERT_EQ(t.paints.size(), 2u);
    const PaintInfo& grass = t.paints.at(3);
    EXPECT_EQ(grass.strength, 0.5f);
    EXPECT_EQ(grass.texture, "grass");
    EXPECT_EQ(grass.variants, 100);
    EXPECT_EQ(grass.extraText, "x");
    ASSERT_EQ(grass.curve.size(), 2u);
    EXPECT_EQ(grass.curve[1].x, 10.0f);
    EXPECT_EQ(grass.curve[1].y, 0.0f);
    const PaintInfo& rock = t.paints.at(1);
    EXPECT_EQ(rock.variants, 1);
    EXPECT_EQ(rock.extraText, "");
    ASSERT_EQ(rock.curve.size(), 1u);

    ASSERT_EQ(t.terrainTypes.size(), 2u);
    const TerrainTypeInfo& desert = t.terrainTypes.at("Desert");
    EXPECT_EQ(desert.cliffPaint, 7);
    EXPECT_EQ(desert.beachPaint, 9);
    // Rows run from 0 to 31, so 32 and -1 are ignored. The 17th value of row 0 must not spill into
    // row 1, and cells without a value stay 0.
    EXPECT_EQ(desert.paintMap[31][0], 1);
    EXPECT_EQ(desert.paintMap[31][2], 3);
    EXPECT_EQ(desert.paintMap[31][3], 0);
    EXPECT_EQ(desert.paintMap[0][15], 16);
    EXPECT_EQ(desert.paintMap[1][0], 0);
    // Its one row, 40, is out of range, yet the section alone creates the type.
    EXPECT_TRUE(t.terrainTypes.contains("Temperate"));
    EXPECT_FALSE(t.terrainTypes.contains("Lush"));
}

TEST(TerrainTunables, ValueListsAndCurves) {
    // A trailing comma adds no value, but a gap between commas is kept, so later values hold their
    // positions.
    EXPECT_EQ(splitValueList(""), std::vector<std::string>{});
    EXPECT_EQ(splitValueList("a,"), std::vector<std::string>{"a"});
    EXPECT_EQ(splitValueList(" a ,, b"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(trimSpaces("\t\v x y \r\f"), "x y");

    PaintInfo paint;
    // No points give 0; beyond either end the curve holds the y of the nearest point.
    EXPECT_EQ(curveValueAt(paint, 3.0f), 0.0);
    paint.curve = {{0, 1}, {10, 0}};
    EXPECT_DOUBLE_EQ(curveValueAt(paint, -5), 1.0);
    // The slope is a float, the rest double.
    EXPECT_DOUBLE_EQ(curveValueAt(paint, 5), static_cast<double>(-0.1f) * 5.0 + 1.0);
    EXPECT_DOUBLE_EQ(curveValueAt(paint, 10), 0.0);
    EXPECT_DOUBLE_EQ(curveValueAt(paint, 50), 0.0);
}
