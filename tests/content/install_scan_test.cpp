/*
 * Checks the scan of an install folder and the search for damaged packages against small trees
 * built in a temporary folder for each test. One helper writes a file along with its parent
 * folders, and another makes the bytes of a package header whose index fields the test chooses.
 * The scan results are compared with what was put on disk, and the folder walk is also called
 * directly to pin down its depth limit, its entry limit and its handling of folder links.
 */
#include "content/install_scan.hpp"

#include "support/byte_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace ts2::paths;

void touch(const fs::path& path, std::span<const std::byte> bytes = {}) {
    fs::create_directories(path.parent_path());
    ts2::test::writeFile(path, bytes);
}

// The index count, offset and size land at bytes 36, 40 and 44, because the magic, the version and
// the zeros fill everything before them. The final resize pads with zeros or cuts, so total alone
// sets the file length.
std::vector<std::byte> header(std::uint32_t major, std::uint32_t count, std::uint32_t offset, std::uint32_t size,
                              std::size_t total = 96) {
    ts2::test::ByteBuilder b;
    b.raw(std::vector<std::byte>{std::byte{'D'}, std::byte{'B'}, std::byte{'P'}, std::byte{'F'}});
    b.u32(major);
    while (b.size() < 36) b.u32(0);
    b.u32(count).u32(offset).u32(size);
    std::vector<std::byte> out = b.bytes;
    out.resize(total);
    return out;
}

TEST(InstallScan, FindsTheBaseGameDataFoldersAndStagedFiles) {
    ts2::test::TempFolder t;
    EXPECT_EQ(findStagedDownloads(t.path() / "missing", {}).dataFolders, 0);
    // A missing folder is an ordinary empty result and must not be reported as a failed walk.
    const auto none = findStagedDownloads(t.path() / "missing", {});
    EXPECT_FALSE(none.baseGameFound || none.baseGameLinkBroken || none.stillDownloading || none.tooManyEntries ||
                 none.walkFailed);

    const fs::path install = t.path() / "install";
    touch(install / "Base" / "TSData" / "Res" / "Objects" / "objects.package");
    // The lower-case folder name has to match too; together with Base it makes the two data
    // folders expected below.
    touch(install / "EP1" / "tsdata" / "Res" / "Objects" / "objects.package");
    fs::create_directories(install / "Folder_DiP_Staged");
    auto scan = findStagedDownloads(install, {});
    EXPECT_TRUE(scan.baseGameFound);
    EXPECT_FALSE(scan.baseGameLinkBroken);
    EXPECT_EQ(scan.dataFolders, 2);
    EXPECT_FALSE(scan.stillDownloading); // a folder with the ending doesn't count

    // One name has the ending in capitals, the other a trailing dot. Each gets its own folder, so
    // a match of one can't hide a miss of the other.
    for (const char* name : {"x.package_DIP_STAGED", "y_DiP_Staged."}) {
        ts2::test::TempFolder s;
        touch(s.path() / name);
        EXPECT_TRUE(findStagedDownloads(s.path(), {}).stillDownloading) << name;
    }

    const fs::path broken = t.path() / "broken";
    fs::create_directories(broken / "Base" / "TSData" / "Res" / "Objects");
    fs::create_symlink(t.path() / "nowhere", broken / "Base" / "TSData" / "Res" / "Objects" / "objects.package");
    scan = findStagedDownloads(broken, {});
    EXPECT_FALSE(scan.baseGameFound);
    EXPECT_TRUE(scan.baseGameLinkBroken);
}

TEST(InstallScan, WalkStopsAtItsLimitsAndNeverFollowsFolderLinks) {
    ts2::test::TempFolder t;
    fs::path deep = t.path();
    for (int depth = 0; depth <= 11; ++depth) {
        deep /= fmt::format("d{}", depth);
        touch(deep / "f");
    }
    fs::create_directory_symlink(t.path(), t.path() / "d0" / "loop");
    std::vector<int> fileDepths;
    int links = 0;
    const auto result =
        install_scan_detail::walk(t.path(), 1000, [&](const fs::directory_entry& e, bool folder, bool entered) {
            if (!folder) {
                const fs::path rel = e.path().lexically_relative(t.path());
                // The depth is the number of folders above the file: d0/f has two name parts,
                // giving 1. The deepest file expected is the one in d9, with 11 parts and so depth
                // 10; those in d10 and d11 must not be reported.
                fileDepths.push_back(static_cast<int>(std::distance(rel.begin(), rel.end())) - 1);
            }
            // Entering the link would add 100, so a total of 1 shows that it was reported once and
            // not descended into.
            if (folder && e.is_symlink()) links += entered ? 100 : 1;
        });
    EXPECT_EQ(result.end, install_scan_detail::WalkEnd::done);
    EXPECT_EQ(links, 1);
    ASSERT_FALSE(fileDepths.empty());
    EXPECT_EQ(*std::max_element(fileDepths.begin(), fileDepths.end()), 10);

    for (int i = 0; i < 12; ++i) touch(t.path() / fmt::format("many{}", i));
    const auto limited = install_scan_detail::walk(t.path(), 10, [](const fs::directory_entry&, bool, bool) {});
    EXPECT_EQ(limited.end, install_scan_detail::WalkEnd::entryLimit);
    EXPECT_EQ(limited.entries, 10u);
}

TEST(DamagedPackages, PlausibleHeadersAreSound) {
    ts2::test::TempFolder t;
    touch(t.path() / "short.package", std::vector<std::byte>(95));
    touch(t.path() / "empty-index.package", header(1, 0, 0, 0));
    // Three entries need 3 * 20 = 60 bytes, and 96 + 60 = 156 is exactly the file length. In the
    // next two files 59 bytes is one too few, and an index at 100 would end at 160.
    touch(t.path() / "three.package", header(1, 3, 96, 60, 156));
    touch(t.path() / "three-small-index.package", header(1, 3, 96, 59, 156));
    touch(t.path() / "three-past-end.package", header(1, 3, 100, 60, 156));
    touch(t.path() / "version2.package", header(2, 0, 0, 0));
    // These four bytes are the AppleDouble magic that macOS companion files start with. Such a
    // file, a folder with the package ending and a text file must all stay out of the damaged
    // count.
    touch(t.path() / "._apple.package",
          std::vector<std::byte>{std::byte{0}, std::byte{5}, std::byte{0x16}, std::byte{7}});
    fs::create_directories(t.path() / "folder.package");
    touch(t.path() / "note.txt");
    using ts2::paths::looksLikePackage;
    EXPECT_FALSE(looksLikePackage(t.path() / "short.package", 95));
    EXPECT_TRUE(looksLikePackage(t.path() / "empty-index.package", 96));
    EXPECT_TRUE(looksLikePackage(t.path() / "three.package", 156));
    EXPECT_FALSE(looksLikePackage(t.path() / "three-small-index.package", 156));
    EXPECT_FALSE(looksLikePackage(t.path() / "three-past-end.package", 156));

    const auto damaged = findDamagedPackages(t.path());
    EXPECT_EQ(damaged.count, 4);
    std::vector<std::string> names;
    for (const auto& p : damaged.examples) names.push_back(p.filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"short.package", "three-past-end.package", "three-small-index.package",
                                               "version2.package"}));
}

TEST(DamagedPackages, KeepsFiveExamplesInWalkOrder) {
    ts2::test::TempFolder t;
    for (int i = 0; i < 7; ++i) touch(t.path() / fmt::format("bad{}.PACKAGE", i), std::vector<std::byte>(10));
    // Directory iteration has no fixed order, so the expected examples come from a walk of the
    // same unchanged folder and not from the file names.
    std::vector<fs::path> order;
    install_scan_detail::walk(t.path(), 1000,
                              [&](const fs::directory_entry& e, bool, bool) { order.push_back(e.path()); });
    const auto damaged = findDamagedPackages(t.path());
    EXPECT_EQ(damaged.count, 7);
    EXPECT_EQ(damaged.examples, std::vector<fs::path>(order.begin(), order.begin() + 5));
}

} // namespace
