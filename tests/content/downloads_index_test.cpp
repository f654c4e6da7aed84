/*
 * Checks that a list of scanned packages survives being written to bytes or to a file and read
 * back, and that damaged input gives an empty list. The byte layout is pinned as well: a 12-byte
 * header of mark, version and record count, followed by the records. The byte-level reader throws
 * on a path that isn't valid text, while the file-level loader turns that into a warning and an
 * empty list.
 */
#include "content/downloads_index.hpp"

#include "content_test_support.hpp"
#include "support/byte_builder.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <system_error>

namespace fs = std::filesystem;
using ts2::content::loadDownloadsIndex;
using ts2::content::readDownloadsIndex;
using ts2::content::saveDownloadsIndex;
using ts2::content::ScannedPackage;
using ts2::content::writeDownloadsIndex;
using ts2::test::ByteBuilder;
using ts2::test::TempFolder;

namespace ts2::content {
// Field by field, for the tests' comparisons.
bool operator==(const ScannedPackage& a, const ScannedPackage& b) {
    // The operator has to live in the type's own namespace so that the vector comparison inside
    // EXPECT_EQ finds it. Comparing the entry counts first lets the loop index both lists.
    if (a.path != b.path || a.fileSize != b.fileSize || a.writeTime != b.writeTime || a.usable != b.usable ||
        a.entries.size() != b.entries.size())
        return false;
    for (std::size_t i = 0; i < a.entries.size(); ++i) {
        const auto& x = a.entries[i];
        const auto& y = b.entries[i];
        if (x.key != y.key || x.offset != y.offset || x.size != y.size || x.compressed != y.compressed ||
            x.uncompressedSize != y.uncompressedSize)
            return false;
    }
    return true;
}
} // namespace ts2::content

namespace {

// One usable package with entries and two without, with values at the edges: a size above 32 bits,
// the largest unsigned and the smallest signed 64-bit number, and a path with a letter outside
// ASCII.
std::vector<ScannedPackage> sampleList() {
    ScannedPackage a;
    a.path = fs::path(u8"/saves/Downloads/Caf\u00e9 Chair.package");
    a.fileSize = 123456789012ull;
    a.writeTime = 133000000000000000ll;
    a.usable = true;
    ts2::dbpf::IndexEntry e1;
    e1.key = {0x4F424A44, 0xFFFFFFFF, 0x41, 0x7};
    e1.offset = 96;
    e1.size = 50;
    e1.compressed = true;
    e1.uncompressedSize = 80;
    ts2::dbpf::IndexEntry e2;
    e2.key = {1, 2, 3, 0};
    e2.offset = 146;
    e2.size = 4;
    e2.uncompressedSize = 4;
    a.entries = {e1, e2};
    ScannedPackage b;
    b.path = "/saves/Downloads/broken.package";
    b.fileSize = std::numeric_limits<std::uint64_t>::max();
    b.writeTime = 0;
    ScannedPackage c;
    c.path = "/saves/x.package";
    c.fileSize = 5;
    c.writeTime = std::numeric_limits<std::int64_t>::min();
    return {a, b, c};
}

// An index of one record with a path of the given length and no entries.
std::vector<std::byte> indexWithPathLength(std::size_t length) {
    // After the path come the fixed fields, 8 + 8 + 4 bytes, and then the number of entries, here
    // 0.
    return ByteBuilder()
        .raw("ODLI")
        .u32(1)
        .u32(1)
        .u32(static_cast<std::uint32_t>(length))
        .raw(std::string(length, 'p'))
        .u64(1)
        .u64(2)
        .u32(1)
        .u32(0)
        .bytes;
}

} // namespace

TEST(DownloadsIndex, WritesAndReadsBackEveryField) {
    const auto list = sampleList();
    const auto bytes = writeDownloadsIndex(list);
    EXPECT_EQ(readDownloadsIndex(bytes), list);

    auto longer = bytes;
    longer.push_back(std::byte{0x55});
    longer.push_back(std::byte{0x66});
    EXPECT_EQ(readDownloadsIndex(longer), list); // bytes after the last record are ignored

    const auto empty = writeDownloadsIndex({});
    EXPECT_EQ(empty, ByteBuilder().raw("ODLI").u32(1).u32(0).bytes);
    EXPECT_TRUE(readDownloadsIndex(empty).empty());
}

TEST(DownloadsIndex, AnythingButAWholeIndexGivesNothing) {
    const auto good = writeDownloadsIndex(sampleList());
    auto versionTwo = good;
    versionTwo[4] = std::byte{2};
    auto badMagic = good;
    badMagic[0] = std::byte{'X'};
    auto countPlusOne = good;
    // The list has three records, so a count of 4 promises one that isn't there. The three good
    // ones must not be returned either.
    countPlusOne[8] = std::byte{4};
    auto hugeEntryCount = good;
    const auto firstPathBytes = std::to_integer<std::size_t>(good[12]); // under 256
    // The header takes 12 bytes, the path length 4, the path 36, the fixed fields 20, and 3 more
    // lead to the top byte of a little-endian number, which makes byte 75. The count grows from 2
    // to 0xFF000002, far more than the data could hold.
    hugeEntryCount[12 + 4 + firstPathBytes + 20 + 3] = std::byte{0xFF}; // first record's entry count, high byte
    const std::vector<std::vector<std::byte>> cases = {versionTwo,
                                                       badMagic,
                                                       countPlusOne,
                                                       hugeEntryCount,
                                                       std::vector<std::byte>(good.begin(), good.end() - 1),
                                                       std::vector<std::byte>(good.begin(), good.begin() + 11),
                                                       {},
                                                       indexWithPathLength(65537)};
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_TRUE(readDownloadsIndex(cases[i]).empty()) << i;
    // The limit itself is still accepted, which fixes the boundary between 65536 and 65537.
    EXPECT_EQ(readDownloadsIndex(indexWithPathLength(65536)).size(), 1u);
}

TEST(DownloadsIndex, PathThatIsNotUtf8Throws) {
    const auto bytes = ByteBuilder().raw("ODLI").u32(1).u32(1).u32(2).raw("\xFF\xFE").u64(1).u64(2).u32(1).u32(0).bytes;
    EXPECT_THROW(readDownloadsIndex(bytes), std::system_error);

    TempFolder dir;
    ts2::test::writeFile(dir / "bad.index", bytes);
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // The exception must stop here: the loader reports it in the log and returns nothing. Output
    // is captured to keep the console quiet, and the message is read from the log.
    EXPECT_TRUE(loadDownloadsIndex(dir / "bad.index").empty());
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(ts2::test::recentLog().find("downloads: the saved index can't be read: "), std::string::npos);
}

TEST(DownloadsIndex, SavesThroughAWorkFileAndLoads) {
    TempFolder dir;
    const fs::path index = dir.path() / "pref" / "nested" / "downloads-1.index";
    const auto list = sampleList();
    saveDownloadsIndex(index, list);
    EXPECT_TRUE(fs::exists(index));
    EXPECT_FALSE(fs::exists(index.string() + ".part"));
    EXPECT_EQ(loadDownloadsIndex(index), list);

    saveDownloadsIndex(index, {});
    EXPECT_TRUE(loadDownloadsIndex(index).empty());
    // Just the header is left, three fields of 4 bytes, so the new file replaced the longer one
    // and didn't merely overwrite its start.
    EXPECT_EQ(fs::file_size(index), 12u);
    EXPECT_TRUE(loadDownloadsIndex(dir / "missing.index").empty());

    // A file past 1 GiB is not even read (sparse, so this costs nothing).
    const fs::path huge = dir / "huge.index";
    saveDownloadsIndex(huge, list);
    // One byte past 1 GiB. The valid index is still at the front and trailing bytes are ignored by
    // the reader, so the empty list has to come from the size check.
    fs::resize_file(huge, 0x40000001);
    EXPECT_TRUE(loadDownloadsIndex(huge).empty());
}

TEST(DownloadsIndex, UnwritableFolderWarnsAndKeepsNothing) {
    TempFolder dir;
    ts2::test::writeFile(dir / "file", ts2::test::bytesOf("x")); // a file where the folder should be
    const fs::path index = dir.path() / "file" / "downloads-1.index";
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    // A failed save must not throw; the warning in the log reports it.
    saveDownloadsIndex(index, sampleList());
    ::testing::internal::GetCapturedStdout();
    ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(index));
    EXPECT_NE(ts2::test::recentLog().find("downloads: the index can't be saved, so the packages will be read again "
                                          "next time"),
              std::string::npos);
}
