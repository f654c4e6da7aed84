/*
 * Checks the file cache of compressed lot pictures: how its path and the package's stamp are
 * formed, the exact bytes written, and what makes writer or reader refuse. Tests write a cache,
 * read it back as raw bytes, patch single bytes at known offsets and offer the result to the
 * reader. A cache is accepted only with the stamp it was written with. Each test works in a folder
 * of its own, whose entries are counted to show that no temporary file stays behind.
 */
#include "scene/imposter_cache.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace ts2::scene;
namespace fs = std::filesystem;

namespace {

Image dxt5(std::uint32_t w, std::uint32_t h, std::uint8_t fill) {
    Image image;
    image.width = w;
    image.height = h;
    image.compressedFormat = 8;
    // DXT5 stores 16 bytes for each 4 by 4 block, and sides round up to whole blocks: 5 by 3 takes
    // 2 * 1 blocks, 32 bytes. A width of 0 gives an empty level.
    image.compressedLevels.emplace_back(((w + 3) / 4) * ((h + 3) / 4) * 16, fill);
    return image;
}

class ImposterCache : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep runs side by side out of each other's folders. The folder
        // is cleared first in case an earlier run left one under the same name.
        dir = fs::temp_directory_path() / ("orvane-imposter-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<unsigned char> bytesOf(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // A file that cannot be opened gives an empty vector, not an error.
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void writeBytes(const fs::path& p, const std::vector<unsigned char>& b) {
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    // Only the given files stand in the folder (no temporaries).
    std::size_t entries() {
        // Counts direct children only, so a subfolder is one entry whatever it holds.
        std::size_t n = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
        return n;
    }
    fs::path dir;
    const FileStamp stamp{1234, 132000000000000000LL};
};

} // namespace

TEST_F(ImposterCache, PathsAndStamps) {
    EXPECT_EQ(imposterCachePath("/c", "/n/N001_Lot12.package"), fs::path("/c/N001_Lot12.orvimposter"));
    EXPECT_EQ(imposterCachePath("/c", "a.b.package"), fs::path("/c/a.b.orvimposter"));
    // Only the last extension is replaced, and a name that merely starts with a dot has none, so
    // ".package" is kept whole.
    EXPECT_EQ(imposterCachePath("/c", "/x/.package"), fs::path("/c/.package.orvimposter"));
    const fs::path file = dir / "lot.package";
    writeBytes(file, {1, 2, 3});
    // The first pair is the access time, the second the modification time. They differ, so taking
    // the wrong one would show.
    struct timespec times[2] = {{1000, 500}, {1700000000, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const auto s = fileStamp(file);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size, 3u);
    // Time is counted in 100 ns steps from 1601: the Unix seconds are shifted by 11644473600 and
    // scaled, and 123456789 ns adds 1234567 steps, the last 89 ns being cut off.
    EXPECT_EQ(s->lastWriteTime, (1700000000LL + 11644473600LL) * 10000000LL + 1234567);
    fs::create_symlink(file, dir / "link.package");
    // The link is followed: the stamp is that of the package it points to.
    EXPECT_EQ(fileStamp(dir / "link.package"), s);
    EXPECT_FALSE(fileStamp(dir / "missing.package"));
}

TEST_F(ImposterCache, RoundTripAndGoldenEntry) {
    // The folder "sub" does not exist yet, so the writer has to create it.
    const fs::path path = dir / "sub" / "lot.orvimposter";
    ImposterPictures pictures;
    pictures["roofs"] = dxt5(5, 3, 0xab);
    pictures["terrain"] = dxt5(512, 512, 0x11);
    Image extra = dxt5(8, 8, 1);
    extra.compressedLevels.push_back(std::vector<std::uint8_t>(16, 2)); // later levels are not written
    pictures["walls_0"] = extra;
    ASSERT_TRUE(writeImposterCache(path, stamp, pictures));
    const auto back = readImposterCache(path, stamp);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 3u);
    for (const auto& [name, image] : *back) {
        EXPECT_EQ(image.width, pictures[name].width);
        EXPECT_EQ(image.compressedFormat, 8);
        EXPECT_TRUE(image.pixels.empty());
        ASSERT_EQ(image.compressedLevels.size(), 1u);
        EXPECT_EQ(image.compressedLevels[0], pictures[name].compressedLevels[0]);
    }
    const auto bytes = bytesOf(path);
    // Header, then "roofs" first (map order).
    const std::vector<unsigned char> header{'O', 'R', 'V',  'I', 'M', 'P', 'S', 'T', 6, 0,
                                            0,   0,   0xd2, 4,   0,   0,   0,   0,   0, 0};
    ASSERT_GT(bytes.size(), 32u + 22 + 32);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    EXPECT_EQ(bytes[28], 3);
    // An entry is the name's length and letters, then width, height, format and data size in four
    // bytes each: 1 + 5 + 16 = 22 bytes before the 32 bytes of blocks.
    std::vector<unsigned char> entry{5, 'r', 'o', 'o', 'f', 's', 5, 0, 0, 0, 3, 0, 0, 0, 8, 0, 0, 0, 32, 0, 0, 0};
    entry.insert(entry.end(), 32, 0xab);
    EXPECT_TRUE(std::equal(entry.begin(), entry.end(), bytes.begin() + 32));
    EXPECT_EQ(entries(), 1u); // the "sub" folder only: no temporary beside the file
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "sub"), fs::directory_iterator()), 1);

    // Another stamp, a cut-short last entry or a wrong data size make the file ignored;
    // bytes after the last entry do not.
    EXPECT_FALSE(readImposterCache(path, {1234, stamp.lastWriteTime + 1}));
    auto cut = bytes;
    cut.pop_back();
    writeBytes(dir / "cut.orvimposter", cut);
    EXPECT_FALSE(readImposterCache(dir / "cut.orvimposter", stamp));
    auto longer = bytes;
    longer.insert(longer.end(), {1, 2, 3});
    writeBytes(dir / "long.orvimposter", longer);
    EXPECT_TRUE(readImposterCache(dir / "long.orvimposter", stamp));
    auto badSize = bytes;
    // Offset 18 in the first entry, after 1 + 5 + 4 + 4 + 4 bytes, is the low byte of its data
    // size. It now says 33 where 5 by 3 needs 32.
    badSize[32 + 18] = 33;
    writeBytes(dir / "bad.orvimposter", badSize);
    EXPECT_FALSE(readImposterCache(dir / "bad.orvimposter", stamp));
    auto hugeCount = bytes;
    hugeCount[28] = 0x01, hugeCount[29] = 0x02; // 513
    writeBytes(dir / "count.orvimposter", hugeCount);
    EXPECT_FALSE(readImposterCache(dir / "count.orvimposter", stamp));
    EXPECT_FALSE(readImposterCache(dir / "missing.orvimposter", stamp));
}

TEST_F(ImposterCache, EmptyMapAndDuplicateNames) {
    const fs::path path = dir / "empty.orvimposter";
    ASSERT_TRUE(writeImposterCache(path, stamp, {}));
    EXPECT_EQ(fs::file_size(path), 32u);
    const auto back = readImposterCache(path, stamp);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->empty());
    // A name repeated in a file: the later picture wins.
    ImposterPictures one;
    one["a"] = dxt5(4, 4, 1);
    ASSERT_TRUE(writeImposterCache(path, stamp, one));
    auto bytes = bytesOf(path);
    bytes[28] = 2;
    // Copied out first, since a vector must not insert a range of its own elements. The count of 2
    // set above makes the reader take the copy as a second entry.
    std::vector<unsigned char> entry(bytes.begin() + 32, bytes.end());
    // The last 16 bytes are the single block of a 4 by 4 picture, so the copy differs from the
    // first entry in its pixels only.
    std::fill(entry.end() - 16, entry.end(), 7);
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    writeBytes(path, bytes);
    const auto twice = readImposterCache(path, stamp);
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->at("a").compressedLevels[0][0], 7);
}

TEST_F(ImposterCache, RefusalsLeaveNoFile) {
    const fs::path path = dir / "refused.orvimposter";
    Image noLevel = dxt5(4, 4, 0);
    noLevel.compressedLevels.clear();
    Image rgba = dxt5(4, 4, 0);
    rgba.compressedFormat = 0;
    // Each map breaks one rule while the rest stays valid. "zero", for instance, has the empty
    // data that its size calls for, so the refusal comes from the width.
    const std::vector<ImposterPictures> refused{
        {{std::string(65, 'n'), dxt5(4, 4, 0)}},
        {{"wide", dxt5(2049, 4, 0)}},
        {{"zero", dxt5(0, 4, 0)}},
        {{"fmt", rgba}},
        {{"none", noLevel}},
        {{"", dxt5(4, 4, 0)}},
        {{"short",
          [] {
              Image i = dxt5(8, 8, 0);
              i.compressedLevels[0].pop_back();
              return i;
          }()}},
    };
    for (const auto& pictures : refused) {
        EXPECT_FALSE(writeImposterCache(path, stamp, pictures));
        EXPECT_EQ(entries(), 0u);
    }
    ImposterPictures many;
    for (int i = 0; i < 513; ++i) many["p" + std::to_string(i)] = dxt5(4, 4, 0);
    EXPECT_FALSE(writeImposterCache(path, stamp, many));
    EXPECT_EQ(entries(), 0u);
    // A target that cannot be replaced (a folder with something in it).
    fs::create_directories(path / "inside");
    EXPECT_FALSE(writeImposterCache(path, stamp, {}));
    EXPECT_EQ(entries(), 1u);
    EXPECT_TRUE(fs::is_directory(path));
}
