/*
 * Tests the two ways packages are copied out of an install: importing one shipped lot and merging
 * thumbnail packages into one. Sources are built byte by byte in a temporary folder, sometimes
 * with a damaged header, and the result is read back both as raw bytes and through dbpf::Package.
 * The lot copy keeps everything after the header as it is but ends where the last used part ends.
 * The merge drops pictures that a later package replaces and writes the rest under a common group.
 * Both take a size limit and report failures as exceptions whose texts are compared here.
 */
#include "content/package_copies.hpp"

#include "formats/package.hpp"
#include "support/package_builder.hpp"
#include "support/temp_folder.hpp"

#include <gtest/gtest.h>

using namespace ts2;
using test::bytesOf;
using test::errorOf;

namespace {

constexpr std::uint32_t kPicture = 0x856DDBAC;

// Appends a hole table to a finished package and enters its count, position and size in the header
// at 48, 52 and 56. The count and size are passed apart from the holes themselves, so a test can
// write a header that contradicts the table.
std::vector<std::byte> withHoles(std::vector<std::byte> bytes, std::uint32_t count, std::uint32_t tableSize,
                                 std::vector<std::pair<std::uint32_t, std::uint32_t>> holes) {
    // Taken before the table is appended, as this old end of the file is where the table starts.
    const auto at = static_cast<std::uint32_t>(bytes.size());
    test::ByteBuilder table;
    for (auto [offset, size] : holes) table.u32(offset).u32(size);
    bytes.insert(bytes.end(), table.bytes.begin(), table.bytes.end());
    test::putU32(bytes, 48, count);
    test::putU32(bytes, 52, at);
    test::putU32(bytes, 56, tableSize);
    return bytes;
}

} // namespace

TEST(ShippedLot, CopiedWithoutUnusedTailAndMarked) {
    test::TempFolder folder;
    const std::vector<test::RawResource> resources = {{{1, 2, 3, 0}, bytesOf("lot data")}};
    auto lot = withHoles(test::buildPackage(resources, 1), 1, 8, {{96, 4}});
    // The hole table is the last part the header knows of, so the used length ends with it. The
    // 1000 bytes added next belong to nothing and must be cut off.
    const std::size_t used = lot.size();
    lot.insert(lot.end(), 1000, std::byte{0x55});
    EXPECT_EQ(content::usedPackageLength(lot), used);

    const auto source = folder / "source.package";
    const auto destination = folder / "N001_Lot3.package";
    test::writeFile(source, lot);
    // The result is the number of bytes written, without the tail.
    EXPECT_EQ(content::importShippedLot(source, destination, 5, 1 << 20), used);
    const auto copied = test::readFile(destination);
    ASSERT_EQ(copied.size(), used);
    EXPECT_EQ(test::getU32(copied, 8), 2u);
    // The number passed in, 5, is stored on top of 0x10001, giving 0x10006 in the copy's header.
    EXPECT_EQ(test::getU32(copied, 64), 5u + 0x10001);
    // The header is 96 bytes long and is the only part that may differ from the source.
    EXPECT_TRUE(std::equal(copied.begin() + 96, copied.end(), lot.begin() + 96));
    EXPECT_EQ(dbpf::Package(destination).entries.size(), 1u);
}

TEST(ShippedLot, Refusals) {
    test::TempFolder folder;
    const std::vector<test::RawResource> resources = {{{1, 2, 3, 0}, bytesOf("lot data")}};
    const auto good = test::buildPackage(resources, 1);
    // The first three cases damage the hole table: a hole reaching 0x10000 bytes past its start, a
    // table said to be 16 bytes long when only 8 follow, and two holes in a table whose size has
    // room for one.
    const std::pair<std::vector<std::byte>, std::string> cases[] = {
        {withHoles(good, 1, 8, {{96, 0x10000}}), "a part of the package lies outside the file"},
        {withHoles(good, 1, 16, {{96, 4}}), "a part of the package lies outside the file"},
        {withHoles(good, 2, 8, {{96, 4}, {96, 4}}), "the hole table is smaller than its count says"},
        {[&] {
             auto b = good;
             // The 96-byte header and the 8 bytes of "lot data" put the index at 104. Twelve bytes
             // on, after type, group and instance, is the entry's file position, which now points
             // far beyond the end.
             test::putU32(b, 96 + 8 + 12, 0xFFFFFF00);
             return b;
         }(),
         "a part of the package lies outside the file"},
        {std::vector<std::byte>(50), "DBPF: file is smaller than the 96-byte header"},
    };
    const auto source = folder / "source.package";
    const auto destination = folder / "copy.package";
    for (const auto& [bytes, text] : cases) {
        test::writeFile(source, bytes);
        EXPECT_EQ(errorOf([&] { content::importShippedLot(source, destination, 0, 1 << 20); }), text);
        // The source is checked before anything is written, so a refused lot leaves no file
        // behind.
        EXPECT_FALSE(std::filesystem::exists(destination));
    }
    test::writeFile(source, good);
    // The package itself is fine; with a limit of 0, any content is too much.
    EXPECT_EQ(errorOf([&] { content::importShippedLot(source, destination, 0, 0); }),
              "the install's shipped content is larger than any real install");
    // Only the fact of a failure is checked, as the text for a missing source isn't fixed here.
    EXPECT_NE(errorOf([&] { content::importShippedLot(folder / "none.package", destination, 0, 1 << 20); }),
              "no error");
    // Missing folders on the way to the destination aren't created.
    EXPECT_EQ(errorOf([&] { content::importShippedLot(source, folder / "no" / "such" / "x.package", 0, 1 << 20); }),
              "can't write the lot");
}

// A picture is identified by instance and high instance, not by its group. Instance 10 is in both
// packages under different groups and still counts as one picture, while 20 with high 5 and 20
// with high 6 are two.
TEST(Thumbnails, LaterPackagesReplaceEarlierPictures) {
    test::TempFolder folder;
    // A hand-made QFS stream of "abc" listed by a compression directory: it must stay compressed.
    const auto packed = test::ByteBuilder{}.u32(13).u8(0x10).u8(0xFB).u8(0).u8(0).u8(3).u8(0xFF).raw("abc").bytes;
    // The record names the packed entry and its unpacked size, 3 for "abc". A reader learns from
    // it that the entry is compressed.
    const test::DirectoryRecord listed[] = {{{kPicture, 7, 50, 0}, 3}};
    const std::vector<test::RawResource> first = {{{kPicture, 1, 10, 0}, bytesOf("old ten")},
                                                  {{kPicture, 1, 20, 5}, bytesOf("twenty five")},
                                                  {{kPicture, 7, 50, 0}, packed},
                                                  test::directoryResource(listed, true)};
    // Given second, so its instance 10 replaces the older one.
    const std::vector<test::RawResource> second = {{{kPicture, 2, 10, 0}, bytesOf("new ten")},
                                                   {{kPicture, 2, 20, 6}, bytesOf("twenty six")}};
    const auto a = folder / "a.package", b = folder / "b.package", out = folder / "thumbs.package";
    test::writeFile(a, test::buildPackage(first));
    test::writeFile(b, test::buildPackage(second));

    const std::uint64_t size = content::buildThumbnailsPackage({a, b}, out, 1 << 20);
    EXPECT_EQ(size, std::filesystem::file_size(out));
    dbpf::Package p(out);
    // The header word that receives a lot's number holds plain 0x10000 for thumbnails.
    EXPECT_EQ(test::getU32(test::readFile(out), 64), 0x10000u);
    std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> got;
    // The compression directory is left out here and counted below. readStored gives the bytes as
    // they lie in the file, so the packed picture must come back unchanged.
    for (const auto& e : p.entries)
        if (e.key.type != dbpf::kCompressionDirectoryType) got.emplace_back(e.key, p.readStored(e));
    // What survives of the first package comes first, in its old order, then the second package's
    // pictures. The replaced "old ten" leaves no gap, and its successor stands at its own later
    // place.
    const std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> expected = {
        {{kPicture, 0xFFFFFFFF, 20, 5}, bytesOf("twenty five")},
        {{kPicture, 0xFFFFFFFF, 50, 0}, packed},
        {{kPicture, 0xFFFFFFFF, 10, 0}, bytesOf("new ten")},
        {{kPicture, 0xFFFFFFFF, 20, 6}, bytesOf("twenty six")}};
    EXPECT_EQ(got, expected);
    // Four pictures and a new compression directory. Without that directory the packed bytes at
    // index 1 would be taken for plain data.
    ASSERT_EQ(p.entries.size(), 5u);
    EXPECT_TRUE(p.entries[1].compressed);
    EXPECT_EQ(p.entries[1].uncompressedSize, 3u);
}

TEST(Thumbnails, LimitsAndFailures) {
    test::TempFolder folder;
    std::vector<test::RawResource> many;
    // These differ in the high instance alone, and 64 of them is the most that is accepted.
    for (std::uint32_t high = 1; high <= 64; ++high) many.push_back({{kPicture, 1, 10, high}, bytesOf("p")});
    const auto source = folder / "many.package", out = folder / "thumbs.package";
    test::writeFile(source, test::buildPackage(many));
    const std::uint64_t size = content::buildThumbnailsPackage({source}, out, 1 << 20);
    EXPECT_EQ(size, std::filesystem::file_size(out));
    EXPECT_EQ(dbpf::Package(out).entries.size(), 64u);

    // The sixty-fifth picture goes over the limit, and the build fails instead of dropping it.
    many.push_back({{kPicture, 1, 10, 65}, bytesOf("p")});
    test::writeFile(source, test::buildPackage(many));
    EXPECT_EQ(errorOf([&] { content::buildThumbnailsPackage({source}, out, 1 << 20); }),
              "more thumbnails than any install ships");

    // A picture with high instance 0 stands for all of them.
    many.push_back({{kPicture, 1, 10, 0}, bytesOf("all")});
    // The limit still applies here: the 65 earlier pictures are refused although the entry that
    // would replace them follows in the same package.
    test::writeFile(source, test::buildPackage(many));
    EXPECT_EQ(errorOf([&] { content::buildThumbnailsPackage({source}, out, 1 << 20); }),
              "more thumbnails than any install ships");
    // Index 64 is the picture with high instance 65. Without it, 64 pictures and the general one
    // remain, and the general one replaces them all, leaving a single entry.
    many.erase(many.begin() + 64);
    test::writeFile(source, test::buildPackage(many));
    content::buildThumbnailsPackage({source}, out, 1 << 20);
    EXPECT_EQ(dbpf::Package(out).entries.size(), 1u);

    // Two bytes are less than even the one remaining picture, "all", needs.
    EXPECT_EQ(errorOf([&] { content::buildThumbnailsPackage({source}, out, 2); }),
              "the thumbnails are larger than any install ships");
    EXPECT_EQ(errorOf([&] { content::buildThumbnailsPackage({source}, folder / "no" / "t.package", 1 << 20); }),
              "can't create the package");
    const auto missing = folder / "missing.package";
    // A source that can't be opened ends the build with the reader's own error; it isn't skipped.
    EXPECT_EQ(errorOf([&] { content::buildThumbnailsPackage({missing}, out, 1 << 20); }),
              "DBPF: cannot open " + missing.string());
}
