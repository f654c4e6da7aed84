/*
 * Runs tables of texts through two parsers that read a number at the start of a text and ignore
 * what follows it. The float parser is judged by its value alone, while the integer parser reports
 * sign, presence of digits and overflow apart from the magnitude.
 */
#include "content/leading_number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ts2::content;

TEST(LeadingNumber, Floats) {
    struct Case {
        const char* text;
        float value;
    };
    // An exponent without digits is dropped, so "1e" is 1. Hexadecimal isn't read here: "0x10"
    // ends after its first 0.
    for (const Case c : {Case{"0.75abc", 0.75f}, Case{"", 0.0f}, Case{"abc", 0.0f}, Case{" \t+2.5", 2.5f},
                         Case{"-.5", -0.5f}, Case{"1e", 1.0f}, Case{"1e-2x", 0.01f}, Case{"--1", 0.0f},
                         Case{"+-1", 0.0f}, Case{"0x10", 0.0f}, Case{"1,5", 1.0f}, Case{"1e-999", 0.0f}}) {
        EXPECT_EQ(leadingFloat(c.text), c.value) << c.text;
    }
    EXPECT_EQ(leadingFloat("1e999"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(leadingFloat("-INF"), -std::numeric_limits<float>::infinity());
    EXPECT_EQ(leadingFloat("infinity"), std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(leadingFloat("nan")));
}

TEST(LeadingNumber, Integers) {
    struct Case {
        const char* text;
        int base;
        bool digits;
        bool negative;
        bool tooLarge;
        std::uint64_t magnitude;
    };
    // Base 0 goes by the prefix: "0x10" is 16, "010" is 8, and "09" stops at 0 because 9 is no
    // octal digit.
    for (const Case c :
         {Case{"0x10", 0, true, false, false, 16}, Case{"010", 0, true, false, false, 8},
          Case{"12abc", 0, true, false, false, 12}, Case{"-1", 0, true, true, false, 1},
          Case{"0x", 0, true, false, false, 0}, Case{"0xg", 0, true, false, false, 0},
          Case{"09", 0, true, false, false, 0}, Case{"0x10", 10, true, false, false, 0},
          Case{" \n+7", 10, true, false, false, 7}, Case{"abc", 10, false, false, false, 0},
          Case{"-", 0, false, true, false, 0}, Case{"99999999999999999999999", 10, true, false, true, 0}}) {
        const LeadingInteger n = leadingInteger(c.text, c.base);
        EXPECT_EQ(n.hasDigits, c.digits) << c.text;
        EXPECT_EQ(n.negative, c.negative) << c.text;
        EXPECT_EQ(n.tooLarge, c.tooLarge) << c.text;
        // The magnitude isn't compared after an overflow, so the 0 in that row is no expectation.
        if (!c.tooLarge) {
            EXPECT_EQ(n.magnitude, c.magnitude) << c.text;
        }
    }
}
