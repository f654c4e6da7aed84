#include "content/path_prefix.hpp"

#include <gtest/gtest.h>

namespace {

using ts2::content::hasPathPrefix;

TEST(HasPathPrefix, ComparesElementsByNameKey) {
    struct Case {
        const char* path;
        const char* prefix;
        bool expected;
    };
    const Case cases[] = {
        {"/Games/TS2/TSData", "/games/ts2", true},
        {"/Games/TS2", "/games/ts2/", true}, // empty last element of the prefix skipped
        {"/Games/TS2/", "/games/ts2", true},
        {"/Games/TS2.", "/games/ts2", true},  // trailing dot
        {"/Games/TS2x", "/games/ts2", false}, // elements, not bytes
        {"/Games", "/games/ts2", false},      // path runs out first
        {"Games/TS2", "/Games", false},       // relative against absolute
        {"/a/b", "", true},
        {"/a/bad\xFF", "/a/bad\xFE", false},  // both keys empty: not equal
        {"/a/bad\xFF/c", "/a/bad\xFF", true}, // same bytes still match
    };
    for (const Case& c : cases) EXPECT_EQ(hasPathPrefix(c.path, c.prefix), c.expected) << c.path << " / " << c.prefix;
}

} // namespace
