/*
 * Pins the folded key made from a file name, and the conversion of UTF-8 text to a path. Bytes
 * that are not UTF-8 give an empty key in the first case and an exception in the second.
 */
#include "platform/name_key.hpp"
#include "platform/path_from_utf8.hpp"

#include <gtest/gtest.h>

#include <system_error>

namespace {

using ts2::paths::nameKey;

TEST(NameKey, LowersAsciiAndDropsTrailingDotsAndBlanks) {
    EXPECT_EQ(nameKey("TSData"), "tsdata");
    EXPECT_EQ(nameKey("Saves.ORVANE-OLD."), "saves.orvane-old");
    // Dots and blanks go in any mix, but from the end alone; the leading blank below stays.
    EXPECT_EQ(nameKey("a . . "), "a");
    EXPECT_EQ(nameKey(" lead"), " lead");
    EXPECT_EQ(nameKey("..."), "");
    // Non-ASCII letters keep their case; only ASCII is folded.
    EXPECT_EQ(nameKey("\xC3\x84RGER"), "\xC3\x84rger");
}

TEST(NameKey, TextThatIsNotUtf8GivesEmptyKey) {
    EXPECT_EQ(nameKey("bad\xFFname"), "");
    EXPECT_EQ(nameKey("\xC0\xAF"), "");         // overlong '/'
    EXPECT_EQ(nameKey("\xED\xA0\x80"), "");     // surrogate
    EXPECT_EQ(nameKey("\xF4\x90\x80\x80"), ""); // past U+10FFFF
    EXPECT_EQ(nameKey("\xE2\x82"), "");         // cut short
    EXPECT_EQ(nameKey("\xF0\x9F\x98\x80 OK"), "\xF0\x9F\x98\x80 ok");
}

TEST(PathFromUtf8, ConvertsUtf8AndRefusesOtherBytes) {
    EXPECT_EQ(app::pathFromUtf8("/home/\xC3\xA9/Saves").native(), "/home/\xC3\xA9/Saves");
    EXPECT_TRUE(app::pathFromUtf8("").empty());
    // A lone E9 is the Latin-1 form of the same letter, not UTF-8.
    EXPECT_THROW(app::pathFromUtf8("/home/\xE9"), std::system_error);
}

} // namespace
