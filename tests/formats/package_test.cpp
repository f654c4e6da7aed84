/*
 * Checks how Package reads a DBPF file: packages are built in memory, single fields are
 * overwritten by byte offset, and the entries, resource bytes or exact error text are compared.
 * Opening a package parses the header and index and marks the entries that a compression directory
 * lists, and read or readStored then fetches one entry's bytes. Further tests cover files on disk,
 * whose stream is opened on demand and can be closed between reads, and a named pipe in a file's
 * place. The last ones read real packages, when a folder of them is there, and unpack QFS data.
 */
#include "formats/package.hpp"

#include "formats/qfs.hpp"

#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ts2;
using namespace ts2::dbpf;
using test::bytesOf;
using test::errorOf;

namespace {

// The first key has a nonzero instanceHigh, which only the 24-byte entries of index 7.2 can hold.
// Tests that build index minor 1 set it to 0 first, or the key read back would differ from the one
// expected.
std::vector<test::RawResource> twoResources() {
    return {{{0x53545223, 0x7FD46CD0, 0x1001, 0x22}, bytesOf("first resource")},
            {{0x42484156, 0x7FD46CD0, 0x1002, 0}, bytesOf("second")}};
}

std::string openError(const std::vector<std::byte>& bytes) {
    return errorOf([&] { Package p(bytes); });
}

} // namespace

TEST(PackageReader, ReadsKeysAndBytesOfBothIndexVersions) {
    for (std::uint32_t indexMinor : {1u, 2u}) {
        auto resources = twoResources();
        if (indexMinor == 1) resources[0].key.instanceHigh = 0;
        Package p(test::buildPackage(resources, indexMinor));
        EXPECT_EQ(p.header.indexMinor, indexMinor);
        ASSERT_EQ(p.entries.size(), 2u);
        EXPECT_TRUE(p.path.empty());
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(p.entries[i].key, resources[i].key);
            EXPECT_FALSE(p.entries[i].compressed);
            EXPECT_EQ(p.entries[i].uncompressedSize, resources[i].bytes.size());
            EXPECT_EQ(p.read(p.entries[i]), resources[i].bytes);
        }
    }
}

TEST(PackageReader, HeaderFailures) {
    auto good = test::buildPackage(twoResources());
    // Each call patches a fresh copy, so a case differs from a valid package in one header field
    // and its message can come only from that field.
    auto with = [&](std::size_t offset, std::uint32_t v) {
        auto b = good;
        test::putU32(b, offset, v);
        return b;
    };
    std::vector<std::byte> short95(good.begin(), good.begin() + 95);
    auto notDbpf = good;
    notDbpf[0] = std::byte{'X'};
    // The offsets are 4 for the major version, 32 and 60 for the index version, 36 for the entry
    // count, 40 for the index offset and 44 for its size. The good index has 2 * 24 = 48 bytes, so
    // a count of 3 needs 72 and fails. The large values guard against 32-bit wrap: 0xFFFFFFF0 + 48
    // would wrap to 32, which looks like a place inside the file.
    const std::pair<std::vector<std::byte>, std::string> cases[] = {
        {short95, "DBPF: file is smaller than the 96-byte header"},
        {{}, "DBPF: file is smaller than the 96-byte header"},
        {notDbpf, "DBPF: missing 'DBPF' magic - not a package file"},
        {with(4, 2), "DBPF: unsupported DBPF version 2 (this reader handles The Sims 2 packages, version 1)"},
        {with(4, 0xFFFFFFFF),
         "DBPF: unsupported DBPF version 4294967295 (this reader handles The Sims 2 packages, version 1)"},
        {with(32, 8), "DBPF: unsupported index version 8"},
        {with(60, 0), "DBPF: index minor version 0: the game refuses this package"},
        {with(36, 3), "DBPF: index is smaller than its entry count says"},
        {with(36, 0x10000000), "DBPF: index is smaller than its entry count says"},
        {with(40, 0xFFFFFFF0), "DBPF: read lies outside the file"},
        {with(44, 0xFFFFFFFF), "DBPF: read lies outside the file"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(openError(bytes), text);
}

TEST(PackageReader, VersionRulesForTheIndexEntrySize) {
    // Version 1.0 reads 20-byte entries whatever offset 60 says.
    auto resources = twoResources();
    resources[0].key.instanceHigh = 0;
    auto v10 = test::buildPackage(resources, 1, 0);
    // Were this 2 believed, two entries would need 48 bytes and the 40-byte index would be
    // refused. The header reports 1 instead, the version that was really used.
    test::putU32(v10, 60, 2);
    Package p10(v10);
    EXPECT_EQ(p10.header.minor, 0u);
    EXPECT_EQ(p10.header.indexMinor, 1u);
    EXPECT_EQ(p10.read(p10.entries[1]), resources[1].bytes);

    // Index minor 3 is read like 7.1.
    auto v3 = test::buildPackage(resources, 1);
    test::putU32(v3, 60, 3);
    Package p3(v3);
    EXPECT_EQ(p3.header.indexMinor, 3u);
    EXPECT_EQ(p3.entries[0].key, resources[0].key);
}

TEST(PackageReader, LenientIndexForms) {
    // No entries: the index offset is never looked at.
    auto empty = test::buildPackage({});
    test::putU32(empty, 40, 0xFFFFFF00);
    test::putU32(empty, 44, 0xFFFF);
    EXPECT_TRUE(Package(empty).entries.empty());

    // A larger index than the entries need: the surplus is ignored.
    auto surplus = test::buildPackage(twoResources());
    // The index is the last thing in the file, so bytes appended here extend it: 48 + 7 = 55
    // bytes. The entry count, not the index size, decides how many entries are read.
    surplus.insert(surplus.end(), 7, std::byte{0xAA});
    test::putU32(surplus, 44, test::getU32(surplus, 44) + 7);
    EXPECT_EQ(Package(surplus).entries.size(), 2u);

    // AppleDouble companions open with no entries; their header reads as zero.
    const std::vector<std::byte> apple = {std::byte{0}, std::byte{5}, std::byte{0x16}, std::byte{7}};
    Package a(apple);
    EXPECT_TRUE(a.appleDouble);
    EXPECT_TRUE(a.entries.empty());
}

TEST(PackageReader, CompressionDirectoryMarksEntries) {
    auto resources = twoResources();
    // Only the first directory counts. Its second record names a key that the package does not
    // hold, which must do no harm.
    const test::DirectoryRecord first[] = {{resources[1].key, 999}, {{1, 2, 3, 4}, 5}};
    const test::DirectoryRecord second[] = {{resources[0].key, 77}};
    auto dir1 = test::directoryResource(first, true);
    dir1.bytes.resize(dir1.bytes.size() + 13); // a short tail is ignored
    auto dir2 = test::directoryResource(second, true);
    dir2.key.instance = 0x99;
    resources.push_back(dir1);
    resources.push_back(dir2);
    Package p(test::buildPackage(resources));
    ASSERT_EQ(p.entries.size(), 4u);
    EXPECT_FALSE(p.entries[0].compressed); // only named by the second directory
    EXPECT_TRUE(p.entries[1].compressed);
    // The size comes from the directory record, although only 6 bytes are stored. For data that is
    // not QFS, read does not hold the result against that size.
    EXPECT_EQ(p.entries[1].uncompressedSize, 999u);
    // Listed but not QFS: handed back as stored.
    EXPECT_EQ(p.read(p.entries[1]), resources[1].bytes);
}

TEST(PackageReader, ReadsOutsideTheFileFailAndLeaveThePackageUsable) {
    auto resources = twoResources();
    Package p(test::buildPackage(resources));
    IndexEntry bad = p.entries[0];
    // The entry keeps its size of 14, so the read would start 3 bytes before the end and run 11
    // bytes past it.
    bad.offset = static_cast<std::uint32_t>(p.fileSize - 3);
    EXPECT_EQ(errorOf([&] { p.read(bad); }), "DBPF: read lies outside the file");
    bad.offset = 0xFFFFFFFF;
    bad.size = 0xFFFFFFFF;
    EXPECT_EQ(errorOf([&] { p.readStored(bad); }), "DBPF: read lies outside the file");
    // The start is checked even when nothing is asked for: one past the end fails, while an empty
    // read exactly at the end succeeds.
    EXPECT_EQ(errorOf([&] { p.readAt(p.fileSize + 1, 0); }), "DBPF: read lies outside the file");
    EXPECT_TRUE(p.readAt(p.fileSize, 0).empty());
    EXPECT_EQ(p.read(p.entries[0]), resources[0].bytes);
}

TEST(PackageReader, FromDiskClosesAndReopens) {
    test::TempFolder folder;
    const auto path = folder / "a.package";
    const auto resources = twoResources();
    test::writeFile(path, test::buildPackage(resources));
    Package p(path);
    EXPECT_EQ(p.path, path);
    // Opening reads the header and index and then lets go of the file. The first read opens the
    // stream again and keeps it until closeFile, after which another read reopens it.
    EXPECT_FALSE(p.stream);
    EXPECT_EQ(p.fileSize, std::filesystem::file_size(path));
    EXPECT_EQ(p.read(p.entries[1]), resources[1].bytes);
    EXPECT_TRUE(p.stream);
    p.closeFile();
    EXPECT_FALSE(p.stream);
    EXPECT_EQ(p.read(p.entries[0]), resources[0].bytes);

    // Moving keeps it working.
    Package moved = std::move(p);
    EXPECT_EQ(moved.read(moved.entries[1]), resources[1].bytes);

    const Header h = readPackageHeader(path);
    EXPECT_EQ(h.indexCount, 2u);
    EXPECT_EQ(h.indexMinor, 2u);

    // A shell knows only its path and size; reads open the file lazily.
    Package shell(path, moved.fileSize);
    EXPECT_EQ(shell.read(moved.entries[0]), resources[0].bytes);

    const auto missing = folder / "missing.package";
    EXPECT_EQ(errorOf([&] { Package m(missing); }), "DBPF: cannot open " + missing.string());
    // Constructing a shell does not touch the file, so a missing path is reported by the first
    // read and not here.
    Package gone(missing, 200);
    EXPECT_EQ(errorOf([&] { gone.readAt(0, 10); }), "DBPF: cannot open " + missing.string());
}

// A named pipe where a package was expected (the player's save folder can hold anything) is
// refused at once: opening one for reading would wait for a writer that never comes.
TEST(PackageReader, NamedPipeIsRefusedWithoutWaiting) {
    test::TempFolder temp;
    const auto pipe = temp.path() / "x.package";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The opens run on another thread so that the test can notice when they block. Both ways in
    // are tried: the full open and a shell's first read.
    auto opened = std::async(std::launch::async, [&] {
        return std::pair{errorOf([&] { Package p(pipe); }), errorOf([&] { Package(pipe, 100).readAt(0, 10); })};
    });
    if (opened.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the open waited on the pipe";
        // A writer lets the waiting opens go on, so that the test ends.
        for (int i = 0; i < 2; ++i) {
            // With O_NONBLOCK, opening a pipe for writing fails at once when no reader is there,
            // so this loop cannot hang itself. It runs twice because the task makes two opens one
            // after the other, and the pause gives it time to reach the second.
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    // A future from std::async waits for its task when destroyed, so blocked opens must be
    // released before this point even if the test has already failed.
    const auto [whole, shell] = opened.get();
    EXPECT_EQ(whole, "DBPF: cannot open " + pipe.string() + ": not a regular file");
    EXPECT_EQ(shell, "DBPF: cannot open " + pipe.string() + ": not a regular file");
    // openSharedFile reports a refusal with a null pointer, which Package turns into the error
    // text above.
    EXPECT_EQ(openSharedFile(pipe), nullptr);
    // A regular file reads as before, through a link too.
    const auto real = temp.path() / "real.package";
    test::writeFile(real, test::bytesOf("DBPF"));
    std::filesystem::create_symlink(real, temp.path() / "link.package");
    auto stream = openSharedFile(temp.path() / "link.package");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->size, 4u);
    char head[4] = {};
    EXPECT_TRUE(stream->read(head, 4));
    EXPECT_EQ(std::string(head, 4), "DBPF");
}

TEST(PackageReader, ReadsEveryResourceOfRealPackages) {
    const std::filesystem::path folder = test::realTestData();
    if (folder.empty() || !std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no real test packages at '" << folder.string() << "'";
    int packages = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".package") continue;
        ++packages;
        Package p(file.path());
        EXPECT_FALSE(p.entries.empty()) << file.path();
        for (const auto& e : p.entries) EXPECT_EQ(p.read(e).size(), e.uncompressedSize) << file.path();
    }
    // A folder that exists but holds fewer than two packages fails, so the loop cannot pass by
    // having checked nothing.
    EXPECT_GE(packages, 2);
}

TEST(PackageReader, UnpacksListedResources) {
    std::vector<std::byte> text;
    for (int i = 0; i < 40; ++i) {
        const auto line = bytesOf("a line of text that repeats\n");
        text.insert(text.end(), line.begin(), line.end());
    }
    const auto packed = qfs::compress(text);
    const auto size = static_cast<std::uint32_t>(text.size());
    // The stream says it unpacks to 30 bytes but commands for far more follow.
    auto overflowing = qfs::compress(text);
    // Bytes 6 to 8 hold the unpacked size, high byte first, after the 4-byte length and the 2-byte
    // mark. They now read 0, 0, 30, while the real text has 40 * 28 = 1120 bytes.
    overflowing[6] = overflowing[7] = std::byte{0};
    overflowing[8] = std::byte{30};
    std::vector<test::RawResource> resources = {
        {{1, 1, 1, 0}, packed}, {{1, 1, 2, 0}, packed}, {{1, 1, 3, 0}, overflowing}, {{1, 1, 4, 0}, overflowing}};
    // The last one is damaged and also listed with another length: the damage is what is reported.
    const test::DirectoryRecord records[] = {
        {resources[0].key, size}, {resources[1].key, size + 1}, {resources[2].key, 30}, {resources[3].key, size}};
    resources.push_back(test::directoryResource(records, false));
    Package p(test::buildPackage(resources, 1));
    EXPECT_EQ(p.read(p.entries[0]), text);
    EXPECT_EQ(p.readStored(p.entries[0]), packed);
    EXPECT_EQ(errorOf([&] { p.read(p.entries[1]); }), "DBPF: decompressed size differs from the compression directory");
    // rfind with position 0 can match only at the start, so a result of 0 means that the message
    // begins with "QFS: ".
    EXPECT_EQ(errorOf([&] { p.read(p.entries[2]); }).rfind("QFS: ", 0), 0u);
    EXPECT_EQ(errorOf([&] { p.read(p.entries[3]); }).rfind("QFS: ", 0), 0u);
}
