/*
 * Checks how packages are written, by reading the result back with Package. PackageImage holds a
 * whole package in memory: resources are put into it or loaded from bytes, toBytes validates and
 * lays it out, and checkWritten compares the written bytes with the image. PackageWriter instead
 * sends resources to a stream one by one with add, and finish must follow to complete the package.
 * The tests cover both index versions, the compression directory and its place, what is refused,
 * and that loading and writing again preserves header bytes, data order and contents.
 */
#include "formats/package_writer.hpp"

#include "formats/qfs.hpp"

#include "support/package_builder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace ts2;
using namespace ts2::dbpf;
using test::bytesOf;
using test::errorOf;

namespace {

// Short resources stay uncompressed (under 50 bytes).
PackageImage smallImage(bool wide) {
    // The nonzero instanceHigh of one key is enough to make the whole index 7.2. The third
    // resource is empty, so zero-length data is covered in both versions.
    PackageImage image;
    image.put({0x53545223, 1, 2, wide ? 9u : 0u}, bytesOf("text list"));
    image.put({0x42484156, 1, 3, 0}, bytesOf("behaviour"));
    image.put({0x42484156, 1, 4, 0}, {});
    return image;
}

void expectReadsBack(const std::vector<std::byte>& written, const PackageImage& image) {
    checkWritten(written, image);
    Package p(written);
    // The compression directory is an index entry but not one of the image's resources, so the
    // written package has one entry more as soon as any resource is compressed.
    ASSERT_EQ(p.entries.size(), image.resources.size() + (std::any_of(image.resources.begin(), image.resources.end(),
                                                                      [](auto& r) { return r.compressed; })
                                                              ? 1
                                                              : 0));
    // This counts resources, not entries: it stands still when the directory is skipped, so the
    // entries after it still line up with the image.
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
        // The header takes 96 bytes, the two texts 9 bytes each and the empty resource none. The
        // sum leaves no room for gaps or for a compression directory.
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
        // With nothing stored, the index offset still points just past the header, at 96, and the
        // index minor is 1 because no key needs the wider entry.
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
    // The image has three resources, so a directory place of 3 means after the last one and is
    // allowed, while 4 is refused. The data order must name each resource exactly once: one name
    // too few, a repeated one and the out-of-range 7 all break that.
    const Case cases[] = {
        {[](PackageImage& m) { m.put(m.resources[0].key, {}); }, "DBPF: two resources have one key"},
        {[](PackageImage& m) {
             m.put({kCompressionDirectoryType, 0, 0, 0}, {});
         },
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
        // A new image for each case keeps one case's damage out of the next.
        PackageImage image = smallImage(false);
        c.spoil(image);
        EXPECT_EQ(errorOf([&] { image.toBytes(); }), c.text);
    }
}

TEST(PackageImage, LoadingKeepsHeaderBytesAndDataOrder) {
    // Data laid out in another order than the index: C's bytes first, then A, then B.
    std::vector<test::RawResource> stored = {
        {{3, 0, 3, 0}, bytesOf("CCC")}, {{1, 0, 1, 0}, bytesOf("AAAA")}, {{2, 0, 2, 0}, bytesOf("BB")}};
    auto bytes = test::buildPackage(stored, 1);
    // Move index entries so that the index lists A, B, C.
    const std::size_t indexAt = test::getU32(bytes, 40);
    std::vector<std::byte> index(bytes.begin() + indexAt, bytes.end());
    // One 7.1 entry is 20 bytes, so this moves C's entry from the front to the end. The data stays
    // where it was, because each entry carries its own offset.
    std::rotate(index.begin(), index.begin() + 20, index.end());
    std::copy(index.begin(), index.end(), bytes.begin() + indexAt);
    // Each byte gets its own offset as its value, so a byte that was dropped or moved on the way
    // through the image shows up in the comparisons below.
    for (std::size_t i = 12; i < 32; ++i) bytes[i] = std::byte(i);
    for (std::size_t i = 64; i < 96; ++i) bytes[i] = std::byte(i);

    PackageImage image(bytes);
    ASSERT_EQ(image.resources.size(), 3u);
    EXPECT_EQ(image.resources[0].key.instance, 1u);
    // The numbers are positions in the index order A, B, C: C's data comes first, so 2, then A as
    // 0 and B as 1.
    EXPECT_EQ(image.dataOrder, (std::vector<std::uint64_t>{2, 0, 1}));
    // Without a directory both places equal the number of resources, which means after the last
    // one.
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
        // Byte 8 of an entry is the lowest byte of the instance. The copies get instances 2 and 3,
        // so the keys differ and the refusal is due to the shared bytes, not to a repeated key.
        entry[8] = std::byte(2 + copy);
        shared.insert(shared.end(), entry.begin(), entry.end());
    }
    test::putU32(shared, 36, 3);
    // Three entries of 20 bytes make 60. Together they claim 600 bytes of data where only 200 are
    // stored.
    test::putU32(shared, 44, 60);
    EXPECT_EQ(errorOf([&] { PackageImage m(shared); }), "DBPF: resources share bytes");

    std::vector<test::RawResource> listed = {{{1, 0, 1, 0}, bytesOf("not packed at all")}};
    // The text is 17 bytes long, so the listed size matches what is stored, and still it is
    // refused because it is not packed. Package is more lenient here and hands such data back as
    // stored.
    const test::DirectoryRecord records[] = {{listed[0].key, 17}};
    listed.push_back(test::directoryResource(records, false));
    EXPECT_EQ(errorOf([&] { PackageImage m(test::buildPackage(listed, 1)); }),
              "DBPF: a compressed resource does not unpack to its listed size");

    std::vector<test::RawResource> twoDirectories = {test::directoryResource({}, false),
                                                     test::directoryResource({}, false)};
    // Different instances keep the two keys apart, so it is the second directory itself that is
    // refused.
    twoDirectories[1].key.instance = 5;
    EXPECT_EQ(errorOf([&] { PackageImage m(test::buildPackage(twoDirectories, 1)); }),
              "DBPF: more than one compression directory");
}

TEST(PackageImage, CheckRefusesWhatWasNotMeant) {
    const PackageImage image = smallImage(true);
    const auto good = image.toBytes();
    // Each change is made to a copy of the good bytes and checked against the unchanged image.
    auto spoiled = [&](auto&& change) {
        auto b = good;
        change(b);
        return errorOf([&] { checkWritten(b, image); });
    };
    const std::size_t index = test::getU32(good, 40);
    EXPECT_EQ(spoiled([](auto& b) { test::putU32(b, 8, 1); }), "DBPF: check: the written header is not the one meant");
    EXPECT_EQ(spoiled([](auto& b) { test::putU32(b, 60, 1); }),
              "DBPF: check: the written index version is not the one meant");
    // A count of 2 still opens, as the reader ignores the surplus of the 72-byte index. Only the
    // comparison with the image can notice the lost resource.
    EXPECT_EQ(spoiled([](auto& b) { test::putU32(b, 36, 2); }),
              "DBPF: check: the written package holds a different number of resources");
    // The image is wide, so entries are 24 bytes and this is the type field of the second one.
    EXPECT_EQ(spoiled([&](auto& b) { test::putU32(b, index + 24, 0x42484157); }),
              "DBPF: check: a written index entry differs from the one meant");
    EXPECT_EQ(spoiled([](auto& b) { b[96] = std::byte{'X'}; }),
              "DBPF: check: a written resource's bytes differ from the ones meant");
    EXPECT_EQ(spoiled([&](auto& b) { test::putU32(b, index, kCompressionDirectoryType); }),
              "DBPF: check: a compression directory was written where none was meant");

    // Fewer resources meant than written, or more.
    PackageImage fewer = image;
    fewer.resources.pop_back();
    // The data order must shrink along with the resources, since it has to name each of them once.
    fewer.dataOrder.pop_back();
    EXPECT_EQ(errorOf([&] { checkWritten(good, fewer); }),
              "DBPF: check: the written package holds a different number of resources");
}

TEST(PackageWriter, StreamsResourcesAndListsCompressedOnes) {
    std::stringstream stream;
    PackageWriter writer(stream);
    // A hand-made QFS stream of "abc": the ending command carries the three literals.
    const auto packed = test::ByteBuilder{}.u32(13).u8(0x10).u8(0xFB).u8(0).u8(0).u8(3).u8(0xFF).raw("abc").bytes;
    // The size given for an uncompressed resource has no effect: 999 is passed here, and the entry
    // reads back with its real 5 bytes.
    writer.add({1, 2, 3, 0}, bytesOf("plain"), false, 999);
    writer.add({4, 5, 6, 7}, packed, true, 3);
    // The argument ends up in the header at offset 64.
    writer.finish(0x10000);
    const auto bytes = test::bytesOf(stream.str());
    EXPECT_EQ(test::getU32(bytes, 64), 0x10000u);
    Package p(bytes);
    EXPECT_EQ(p.header.indexMinor, 2u);
    // Two resources and the directory, which comes last in a streamed package. One of the keys has
    // a high instance of 7, so the index is 7.2.
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[0].uncompressedSize, 5u);
    EXPECT_FALSE(p.entries[0].compressed);
    EXPECT_EQ(p.readStored(p.entries[0]), bytesOf("plain"));
    EXPECT_TRUE(p.entries[1].compressed);
    EXPECT_EQ(p.entries[1].uncompressedSize, 3u);
    EXPECT_EQ(p.readStored(p.entries[1]), packed);
    EXPECT_EQ(p.entries[2].key, package_detail::kDirectoryKey);

    std::ofstream closed;
    // A stream that was never opened cannot be written to, and the constructor already reports
    // this, before any resource is added.
    EXPECT_EQ(errorOf([&] { PackageWriter w(closed); }), "DBPF: writing the package failed");
}

namespace {

// Each line is followed by one byte that counts up, so the result has lines * (length + 1) bytes:
// 30 lines of "second" give 30 * 7 = 210.
std::vector<std::byte> compressible(int lines, std::string_view line) {
    std::vector<std::byte> out;
    for (int i = 0; i < lines; ++i) {
        const auto b = bytesOf(line);
        out.insert(out.end(), b.begin(), b.end());
        out.push_back(std::byte(i));
    }
    return out;
}

// The fixed seed gives the same bytes on every call, so a test can call it again for the expected
// value. The top byte is used because the low bits of such a generator repeat after a short cycle.
std::vector<std::byte> noise(std::size_t n, std::uint32_t seed) {
    std::vector<std::byte> out(n);
    for (auto& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = std::byte(seed >> 24);
    }
    return out;
}

} // namespace

TEST(PackageImage, CompressionRule) {
    // Zeros pack well, so only the length can keep these 49 bytes uncompressed. At 50 bytes
    // packing is tried, but it is kept only if it helps, which is why the 50 bytes of noise below
    // stay as they are.
    const PackageImage::Resource small({1, 1, 1, 0}, std::vector<std::byte>(49));
    EXPECT_FALSE(small.compressed);
    const PackageImage::Resource fifty({1, 1, 1, 0}, std::vector<std::byte>(50));
    EXPECT_TRUE(fifty.compressed);
    EXPECT_EQ(fifty.uncompressedSize, 50u);
    EXPECT_EQ(qfs::decompress(fifty.bytes), std::vector<std::byte>(50));
    const PackageImage::Resource random({1, 1, 1, 0}, noise(50, 1));
    EXPECT_FALSE(random.compressed);
    EXPECT_EQ(random.bytes, noise(50, 1));
}

TEST(PackageImage, RoundTripsPlainAndCompressedIn71And72) {
    for (bool wide : {false, true}) {
        for (bool packed : {false, true}) {
            PackageImage image;
            const std::vector<std::byte> contents[] = {packed ? compressible(60, "a behaviour line") : noise(300, 3),
                                                       bytesOf("short"), noise(900, 4),
                                                       packed ? compressible(20, "another text") : bytesOf("")};
            for (std::uint32_t i = 0; i < 4; ++i)
                image.put({0x42484156, 7, 100 + i, (wide && i == 2) ? 0xABCDu : 0u}, contents[i]);
            // Makes sure that the chosen contents really lead to the case meant, or the loop might
            // test the same form twice.
            ASSERT_EQ(image.resources[0].compressed, packed);

            const auto written = image.toBytes();
            checkWritten(written, image);
            Package p(written);
            EXPECT_EQ(p.header.indexMinor, wide ? 2u : 1u);
            ASSERT_EQ(p.entries.size(), packed ? 5u : 4u);
            if (packed) {
                EXPECT_EQ(p.entries[0].key, package_detail::kDirectoryKey); // both places 0 in a new image
            }
            // Two counters are needed: i goes over the entries, the directory among them, and r
            // only over the resources.
            for (std::size_t i = 0, r = 0; i < p.entries.size(); ++i) {
                if (p.entries[i].key.type == kCompressionDirectoryType) continue;
                EXPECT_EQ(p.entries[i].key, image.resources[r].key);
                EXPECT_EQ(p.read(p.entries[i]), contents[r]);
                ++r;
            }
            // Loading what was written and writing it again changes nothing.
            const PackageImage loaded(written);
            EXPECT_EQ(loaded.toBytes(), written);
        }
    }
}

TEST(PackageImage, KeepsTheDirectoryPlacesAndRecordOrder) {
    const auto a = qfs::compress(compressible(30, "first resource")), b = qfs::compress(compressible(30, "second"));
    const ResourceKey ka{1, 1, 1, 0}, kb{1, 1, 2, 0};
    // The records stand in the opposite order to the index, so a directory rebuilt in index order
    // would not match. The sizes are 30 * 7 = 210 for "second" and 30 * 15 = 450 for "first
    // resource".
    const test::DirectoryRecord records[] = {{kb, 30 * 7}, {ka, 30 * 15}};
    const std::vector<test::RawResource> raw = {
        {ka, a}, test::directoryResource(records, false), {kb, b}, {{1, 1, 3, 0}, bytesOf("plain")}};
    auto original = test::buildPackage(raw, 1, 2);
    const PackageImage image(original);
    // The place counts resources only: 1 means after the first and before the second. That is why
    // resources[1] below is the one with key kb, although the raw list has the directory there.
    EXPECT_EQ(image.directoryIndexPlace, 1u);
    EXPECT_EQ(image.directoryDataPlace, 1u);
    EXPECT_EQ(image.directoryKeys, (std::vector<ResourceKey>{kb, ka}));
    EXPECT_TRUE(image.resources[1].compressed);
    EXPECT_EQ(image.resources[1].bytes, b);
    EXPECT_EQ(compressionDirectoryBytes(image, false), raw[1].bytes);
    EXPECT_EQ(image.toBytes(), original);

    PackageImage last = image;
    // Only the data moves to the end. The index place is still 1, so p.entries[1] is the directory
    // and every other entry's data must start before it.
    last.directoryDataPlace = last.resources.size();
    const auto written = last.toBytes();
    checkWritten(written, last);
    Package p(written);
    for (const auto& e : p.entries)
        if (e.key.type != kCompressionDirectoryType) {
            EXPECT_LT(e.offset, p.entries[1].offset);
        }
}

TEST(PackageImage, RealPackagesWriteBackTheSame) {
    const std::filesystem::path folder = test::realTestData();
    if (folder.empty() || !std::filesystem::is_directory(folder))
        GTEST_SKIP() << "no real test packages at '" << folder.string() << "'";
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".package") continue;
        std::ifstream in(file.path(), std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto bytes = bytesOf(text);
        Package original(bytes);
        const PackageImage image(bytes);
        const auto written = image.toBytes();
        checkWritten(written, image);
        Package again(written);
        ASSERT_EQ(again.entries.size(), original.entries.size()) << file.path();
        // The files are compared entry by entry, by key and unpacked contents, and by header bytes
        // 64 to 95. Equal layout of the whole file is not asked for.
        for (std::size_t i = 0; i < original.entries.size(); ++i) {
            EXPECT_EQ(again.entries[i].key, original.entries[i].key);
            EXPECT_EQ(again.read(again.entries[i]), original.read(original.entries[i]));
        }
        EXPECT_TRUE(std::equal(written.begin() + 64, written.begin() + 96, bytes.begin() + 64));
    }
}
