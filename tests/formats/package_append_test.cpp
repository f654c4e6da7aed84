/*
 * Checks appending to a package file in place. New data, a new index and a new hole table go
 * behind the old contents, and the space of replaced data and of the old index is listed as holes.
 * Most tests use a Fixture, which holds one package in a temporary folder, appends to it and reads
 * its hole table straight from the header, then reopen it as a Package to compare entries. Others
 * check that refusals leave the file unchanged, that a lock held elsewhere is respected and that
 * holes don't pile up for ever.
 */
#include "formats/package_append.hpp"

#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace ts2;
using namespace ts2::dbpf;
using test::bytesOf;
using test::errorOf;

namespace {

PackageImage::Resource stored(ResourceKey key, std::vector<std::byte> bytes, bool compressed = false,
                              std::uint32_t uncompressedSize = 0) {
    PackageImage::Resource r;
    r.key = key;
    // Must be set before the bytes are moved out below, since it takes their size. For compressed
    // data the caller gives the unpacked size instead.
    r.uncompressedSize = compressed ? uncompressedSize : static_cast<std::uint32_t>(bytes.size());
    r.bytes = std::move(bytes);
    r.compressed = compressed;
    return r;
}

// A hand-made QFS stream of "abc"; appending never unpacks it.
std::vector<std::byte> packedAbc() {
    // 13 is the length of the whole stream, counting its own four bytes: 4 + 2 + 3 + 1 + 3. The 3
    // in the header is the unpacked length that callers pass along with it.
    return test::ByteBuilder{}.u32(13).u8(0x10).u8(0xFB).u8(0).u8(0).u8(3).u8(0xFF).raw("abc").bytes;
}

const ResourceKey kBig{0x1000, 1, 1, 0};
const ResourceKey kSmall{0x2000, 1, 2, 0};

struct Fixture {
    // Declared before path because members are set up in this order and path is made from it.
    test::TempFolder folder;
    std::filesystem::path path = folder / "thumbs.package";

    explicit Fixture(const std::vector<test::RawResource>& resources, std::uint32_t indexMinor = 1) {
        test::writeFile(path, test::buildPackage(resources, indexMinor));
    }
    // The large resource is never replaced, so tests can check that it stays intact; the small
    // one, nine bytes long, is the one they replace.
    Fixture() : Fixture({{kBig, std::vector<std::byte>(1000, std::byte{7})}, {kSmall, bytesOf("small one")}}) {}

    std::string append(std::vector<PackageImage::Resource> resources) {
        return errorOf([&] { appendToPackage(path, resources); });
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> holes() {
        const auto bytes = test::readFile(path);
        std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
        // Offsets 48 and 52 of the header hold the number of holes and where their table starts.
        // Each hole is an offset followed by a size, eight bytes in all.
        const std::uint32_t count = test::getU32(bytes, 48), at = test::getU32(bytes, 52);
        for (std::uint32_t i = 0; i < count; ++i)
            out.emplace_back(test::getU32(bytes, at + 8 * i), test::getU32(bytes, at + 8 * i + 4));
        return out;
    }
};

} // namespace

TEST(PackageAppend, AddsDataThenIndexThenHoleTable) {
    Fixture f;
    const auto before = test::readFile(f.path);
    const std::uint32_t oldIndex = test::getU32(before, 40);
    ASSERT_EQ(f.append({stored({0x3000, 1, 3, 0}, bytesOf("new data"))}), "no error");

    const auto after = test::readFile(f.path);
    // The first 96 bytes are the header, the only old part that may change. Everything behind it
    // must be untouched, the old index included.
    EXPECT_TRUE(std::equal(before.begin() + 96, before.end(), after.begin() + 96));
    EXPECT_EQ(test::getU32(after, 40), before.size() + 8);          // index right after the new data
    EXPECT_EQ(test::getU32(after, 52), before.size() + 8 + 3 * 20); // then the hole table
    // Eight bytes of data, an index of three 20-byte entries and a table with one hole.
    EXPECT_EQ(after.size(), before.size() + 8 + 60 + 8);
    // The only hole is the old index: two entries of 20 bytes.
    EXPECT_EQ(f.holes(), (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{oldIndex, 40}}));

    Package p(f.path);
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.read(p.entries[2]), bytesOf("new data"));
    EXPECT_EQ(p.read(p.entries[1]), bytesOf("small one"));
}

TEST(PackageAppend, ReplacingTurnsOldDataIntoHoles) {
    Fixture f;
    const std::uint32_t smallAt = Package(f.path).entries[1].offset;
    ASSERT_EQ(f.append({stored(kSmall, bytesOf("second"))}), "no error");
    Package once(f.path);
    ASSERT_EQ(once.entries.size(), 2u);
    EXPECT_EQ(once.entries[0].key, kBig); // kept entries stay in their order, the new one comes last
    EXPECT_EQ(once.read(once.entries[1]), bytesOf("second"));
    const std::uint32_t secondAt = once.entries[1].offset;
    // The nine bytes of "small one" are now unused, at the offset noted before the append.
    EXPECT_EQ(f.holes()[0], std::make_pair(smallAt, 9u));

    ASSERT_EQ(f.append({stored(kSmall, bytesOf("third!"))}), "no error");
    Package twice(f.path);
    EXPECT_EQ(twice.read(twice.entries[1]), bytesOf("third!"));
    const auto holes = f.holes();
    // Searches instead of using a fixed position, since holes from the earlier append and from old
    // indexes are in the table as well.
    EXPECT_NE(std::find(holes.begin(), holes.end(), std::make_pair(secondAt, 6u)), holes.end());
}

TEST(PackageAppend, CompressionDirectoryFollowsTheResources) {
    Fixture f;
    ASSERT_EQ(f.append({stored({0x3000, 1, 3, 0}, packedAbc(), true, 3)}), "no error");
    ASSERT_EQ(f.append({stored({0x3000, 1, 4, 0}, packedAbc(), true, 3)}), "no error");
    Package p(f.path);
    // Two original resources, two compressed ones and a single directory. The second append must
    // replace the directory of the first, not add another.
    ASSERT_EQ(p.entries.size(), 5u);
    EXPECT_EQ(p.entries[4].key, package_detail::kDirectoryKey);
    EXPECT_TRUE(p.entries[2].compressed);
    EXPECT_TRUE(p.entries[3].compressed);
    EXPECT_EQ(p.entries[3].uncompressedSize, 3u);
    const auto records = readDirectoryRecords(p.readStored(p.entries[4]), false);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].key.instance, 3u);
    EXPECT_EQ(records[1].key.instance, 4u);

    // Replacing both compressed ones by plain data drops the directory; its bytes become a hole.
    const IndexEntry directory = p.entries[4];
    ASSERT_EQ(f.append({stored({0x3000, 1, 3, 0}, bytesOf("x")), stored({0x3000, 1, 4, 0}, bytesOf("y"))}), "no error");
    Package plain(f.path);
    ASSERT_EQ(plain.entries.size(), 4u);
    for (const auto& e : plain.entries) {
        EXPECT_NE(e.key.type, kCompressionDirectoryType);
        EXPECT_FALSE(e.compressed);
    }
    const auto holes = f.holes();
    EXPECT_NE(std::find(holes.begin(), holes.end(), std::make_pair(directory.offset, directory.size)), holes.end());
}

TEST(PackageAppend, EmptyOldIndexLeavesNoZeroSizeHole) {
    // The package has no resources, so its index is empty and replacing it frees no space.
    Fixture f(std::vector<test::RawResource>{});
    ASSERT_EQ(f.append({stored({1, 2, 3, 0}, std::vector<std::byte>(100))}), "no error");
    EXPECT_TRUE(f.holes().empty());
    // With no holes the table's offset must be 0 as well, not point at an empty table.
    EXPECT_EQ(test::getU32(test::readFile(f.path), 52), 0u);
    EXPECT_EQ(Package(f.path).entries.size(), 1u);
}

TEST(PackageAppend, Refusals) {
    test::TempFolder folder;
    const auto missing = folder / "missing.package";
    // Adding nothing succeeds even if the file does not exist, unlike the same path with a
    // resource at the end of this test.
    EXPECT_NO_THROW(appendToPackage(missing, {}));

    const auto one = std::vector{stored({1, 2, 3, 0}, bytesOf("data"))};
    const std::string prefix = "package p.package can't be added to: ";
    struct Case {
        // Damages a well-formed package before it is written. Left null where the refusal must
        // come from the resources and not from the file.
        std::function<void(std::vector<std::byte>&)> spoil;
        std::vector<PackageImage::Resource> resources;
        std::string reason;
    };
    const std::vector<test::RawResource> base = {{{9, 9, 9, 0}, bytesOf("old")}};
    const Case cases[] = {
        {[](auto& b) { b.resize(95); }, one, "it is missing or shorter than a header"},
        {nullptr, {one[0], one[0]}, "a resource is added twice"},
        {[](auto& b) { b[0] = std::byte{'X'}; }, one, "it is not a version 1 package"},
        {[](auto& b) { test::putU32(b, 4, 2); }, one, "it is not a version 1 package"},
        {[](auto& b) {
             test::putU32(b, 8, 0);
             test::putU32(b, 60, 0);
         },
         one, "its index is not version 7.1 or 7.2"},
        {[](auto& b) { test::putU32(b, 32, 6); }, one, "its index is not version 7.1 or 7.2"},
        {[](auto& b) { test::putU32(b, 36, 0x400000); }, one, "its index or hole list is broken"},
        {[](auto& b) { test::putU32(b, 36, 2); }, one, "its index or hole list is broken"},
        {[](auto& b) {
             test::putU32(b, 48, 1);
             test::putU32(b, 52, 0xFFFFFFF0);
         },
         one, "its index or hole list is broken"},
        {[](auto& b) { test::putU32(b, 48, 0x1000000); }, one, "its index or hole list is broken"},
        {nullptr, {stored({1, 2, 3, 1}, bytesOf("high"))}, "its index has no instance-high fields"},
        {[](auto& b) { test::putU32(b, 96 + 3 + 16, 0x7FFFFFFF); }, one, "a resource lies outside the file"},
        {nullptr,
         {stored({kCompressionDirectoryType, 0, 0, 0}, {})},
         "the compression directory can't be added as a resource"},
    };
    for (const Case& c : cases) {
        const auto path = folder / "p.package";
        // Built afresh for each case, so no damage carries over.
        auto bytes = test::buildPackage(base, 1);
        if (c.spoil) c.spoil(bytes);
        test::writeFile(path, bytes);
        EXPECT_EQ(errorOf([&] { appendToPackage(path, c.resources); }), prefix + c.reason);
        EXPECT_EQ(test::readFile(path), bytes) << c.reason; // refusals leave the file as it was
    }
    EXPECT_EQ(errorOf([&] { appendToPackage(missing, one); }),
              "package missing.package can't be added to: it is missing or shorter than a header");
}

TEST(PackageAppend, AnotherAppenderHoldingTheFileIsRefused) {
    Fixture f;
    const int holder = ::open(f.path.c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // The lock belongs to this open file and not to the process, so the appender's own open is
    // blocked even though both run in the same test.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(f.append({stored({1, 2, 3, 0}, bytesOf("x"))}),
              "package thumbs.package can't be added to: it can't be opened for writing");
    ::close(holder);
    // Closing the holder released its lock, so the same append now succeeds.
    EXPECT_EQ(f.append({stored({1, 2, 3, 0}, bytesOf("x"))}), "no error");
}

TEST(PackageAppend, RepeatedReplacingDoesNotGrowWithoutBound) {
    Fixture f;
    std::uintmax_t largest = 0;
    bool compacted = false;
    for (int round = 0; round < 200; ++round) {
        // The fill byte changes with each round, so reading stale data from an earlier round would
        // be noticed.
        std::vector<std::byte> picture(300, std::byte(round));
        ASSERT_EQ(f.append({stored({0x3000, 1, 3, 0}, packedAbc(), true, 3), stored(kSmall, picture)}), "no error");
        largest = std::max(largest, std::filesystem::file_size(f.path));
        // An ordinary append leaves at least the old index as a hole, so a count of 0 means the
        // file was rewritten without holes.
        if (test::getU32(test::readFile(f.path), 48) == 0) compacted = true;

        Package p(f.path);
        // The kept large resource, the two new ones in the order they were passed, then the
        // directory.
        ASSERT_EQ(p.entries.size(), 4u);
        EXPECT_EQ(p.read(p.entries[0]), std::vector<std::byte>(1000, std::byte{7}));
        EXPECT_EQ(p.read(p.entries[2]), picture);
        EXPECT_TRUE(p.entries[1].compressed);
    }
    EXPECT_TRUE(compacted);
    // Live data is about 1,400 bytes; holes may at most match it before the rewrite.
    EXPECT_LT(largest, 4000u);
    // No file with this suffix may stay beside the package once the appends are done.
    EXPECT_FALSE(std::filesystem::exists(f.path.string() + ".new"));
}
