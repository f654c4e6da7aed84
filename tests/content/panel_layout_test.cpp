/*
 * Tests three small helpers for laying out panels: reading a named number from "name=value"
 * entries, placing a row of items, and moving a value toward a target over time. They are
 * independent of each other and keep no state, so the expected results follow from the arguments
 * alone.
 */
#include "content/panel_layout.hpp"

#include <gtest/gtest.h>

using namespace ts2::content;

TEST(PanelLayout, NamedInteger) {
    const std::vector<std::string> entries{"kMaxWidthX=5", "kMaxWidth=300"};
    EXPECT_EQ(namedInteger(entries, "kMaxWidth"), 300);
    // The name must match up to the equals sign, so neither the longer kMaxWidthX nor the shorter
    // kMax is mistaken for kMaxWidth.
    EXPECT_EQ(namedInteger(entries, "kMax"), std::nullopt);
    struct Case {
        const char* entry;
        std::optional<std::int32_t> value;
    };
    for (const Case c :
         {Case{"kMaxWidth=30px", std::nullopt}, Case{"kMaxWidth=-12", -12}, Case{"kMaxWidth=", std::nullopt},
          Case{"kMaxWidth=-", std::nullopt}, Case{"kMaxWidth=+5", std::nullopt},
          Case{"kMaxWidth=-2147483648", INT32_MIN}, Case{"kMaxWidth=2147483648", std::nullopt},
          Case{"kMaxWidth=99999999999999999999", std::nullopt}}) {
        // The second entry is valid on purpose: the first entry with the name decides, and a bad
        // value there gives nullopt instead of moving on to the 1.
        EXPECT_EQ(namedInteger({c.entry, "kMaxWidth=1"}, "kMaxWidth"), c.value) << c.entry;
    }
}

TEST(PanelLayout, RowWithLiftedColumn) {
    const auto places = rowLayout({false, true, false, true}, {10, 20, 30, 5, 40, 8});
    ASSERT_EQ(places.size(), 4u);
    // Unlifted items step right by 30 + 5, from 10 to 45. The first lifted one sits at 20 + 40 + 8
    // = 68, and the next 40 further at 108, without the gap of 8. Only the first item of each
    // group is linked.
    const RowPlace expected[] = {
        {10, 20, false, true}, {10, 68, true, true}, {45, 20, false, false}, {10, 108, true, false}};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(places[k].x, expected[k].x) << k;
        EXPECT_EQ(places[k].y, expected[k].y) << k;
        EXPECT_EQ(places[k].lifted, expected[k].lifted) << k;
        EXPECT_EQ(places[k].linked, expected[k].linked) << k;
    }
    const auto plain = rowLayout({false, false}, {0, 0, 10, 0, 0, 0});
    // With nothing lifted there is nothing to link to.
    EXPECT_FALSE(plain[0].linked);
    EXPECT_EQ(plain[1].x, 10);
}

TEST(PanelLayout, StepToward) {
    EXPECT_FLOAT_EQ(stepToward(0.0f, 0.5f, 50.0, 4, 1.0f), 0.5f);    // distance below the least step
    EXPECT_FLOAT_EQ(stepToward(0.0f, 100.0f, 50.0, 4, 1.0f), 25.0f); // a quarter per 50 ms
    EXPECT_FLOAT_EQ(stepToward(0.0f, -100.0f, 50.0, 4, 1.0f), -25.0f);
    EXPECT_FLOAT_EQ(stepToward(0.0f, 100.0f, 1.0, 4, 2.0f), 2.0f); // the least step wins
    // 0 as divisor must not break the step: the least step is taken, in the direction of the
    // target.
    EXPECT_FLOAT_EQ(stepToward(0.0f, -100.0f, 1.0, 0, 2.0f), -2.0f);
    EXPECT_FLOAT_EQ(stepToward(0.0f, 100.0f, 500.0, 1, 0.0f), 100.0f); // never past the target
}
