/*
 * Checks number conversions that follow the C library but with 32-bit longs, whatever the
 * platform's own long is. The strto functions return a plain value and clamp on overflow, while
 * cInt32 and cUint32 give no value when the text has no number or the number does not fit.
 */
#include "content/c_numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace tc = ts2::content;

TEST(CNumbers, ConversionsAsThirtyTwoBitLongs) {
    EXPECT_EQ(tc::strtoulOf("  42abc", 10), 42u);
    EXPECT_EQ(tc::strtoulOf("x", 10), 0u);
    // A minus sign wraps around in 32 bits, but a value too large is clamped to the maximum.
    EXPECT_EQ(tc::strtoulOf("-1", 10), 0xFFFFFFFFu);
    EXPECT_EQ(tc::strtoulOf("99999999999", 10), 0xFFFFFFFFu);
    EXPECT_EQ(tc::strtoulOf("0x1A", 0), 26u);
    EXPECT_EQ(tc::strtoulOf("017", 0), 15u);
    EXPECT_EQ(tc::strtoulOf("1a2b", 16), 0x1A2Bu);
    EXPECT_EQ(tc::strtolOf("-99999999999", 10), INT32_MIN);
    EXPECT_EQ(tc::strtolOf("99999999999", 10), INT32_MAX);
    EXPECT_FLOAT_EQ(tc::strtofOf("0.5x"), 0.5f);

    EXPECT_EQ(tc::cInt32("-2147483648"), INT32_MIN);
    // One past INT32_MAX gives no value here, where strtolOf would clamp.
    EXPECT_FALSE(tc::cInt32("2147483648"));
    EXPECT_FALSE(tc::cInt32(""));
    EXPECT_FALSE(tc::cInt32("-"));
    EXPECT_EQ(tc::cInt32("0x10 trailing"), 16);
    EXPECT_EQ(tc::cUint32("4294967295"), 0xFFFFFFFFu);
    EXPECT_FALSE(tc::cUint32("4294967296"));
    EXPECT_FALSE(tc::cUint32("99999999999999999999999"));
}

TEST(CNumbers, FloatsReadAsInTheCLocale) {
    // The same answers as the C library's strtof in the "C" locale (this process never leaves it).
    for (const char* text : {"0.5",  "  -2.25x", "+3",    "1e3",    "1.5e-2", "inf",     "-Infinity",    "0x1p3",
                             "0x.8", "0x",       "1e999", "-1e999", "1e-999", ".5",      "5.",           "+-1",
                             "abc",  "",         "1,5",   "3e",     "3e+",    "0x1P-2q", "3.4028236e38", "1e-45"}) {
        const float want = std::strtof(text, nullptr);
        const float got = tc::strtofOf(text);
        // NaN never equals itself, so it needs its own check.
        if (std::isnan(want)) EXPECT_TRUE(std::isnan(got)) << text;
        else EXPECT_EQ(got, want) << text;
    }
    EXPECT_TRUE(std::isnan(tc::strtofOf("nan")));
}
