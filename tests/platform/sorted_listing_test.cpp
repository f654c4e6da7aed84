/*
 * Lists a temporary folder and checks that its children come back ordered by folded name key, and
 * that a missing folder gives an empty list with the error code set.
 */
#include "platform/sorted_listing.hpp"

#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

TEST(SortedListing, EntriesInNameKeyOrder) {
    ts2::test::TempFolder temp;
    // B.TXT. and b.txt fold to the same key, since the trailing dot drops.
    for (const char* name : {"b.txt", "A.txt", "c", "B.TXT."}) std::ofstream(temp / name) << "x";
    fs::create_directory(temp / "a-folder");
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& p : ts2::platform::sortedChildren(temp.path(), &ec)) names.push_back(p.filename().string());
    EXPECT_FALSE(ec);
    // equal keys ("b.txt") keep a fixed order by their names as written
    EXPECT_EQ(names, (std::vector<std::string>{"a-folder", "A.txt", "B.TXT.", "b.txt", "c"}));

    EXPECT_TRUE(ts2::platform::sortedChildren(temp / "missing", &ec).empty());
    EXPECT_TRUE(ec);
}
