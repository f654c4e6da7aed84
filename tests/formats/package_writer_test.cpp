#include "formats/package_writer.hpp"

#include "support/package_builder.hpp"

#include <gtest/gtest.h>

#include <sstream>

using namespace ts2;
using namespace ts2::dbpf;
using test::bytesOf;
using test::errorOf;

namespace {

// Short resources stay uncompressed (under 50 bytes).
PackageImage smallImage(bool wide) {
    PackageImage image;
    image.put({0x53545223, 1, 2, wide ? 9u : 0u}, bytesOf("text list"));
    image.put({0x42484156, 1, 3, 0}, bytesOf("behaviour"));
    image.put({0x42484156, 1, 4, 0}, {});
    return image;
}

void expectReadsBack(const std::vector<std::byte>& written, const PackageImage& image) {
    checkWritten(written, image);
    Package p(written);
    ASSERT_EQ(p.entries.size(), image.resources.size() + (std::any_of(image.resources.begin(), image.resources.end(),
                                                                      [](auto& r) { return r.compressed; })
                                                              ? 1
                                                              : 0));
    std::size_t i = 0;
    for (const auto& e : p.entries) {
        if (e.key.type == kCompressionDirectoryType) continue;
        EXPECT_EQ(e.key, image.resources[i].key);
        EXPECT_EQ(p.readStored(e), image.resources[i].bytes);
        ++i;
    }
}

} // namespace

TEST(PackageImage, WritesIndex71Or72AndReadsBack) {
    for (bool wide : {false, true}) {
        const PackageImage image = smallImage(wide);
        const auto written = image.toBytes();
        expectReadsBack(written, image);
        Package p(written);
        EXPECT_EQ(p.header.minor, 2u);
        EXPECT_EQ(p.header.indexMinor, wide ? 2u : 1u);
        EXPECT_EQ(p.header.indexSize, 3u * (wide ? 24 : 20));
        EXPECT_EQ(p.header.holeCount, 0u);
        EXPECT_EQ(written.size(), 96u + 9 + 9 + p.header.indexSize);
    }
}

TEST(PackageImage, EmptyImageAndEmptyStreamWriteAHeaderAndAnEmptyIndex) {
    const auto image = PackageImage().toBytes();
    std::stringstream stream;
    PackageWriter writer(stream);
    writer.finish(0);
    const std::string streamed = stream.str();
    for (const auto& bytes : {image, test::bytesOf(streamed)}) {
        ASSERT_EQ(bytes.size(), 96u);
        EXPECT_EQ(test::getU32(bytes, 36), 0u);
        EXPECT_EQ(test::getU32(bytes, 40), 96u);
        EXPECT_EQ(test::getU32(bytes, 44), 0u);
        EXPECT_EQ(test::getU32(bytes, 60), 1u);
        EXPECT_TRUE(Package(bytes).entries.empty());
    }
}

TEST(PackageImage, ValidationRefusals) {
    struct Case {
        void (*spoil)(PackageImage&);
        const char* text;
    };
    const Case cases[] = {
        {[](PackageImage& m) { m.put(m.resources[0].key, {}); }, "DBPF: two resources have one key"},
        {[](PackageImage& m) { m.put({kCompressionDirectoryType, 0, 0, 0}, {}); },
         "DBPF: a resource has the compression directory's type"},
        {[](PackageImage& m) { m.dataOrder.pop_back(); }, "DBPF: the data order does not name every resource once"},
        {[](PackageImage& m) { m.dataOrder[0] = m.dataOrder[1]; },
         "DBPF: the data order does not name every resource once"},
        {[](PackageImage& m) { m.dataOrder[0] = 7; }, "DBPF: the data order does not name every resource once"},
        {[](PackageImage& m) { m.directoryIndexPlace = 4; },
         "DBPF: the compression directory's place lies past the resources"},
        {[](PackageImage& m) { m.directoryDataPlace = 4; },
         "DBPF: the compression directory's place lies past the resources"},
        {[](PackageImage& m) { m.resources[1].compressed = true; },
         "DBPF: a resource marked compressed holds no compressed data"},
    };
    for (const Case& c : cases) {
        PackageImage image = smallImage(false);
        c.spoil(image);
        EXPECT_EQ(errorOf([&] { image.toBytes(); }), c.text);
    }
}

TEST(PackageImage, LoadingKeepsHeaderBytesAndDataOrder) {
    // Data laid out in another order than the index: C's bytes first, then A, then B.
    std::vector<test::RawResource> stored = {{{3, 0, 3, 0}, bytesOf("CCC")},
                                             {{1, 0, 1, 0}, bytesOf("AAAA")},
                                             {{2, 0, 2, 0}, bytesOf("BB")}};
    auto bytes = test::buildPackage(stored, 1);
    // Move index entries so that the index lists A, B, C.
    const std::size_t indexAt = test::getU32(bytes, 40);
    std::vector<std::byte> index(bytes.begin() + indexAt, bytes.end());
    std::rotate(index.begin(), index.begin() + 20, index.end());
    std::copy(index.begin(), index.end(), bytes.begin() + indexAt);
    for (std::size_t i = 12; i < 32; ++i) bytes[i] = std::byte(i);
    for (std::size_t i = 64; i < 96; ++i) bytes[i] = std::byte(i);

    PackageImage image(bytes);
    ASSERT_EQ(image.resources.size(), 3u);
    EXPECT_EQ(image.resources[0].key.instance, 1u);
    EXPECT_EQ(image.dataOrder, (std::vector<std::uint64_t>{2, 0, 1}));
    EXPECT_EQ(image.directoryIndexPlace, 3u);
    EXPECT_EQ(image.directoryDataPlace, 3u);

    const auto again = image.toBytes();
    checkWritten(again, image);
    EXPECT_TRUE(std::equal(again.begin() + 12, again.begin() + 32, bytes.begin() + 12));
    EXPECT_TRUE(std::equal(again.begin() + 64, again.begin() + 96, bytes.begin() + 64));
    // Data in the same place: the index moves nothing.
    EXPECT_TRUE(std::equal(again.begin() + 96, again.begin() + indexAt, bytes.begin() + 96));
    EXPECT_EQ(PackageImage(again).dataOrder, image.dataOrder);
}

TEST(PackageImage, LoadingRefusals) {
    const std::vector<std::byte> apple = {std::byte{0}, std::byte{5}, std::byte{0x16}, std::byte{7}};
    EXPECT_EQ(errorOf([&] { PackageImage m(apple); }), "DBPF: an AppleDouble file is not a package");

    // Index entries that claim the same bytes many times over.
    std::vector<test::RawResource> big = {{{1, 0, 1, 0}, std::vector<std::byte>(200)}};
    auto shared = test::buildPackage(big, 1);
    const std::size_t indexAt = test::getU32(shared, 40);
    std::vector<std::byte> entry(shared.begin() + indexAt, shared.end());
    for (int copy = 0; copy < 2; ++copy) {
        entry[8] = std::byte(2 + copy);
        shared.insert(shared.end(), entry.begin(), entry.end());
    }
    test::putU32(shared, 36, 3);
    test::putU32(shared, 44, 60);
    EXPECT_EQ(errorOf([&] { PackageImage m(shared); }), "DBPF: resources share bytes");

    std::vector<test::RawResource> listed = {{{1, 0, 1, 0}, bytesOf("not packed at all")}};
    const test::DirectoryRecord records[] = {{listed[0].key, 17}};
    listed.push_back(test::directoryResource(records, false));
    EXPECT_EQ(errorOf([&] { PackageImage m(test::buildPackage(listed, 1)); }),
              "DBPF: a compressed resource does not unpack to its listed size");

    std::vector<test::RawResource> twoDirectories = {test::directoryResource({}, false),
                                                     test::directoryResource({}, false)};
    twoDirectories[1].key.instance = 5;
    EXPECT_EQ(errorOf([&] { PackageImage m(test::buildPackage(twoDirectories, 1)); }),
              "DBPF: more than one compression directory");
}

TEST(PackageImage, CheckRefusesWhatWasNotMeant) {
    const PackageImage image = smallImage(true);
    const auto good = image.toBytes();
    auto spoiled = [&](auto&& change) {
        auto b = good;
        change(b);
        return errorOf([&] { checkWritten(b, image); });
    };
    const std::size_t index = test::getU32(good, 40);
    EXPECT_EQ(spoiled([](auto& b) { test::putU32(b, 8, 1); }), "DBPF: check: the written header is not the one meant");
    EXPECT_EQ(spoiled([](auto& b) { test::putU32(b, 60, 1); }),
              "DBPF: check: the written index version is not the one meant");
    EXPECT_EQ(spoiled([](auto& b) { test::putU32(b, 36, 2); }),
              "DBPF: check: the written package holds a different number of resources");
    EXPECT_EQ(spoiled([&](auto& b) { test::putU32(b, index + 24, 0x42484157); }),
              "DBPF: check: a written index entry differs from the one meant");
    EXPECT_EQ(spoiled([](auto& b) { b[96] = std::byte{'X'}; }),
              "DBPF: check: a written resource's bytes differ from the ones meant");
    EXPECT_EQ(spoiled([&](auto& b) { test::putU32(b, index, kCompressionDirectoryType); }),
              "DBPF: check: a compression directory was written where none was meant");

    // Fewer resources meant than written, or more.
    PackageImage fewer = image;
    fewer.resources.pop_back();
    fewer.dataOrder.pop_back();
    EXPECT_EQ(errorOf([&] { checkWritten(good, fewer); }),
              "DBPF: check: the written package holds a different number of resources");
}

TEST(PackageWriter, StreamsResourcesAndListsCompressedOnes) {
    std::stringstream stream;
    PackageWriter writer(stream);
    // A hand-made QFS stream of "abc": the ending command carries the three literals.
    const auto packed = test::ByteBuilder{}.u32(13).u8(0x10).u8(0xFB).u8(0).u8(0).u8(3).u8(0xFF).raw("abc").bytes;
    writer.add({1, 2, 3, 0}, bytesOf("plain"), false, 999);
    writer.add({4, 5, 6, 7}, packed, true, 3);
    writer.finish(0x10000);
    const auto bytes = test::bytesOf(stream.str());
    EXPECT_EQ(test::getU32(bytes, 64), 0x10000u);
    Package p(bytes);
    EXPECT_EQ(p.header.indexMinor, 2u);
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[0].uncompressedSize, 5u);
    EXPECT_FALSE(p.entries[0].compressed);
    EXPECT_EQ(p.readStored(p.entries[0]), bytesOf("plain"));
    EXPECT_TRUE(p.entries[1].compressed);
    EXPECT_EQ(p.entries[1].uncompressedSize, 3u);
    EXPECT_EQ(p.readStored(p.entries[1]), packed);
    EXPECT_EQ(p.entries[2].key, package_detail::kDirectoryKey);

    std::ofstream closed;
    EXPECT_EQ(errorOf([&] { PackageWriter w(closed); }), "DBPF: writing the package failed");
}
