/*
 * Checks the walk that gathers package files in a save folder, the threaded reading of their
 * resource lists, and the scan that joins both with a saved index. The walk fills in path, size
 * and time; the reader adds the entries and the usable flag; the scan compares size and time with
 * the index and reads what differs. ResourceIndex::attachDownloads takes no list and works from
 * what the latest scan left behind, so a scan must come first. Many results are checked through
 * the log lines written meanwhile.
 */
#include "content/downloads.hpp"

#include "content/resource_index.hpp"
#include "content_test_support.hpp"
#include "diagnostics/log.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>

#include <sys/stat.h>

namespace fs = std::filesystem;
using ts2::content::ResourceIndex;
using ts2::content::ScannedPackage;
using ts2::dbpf::ResourceKey;
using ts2::test::TempFolder;
using ts2::test::textOf;
using ts2::test::writePackage;

namespace {

constexpr ResourceKey kShared{0x53545223, 0x1000, 1, 0};
// Stored under group 0xFFFFFFFF, which gives way to a group made from the package's name when the
// package is attached.
constexpr ResourceKey kAnyGroup{0x53545223, 0xFFFFFFFF, 2, 0};

// Runs f with the console quiet; returns the log lines written meanwhile.
template <class F>
std::string logOf(F&& f) {
    // The log also holds lines from earlier calls, so a numbered marker splits off what came
    // before. Searching from the end finds the newest marker.
    static int calls = 0;
    const std::string marker = fmt::format("test marker {}", ++calls);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    ts2::log::write(ts2::log::Level::info, marker);
    f();
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    const std::string after = ts2::test::recentLog();
    const auto at = after.rfind(marker);
    return at == std::string::npos ? after : after.substr(at + marker.size());
}

std::vector<std::string> relativePaths(const std::vector<ScannedPackage>& list, const fs::path& root) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.path.lexically_relative(root).generic_string());
    return out;
}

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One byte is no package, which is fine for the walk: it goes by names, size and time and leaves
// the content alone.
void touch(const fs::path& p) { ts2::test::writeFile(p, ts2::test::bytesOf("x")); }

} // namespace

TEST(DownloadsWalk, FindsPackagesInSortedOrderAndPassesOverGameFolders) {
    TempFolder save;
    const fs::path root = save.path();
    // Folders such as Sets.files, More.SGFiles, LotCatalog, Lots, Characters and Thumbnails are
    // passed over, the last one in capitals too and even with a dot and a space at its end. The
    // extension may be in capitals as well.
    for (const char* p :
         {"Downloads/b.package", "Downloads/A.package", "Downloads/z.PACKAGE", "Downloads/readme.txt",
          "Downloads/Sets/c.package", "Downloads/Sets.files/d.package", "Downloads/More.SGFiles/e.package",
          "LotCatalog/f.package", "Neighborhoods/N001/N001_Neighborhood.package", "Neighborhoods/N001/Lots/lot.package",
          "Neighborhoods/N001/THUMBNAILS/t.package", "Neighborhoods/N001/Characters/c.package",
          "Neighborhoods/N002/Thumbnails. /t.package"}) {
        fs::create_directories((root / p).parent_path());
        touch(root / p);
    }
    fs::create_directories(root / "Downloads" / "folder.package"); // a folder, walked as one

    std::vector<ScannedPackage> found;
    ts2::content::collectPackages(root, 0, found);
    // Files and folders are sorted together and without regard to case: A, b, Sets, z. By plain
    // byte values Sets would come before b.
    EXPECT_EQ(relativePaths(found, root),
              (std::vector<std::string>{"Downloads/A.package", "Downloads/b.package", "Downloads/Sets/c.package",
                                        "Downloads/z.PACKAGE", "Neighborhoods/N001/N001_Neighborhood.package"}));
    for (const auto& p : found) {
        EXPECT_EQ(p.fileSize, 1u);
        EXPECT_GT(p.writeTime, 116444736000000000ll); // after 1970
        EXPECT_FALSE(p.usable);
        EXPECT_TRUE(p.entries.empty());
    }

    std::vector<ScannedPackage> none;
    ts2::content::collectPackages(root / "missing", 0, none);
    EXPECT_TRUE(none.empty());
}

TEST(DownloadsWalk, DeepFoldersAndNamesThatAreNotTextAreLeftOut) {
    TempFolder save;
    fs::path deep = save.path();
    for (int depth = 1; depth <= 33; ++depth) {
        deep /= "d";
        fs::create_directories(deep);
        touch(deep / fmt::format("at{}.package", depth));
    }
    touch(save / "\xFF.package");
    fs::create_directories(save / "\xFE");
    touch(save / "\xFE" / "inside.package");
    touch(save / "ok.package");

    std::vector<ScannedPackage> found;
    const std::string log = logOf([&] { ts2::content::collectPackages(save.path(), 0, found); });
    // These are 32 packages from the nested folders plus ok.package. The save folder is depth 0,
    // so the folder at depth 33 is the first one too deep; the two bad names are missing as well.
    ASSERT_EQ(found.size(), 33u);
    EXPECT_EQ(found.front().path.filename(), "at1.package");
    EXPECT_EQ(found[31].path.filename(), "at32.package");
    EXPECT_EQ(found.back().path.filename(), "ok.package");
    EXPECT_EQ(count(log, "downloads: folders nested more than 32 deep are left out"), 1u);
    // Two names are bad, a file and a folder, but one warning covers them.
    EXPECT_EQ(count(log, "downloads: files and folders whose names are not valid text are left out"), 1u);

    // The whole scan goes on past them too.
    EXPECT_NO_THROW(logOf([&] { ts2::content::scanDownloads(save.path(), {}); }));
}

// Links are the player's: the walk follows one only while it stays in the save folder, and
// enters no folder a second time, whichever way it is reached.
TEST(DownloadsWalk, LinksOutOfTheSaveFolderAndLoopsAreLeftOut) {
    TempFolder temp;
    const fs::path root = temp.path() / "save";
    const fs::path dl = root / "Downloads";
    fs::create_directories(dl / "Sets");
    touch(dl / "a.package");
    touch(dl / "Sets" / "c.package");
    fs::create_directories(temp.path() / "elsewhere");
    touch(temp.path() / "elsewhere" / "out.package");
    touch(temp.path() / "lone.package");
    fs::create_directory_symlink(temp.path() / "elsewhere", dl / "elsewhere"); // out of the save folder
    fs::create_directory_symlink("..", dl / "loop");                           // back to the save folder
    fs::create_directory_symlink("Sets", dl / "again");                        // a second way to Sets
    fs::create_symlink(temp.path() / "lone.package", dl / "lone.package");     // a file out of it
    fs::create_symlink("a.package", dl / "twin.package");                      // a file in it: kept

    std::vector<ScannedPackage> found;
    const std::string log = logOf([&] { ts2::content::collectPackages(root, 0, found); });
    // The link again sorts before Sets, so the folder is entered through the link, and the real
    // Sets is then the second visit that is left out. That and loop make the two loop warnings;
    // elsewhere and lone.package make the other two. twin.package leads to a file already listed
    // and is kept, since the rule against repeats is for folders.
    EXPECT_EQ(relativePaths(found, root),
              (std::vector<std::string>{"Downloads/a.package", "Downloads/again/c.package", "Downloads/twin.package"}));
    EXPECT_EQ(count(log, "downloads: a link that leads out of the save folder is left out: "), 2u) << log;
    EXPECT_EQ(count(log, "downloads: a folder reached a second time (a loop of links) is left out: "), 2u) << log;
    EXPECT_EQ(count(log, "out.package"), 0u);

    // The save folder itself may be a link: what lies in its target is inside.
    std::vector<ScannedPackage> throughLink;
    // The boundary has to be taken from the resolved save folder, or its own content would seem to
    // lie outside it.
    fs::create_directory_symlink(root, temp.path() / "linked save");
    logOf([&] { ts2::content::collectPackages(temp.path() / "linked save", 0, throughLink); });
    EXPECT_EQ(throughLink.size(), 3u);
}

// A link to the file system's root used to walk all of it, 32 folders deep, before the game
// could start.
TEST(DownloadsWalk, LinkToTheRootIsAWarning) {
    TempFolder save;
    fs::create_directories(save / "Downloads");
    touch(save / "Downloads" / "a.package");
    // The root contains the save folder, so being related by path isn't enough: the target must
    // lie within the save folder.
    fs::create_directory_symlink("/", save / "Downloads" / "root");
    std::vector<ScannedPackage> found;
    const std::string log = logOf([&] { ts2::content::collectPackages(save.path(), 0, found); });
    EXPECT_EQ(relativePaths(found, save.path()), (std::vector<std::string>{"Downloads/a.package"}));
    EXPECT_EQ(count(log, "downloads: a link that leads out of the save folder is left out: "), 1u) << log;
    EXPECT_NO_THROW(logOf([&] { ts2::content::scanDownloads(save.path(), {}); }));
}

// A named pipe called like a package is never opened: the scan would wait on it for ever.
TEST(DownloadsScan, NamedPipeIsLeftOut) {
    TempFolder save;
    const fs::path dl = save.path() / "Downloads";
    const fs::path real = writePackage(dl / "real.package", {{kShared, "real"}});
    ASSERT_EQ(::mkfifo((dl / "x.package").c_str(), 0600), 0);
    // This link stays inside the save folder, so it is refused for what it points to; hence two
    // warnings.
    fs::create_symlink("x.package", dl / "y.package");

    std::vector<ScannedPackage> found;
    std::string log = logOf([&] { ts2::content::collectPackages(save.path(), 0, found); });
    EXPECT_EQ(relativePaths(found, save.path()), (std::vector<std::string>{"Downloads/real.package"}));
    EXPECT_EQ(count(log, "downloads: a package that is not a regular file is left out: "), 2u) << log;

    // The whole scan, and a reader handed the pipe anyway, come back at once.
    log = logOf([&] { ts2::content::scanDownloads(save.path(), {}); });
    // The pipes never join the list, so they count neither as packages nor as left out.
    EXPECT_NE(log.find("downloads: 1 packages, 0 left out, 1 resources"), std::string::npos) << log;
    ScannedPackage pipe;
    pipe.path = dl / "x.package";
    std::string error;
    // The reader makes the check by itself, so a path that didn't come from the walk can't make it
    // wait either. The reason goes into the error text and usable stays false.
    ts2::content::readScannedPackage(pipe, error);
    EXPECT_FALSE(pipe.usable);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

TEST(DownloadsScan, SecondScanReusesTheIndexFile) {
    TempFolder save;
    TempFolder pref;
    const fs::path dl = save.path() / "Downloads";
    const fs::path cool = writePackage(dl / "Cool.Hair.package", {{kShared, "cool"}, {kAnyGroup, "any"}});
    const fs::path later = writePackage(dl / "later.package", {{kShared, "later"}});
    ts2::test::writeFile(dl / "damaged.package", ts2::test::bytesOf("DBPF is all there is"));
    // The length is given because the text begins with a zero byte and would otherwise be empty.
    // This file counts as left out but gets no warning.
    ts2::test::writeFile(dl / "._meta.package", ts2::test::bytesOf(std::string("\x00\x05\x16\x07 rest", 9)));
    // The file name carries a number made from the save folder's path, which keeps the indexes of
    // different save folders apart.
    const fs::path index = ts2::content::downloadsIndexPath(pref.path(), save.path());
    EXPECT_EQ(index.filename().string(),
              fmt::format("downloads-{}.index", ts2::dbpf::instanceOfName(save.path().string())));

    std::string log = logOf([&] { ts2::content::scanDownloads(save.path(), index); });
    // Left out are damaged and ._meta; the 3 resources are two from Cool.Hair and one from later.
    EXPECT_TRUE(std::regex_search(log, std::regex("downloads: 4 packages, 2 left out, 3 resources, 4 read anew, in "
                                                  "[0-9]+ ms")))
        << log;
    EXPECT_EQ(count(log, "downloads: a package that can't be read is left out: damaged.package: DBPF: "), 1u);
    EXPECT_EQ(count(log, "._meta"), 0u);
    ASSERT_TRUE(fs::exists(index));
    // Packages that can't be used are saved as well, otherwise they would be read anew on the next
    // scan.
    EXPECT_EQ(ts2::content::loadDownloadsIndex(index).size(), 4u);

    {
        ResourceIndex resources;
        EXPECT_EQ(resources.attachDownloads(), 2);
        EXPECT_EQ(textOf(resources.read(*resources.find(kShared))), "later"); // later in walk order wins
        // The resource answers under the group made from cool, the package's name up to the first
        // dot, and no longer under 0xFFFFFFFF.
        ResourceKey local = kAnyGroup;
        local.group = ts2::dbpf::instanceOfName("cool");
        ASSERT_NE(resources.find(local), nullptr);
        EXPECT_EQ(textOf(resources.read(*resources.find(local))), "any");
        EXPECT_EQ(resources.find(kAnyGroup), nullptr);
        EXPECT_EQ(resources.packagePath(1), later);
    }

    // Same size and time: the package is not opened again, so damage done in
    // place goes unseen and the damaged one is not reported again.
    const auto coolTime = fs::last_write_time(cool);
    const auto coolBytes = ts2::test::readFile(cool);
    ts2::test::writeFile(cool, std::vector<std::byte>(coolBytes.size(), std::byte{0}));
    // The package now holds zeros, with its old length and time. Still getting 3 resources
    // therefore proves that they came from the index.
    fs::last_write_time(cool, coolTime);
    const auto indexTime = fs::last_write_time(index);
    log = logOf([&] { ts2::content::scanDownloads(save.path(), index); });
    EXPECT_NE(log.find("downloads: 4 packages, 2 left out, 3 resources, 0 read anew"), std::string::npos) << log;
    EXPECT_EQ(count(log, "damaged.package"), 0u);
    EXPECT_EQ(fs::last_write_time(index), indexTime);

    // A new write time: exactly that package is read anew, and the index rewritten.
    ts2::test::writeFile(cool, coolBytes);
    // The time is moved by 5 seconds by hand, so the difference doesn't depend on how finely the
    // file system keeps time.
    fs::last_write_time(cool, coolTime + std::chrono::seconds(5));
    log = logOf([&] { ts2::content::scanDownloads(save.path(), index); });
    EXPECT_NE(log.find("downloads: 4 packages, 2 left out, 3 resources, 1 read anew"), std::string::npos) << log;
    EXPECT_NE(fs::last_write_time(index), indexTime);

    // A package gone: nothing read, but the index is rewritten one shorter.
    fs::remove(dl / "damaged.package");
    log = logOf([&] { ts2::content::scanDownloads(save.path(), index); });
    EXPECT_NE(log.find("downloads: 3 packages, 1 left out, 3 resources, 0 read anew"), std::string::npos) << log;
    EXPECT_EQ(ts2::content::loadDownloadsIndex(index).size(), 3u);

    // An index that isn't one: every package is read again.
    ts2::test::writeFile(index, ts2::test::bytesOf("ODLI garbage"));
    log = logOf([&] { ts2::content::scanDownloads(save.path(), index); });
    EXPECT_NE(log.find("3 read anew"), std::string::npos) << log;
}

TEST(DownloadsScan, SaveFolderWithoutPackagesAttachesNothing) {
    TempFolder save;
    TempFolder pref;
    touch(save / "readme.txt");
    const fs::path index = pref.path() / "downloads-1.index";
    const std::string log = logOf([&] { ts2::content::scanDownloads(save.path(), index); });
    EXPECT_EQ(count(log, "downloads: "), 0u);
    EXPECT_FALSE(fs::exists(index));
    ResourceIndex resources;
    // The result of a scan outlives the call, so an empty scan must also clear what an earlier one
    // in the same process left.
    EXPECT_EQ(resources.attachDownloads(), 0);
    EXPECT_EQ(resources.shared, nullptr);
    EXPECT_EQ(resources.packageCount(), 0);
}

TEST(DownloadsScan, ReadersGiveTheSameResultWithAnyThreadCount) {
    TempFolder save;
    std::vector<fs::path> paths;
    for (std::uint32_t i = 0; i < 20; ++i) {
        const fs::path p = save / fmt::format("p{:02}.package", i);
        if (i % 7 == 3) ts2::test::writeFile(p, ts2::test::bytesOf("broken"));
        else writePackage(p, {{ResourceKey{1, 2, i, 0}, "r"}, {ResourceKey{1, 2, i + 100, 0}, "s"}});
        paths.push_back(p);
    }
    // 0 must still get the work done, and 64 is more threads than there are packages.
    for (unsigned threads : {0u, 1u, 3u, 8u, 64u}) {
        std::vector<ScannedPackage> list(paths.size());
        std::vector<ScannedPackage*> pointers;
        // The pointers aim into list, which has its full size already; growing it afterwards could
        // leave them dangling.
        for (std::size_t i = 0; i < list.size(); ++i) {
            list[i].path = paths[i];
            pointers.push_back(&list[i]);
        }
        const std::string log = logOf([&] { ts2::content::readScannedPackages(pointers, threads); });
        for (std::size_t i = 0; i < list.size(); ++i) {
            const bool broken = i % 7 == 3;
            EXPECT_EQ(list[i].usable, !broken) << threads << " " << i;
            EXPECT_EQ(list[i].entries.size(), broken ? 0u : 2u);
        }
        // One warning per damaged package, in list order.
        const auto first = log.find("p03.package");
        const auto second = log.find("p10.package");
        const auto third = log.find("p17.package");
        // Threads may finish in any order, but the warnings must not follow that. A missing name
        // gives npos, the largest value, which the two comparisons catch for the first and second;
        // the third needs its own test.
        EXPECT_TRUE(first < second && second < third && third != std::string::npos) << log;
        EXPECT_EQ(count(log, "downloads: a package that can't be read is left out: "), 3u);
    }
}

TEST(DownloadsScan, LocalGroupIsTheNameUpToItsFirstDot) {
    const std::uint32_t cool = ts2::dbpf::instanceOfName("cool");
    EXPECT_EQ(ts2::content::downloadsLocalGroup("/s/Downloads/Cool.Hair.package"), cool);
    EXPECT_EQ(ts2::content::downloadsLocalGroup("/s/Downloads/cool.package"), cool);
    // The dot in the folder A.B doesn't count, and a name without a dot is taken whole.
    EXPECT_EQ(ts2::content::downloadsLocalGroup("/s/A.B/COOL"), cool);
    // The ASCII letters are lowered, while the two bytes of the accented capital stay as they are.
    EXPECT_EQ(ts2::content::lowerUtf8(fs::path("A\xC3\x89Z")), "a\xC3\x89z");
    // Without a preferences folder there is no index path; tests above hand the scan such an empty
    // path to run it without an index.
    EXPECT_TRUE(ts2::content::downloadsIndexPath({}, "/s").empty());
}
