/*
 * Checks the text helpers by exact output: filling placeholders, grouping digits, money and hours,
 * with the extremes of the integer types among the inputs.
 */
#include "content/text_format.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace ts2::content;

// %s and %d alike take the next text. Spare texts are ignored, missing ones leave nothing, and
// other percent signs stay without using up a text.
TEST(TextFormat, Placeholders) {
    EXPECT_EQ(fillPlaceholders("%s and %d", {"a", "b", "c"}), "a and b");
    EXPECT_EQ(fillPlaceholders("%s and %d", {"a"}), "a and ");
    EXPECT_EQ(fillPlaceholders("100%", {"a"}), "100%");
    EXPECT_EQ(fillPlaceholders("50% off %d", {"word"}), "50% off word");
    EXPECT_EQ(fillPlaceholders("%%s", {"x"}), "%x");
    EXPECT_EQ(fillPlaceholders("", {"x"}), "");
}

TEST(TextFormat, Numbers) {
    const std::vector<std::pair<std::uint64_t, std::string>> grouped{
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615"}};
    for (const auto& [value, text] : grouped) EXPECT_EQ(groupDigits(value), text);
    EXPECT_EQ(signedGrouped(0), "0");
    EXPECT_EQ(signedGrouped(-1000), "-1,000");
    EXPECT_EQ(signedGrouped(std::numeric_limits<std::int64_t>::min()), "-9,223,372,036,854,775,808");
    // The section sign is written as its two UTF-8 bytes. The literal is split because a digit
    // straight after \xA7 would be read as part of the escape.
    EXPECT_EQ(moneyText(0), "\xC2\xA7"
                            "0");
    EXPECT_EQ(moneyText(1500), "\xC2\xA7"
                               "1,500");
    EXPECT_EQ(moneyText(-20), "-\xC2\xA7"
                              "20");
}

TEST(TextFormat, Hours) {
    // Hours wrap around the day: -13 is 11, and the smallest int leaves remainder -8, so 16, "4
    // pm".
    const std::vector<std::pair<int, std::string>> hours{
        {0, "12 am"},   {1, "1 am"},
        {11, "11 am"},  {12, "12 pm"},
        {13, "1 pm"},   {23, "11 pm"},
        {24, "12 am"},  {-1, "11 pm"},
        {-13, "11 am"}, {std::numeric_limits<std::int32_t>::min(), "4 pm"}};
    for (const auto& [hour, text] : hours) EXPECT_EQ(hourText(hour), text) << hour;
}

} // namespace
