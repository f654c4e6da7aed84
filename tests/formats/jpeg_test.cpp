#include "formats/jpeg.hpp"
#include "formats/tga.hpp"

#include "jpeg_fixtures.hpp"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

using namespace ts2::tga;

namespace {

Pixels pattern(int w, int h, unsigned seed) {
    Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.resize(std::size_t(w) * h * 4);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* d = &p.rgba[(std::size_t(y) * w + x) * 4];
            // Gentle colour gradients with noise in brightness only: the decoder repeats
            // chroma samples where stb_image interpolates them, so steep colour edges
            // would differ by design.
            const int n = int(rng() % 7) - 3;
            const int base = 110 + int(60 * std::sin(x * 0.2) * std::cos(y * 0.15));
            d[0] = static_cast<std::uint8_t>(base + x / 8 + n);
            d[1] = static_cast<std::uint8_t>(base + y / 8 + n);
            d[2] = static_cast<std::uint8_t>(base + 20 - (x + y) / 16 + n);
            d[3] = static_cast<std::uint8_t>((x + y) % 3 == 0 ? 255 : (x * 13 + y * 7) % 256);
        }
    return p;
}

std::optional<Pixels> stbDecode(const std::vector<std::byte>& file) {
    int w = 0, h = 0, c = 0;
    unsigned char* d = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(file.data()),
                                             static_cast<int>(file.size()), &w, &h, &c, 4);
    if (!d) return std::nullopt;
    Pixels p;
    p.width = w;
    p.height = h;
    p.rgba.assign(d, d + std::size_t(w) * h * 4);
    stbi_image_free(d);
    return p;
}

struct Difference {
    int worst = 0;
    double beyondTwo = 0; // share of colour values more than 2 apart
};

Difference compare(const Pixels& a, const Pixels& b) {
    Difference d;
    std::size_t far = 0, n = 0;
    for (std::size_t i = 0; i < a.rgba.size(); ++i) {
        if (i % 4 == 3) continue;
        const int diff = std::abs(int(a.rgba[i]) - int(b.rgba[i]));
        d.worst = std::max(d.worst, diff);
        far += diff > 2;
        ++n;
    }
    d.beyondTwo = double(far) / double(n);
    return d;
}

std::size_t findMarker(const std::vector<std::byte>& f, int marker) {
    for (std::size_t i = 0; i + 1 < f.size(); ++i)
        if (f[i] == std::byte{0xFF} && f[i + 1] == std::byte(marker)) return i;
    return std::string::npos;
}

} // namespace

TEST(Jpeg, OwnDecoderAgreesWithStbOnEncoderOutput) {
    struct Case {
        int w, h;
        unsigned quality;
    };
    for (const Case c : {Case{1, 1, 75}, Case{17, 9, 90}, Case{33, 47, 50}, Case{100, 75, 75}, Case{61, 130, 60},
                         Case{250, 3, 100}, Case{40, 40, 55}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " q" << c.quality);
        const Pixels src = pattern(c.w, c.h, c.w * 31 + c.h);
        const auto file = encodeJpeg(src, c.quality, {});
        ASSERT_FALSE(file.empty());
        const auto ours = decodeJpeg(file, 16384);
        const auto theirs = stbDecode(file);
        ASSERT_TRUE(ours && theirs);
        ASSERT_EQ(ours->width, c.w);
        ASSERT_EQ(ours->height, c.h);
        ASSERT_EQ(ours->rgba.size(), theirs->rgba.size());
        // Within 2 nearly everywhere. The decoder repeats chroma samples where stb_image
        // interpolates them, and its integer colour formulas lean by one, so a few
        // values at chroma block corners may be 3 apart.
        const Difference d = compare(*ours, *theirs);
        EXPECT_LE(d.worst, 3);
        EXPECT_LE(d.beyondTwo, 0.005);
        for (std::size_t i = 3; i < ours->rgba.size(); i += 4) ASSERT_EQ(ours->rgba[i], 255);
    }
}

TEST(Jpeg, SinglePixelAndFlatColoursComeBackClose) {
    Pixels p{1, 1, {200, 40, 90, 255}};
    const auto file = encodeJpeg(p, 95, {});
    const auto back = decodeJpeg(file, 16);
    ASSERT_TRUE(back);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back->rgba[i], p.rgba[i], 4);
}

TEST(Jpeg, EncoderLayout) {
    const Pixels p = pattern(20, 20, 1);
    const auto plain = encodeJpeg(p, 75, {});
    ASSERT_GE(plain.size(), 24u);
    // JFIF APP0 only, then the quantisation tables.
    EXPECT_EQ(plain[20], std::byte{0xFF});
    EXPECT_EQ(plain[21], std::byte{0xDB});
    EXPECT_EQ(plain[plain.size() - 2], std::byte{0xFF});
    EXPECT_EQ(plain[plain.size() - 1], std::byte{0xD9});

    // Quality 50 keeps the base tables; 100 makes them all 1; 1 clamps them to 255.
    auto lumaTable = [](const std::vector<std::byte>& f) {
        const std::size_t at = findMarker(f, 0xDB);
        return std::vector<std::byte>(f.begin() + at + 5, f.begin() + at + 5 + 64);
    };
    EXPECT_EQ(lumaTable(encodeJpeg(p, 50, {}))[0], std::byte{16});
    EXPECT_EQ(lumaTable(encodeJpeg(p, 50, {}))[1], std::byte{11});
    for (std::byte b : lumaTable(encodeJpeg(p, 100, {}))) ASSERT_EQ(b, std::byte{1});
    for (std::byte b : lumaTable(encodeJpeg(p, 1, {}))) ASSERT_EQ(b, std::byte{255});

    // Alpha is not coded: two pictures that differ only there give the same file.
    Pixels q = p;
    for (std::size_t i = 3; i < q.rgba.size(); i += 4) q.rgba[i] = 7;
    EXPECT_EQ(encodeJpeg(q, 75, {}), plain);
}

TEST(Jpeg, EncoderRefusals) {
    const Pixels p = pattern(4, 4, 2);
    EXPECT_TRUE(encodeJpeg(p, 0, {}).empty());
    EXPECT_TRUE(encodeJpeg(p, 101, {}).empty());
    EXPECT_TRUE(encodeJpeg(Pixels{0, 4, {}}, 75, {}).empty());
    Pixels wide{65536, 1, std::vector<std::uint8_t>(65536 * 4, 0)};
    EXPECT_TRUE(encodeJpeg(wide, 75, {}).empty());
    Pixels shortData{4, 4, std::vector<std::uint8_t>(63, 0)};
    EXPECT_TRUE(encodeJpeg(shortData, 75, {}).empty());
    std::vector<std::byte> big(65534, std::byte{1});
    EXPECT_TRUE(encodeJpeg(p, 75, big).empty());
    big.pop_back();
    EXPECT_FALSE(encodeJpeg(p, 75, big).empty());
}

TEST(Jpeg, DecoderRefusesWhatItDoesNotRead) {
    const Pixels p = pattern(24, 24, 3);
    const auto file = encodeJpeg(p, 75, {});
    // Progressive frame header: not ours, but stb_image reads the file as usual
    // once it really is progressive; here only our refusal matters.
    auto progressive = file;
    progressive[findMarker(progressive, 0xC0) + 1] = std::byte{0xC2};
    EXPECT_FALSE(decodeJpeg(progressive, 16384));
    // A 16-bit quantisation table.
    auto precise = file;
    precise[findMarker(precise, 0xDB) + 4] = std::byte{0x10};
    EXPECT_FALSE(decodeJpeg(precise, 16384));
    // Two components.
    auto two = file;
    two[findMarker(two, 0xC0) + 9] = std::byte{2};
    EXPECT_FALSE(decodeJpeg(two, 16384));
    // Larger than the side limit.
    EXPECT_FALSE(decodeJpeg(file, 23));
    EXPECT_TRUE(decodeJpeg(file, 24));
    // Not a JPEG, or too short.
    EXPECT_FALSE(decodeJpeg(std::vector<std::byte>(file.begin(), file.begin() + 3), 16384));
    // 8192 x 8193 passes the side limit but not the pixel limit.
    auto huge = file;
    const std::size_t sof = findMarker(huge, 0xC0);
    huge[sof + 5] = std::byte{0x20};
    huge[sof + 6] = std::byte{0x01};
    huge[sof + 7] = std::byte{0x20};
    huge[sof + 8] = std::byte{0x00};
    EXPECT_FALSE(decodeJpeg(huge, 16384));
}

TEST(Jpeg, HuffmanTablesOfMoreThan256CodesAreRefusedBeforeStbImage) {
    const Pixels p = pattern(16, 16, 5);
    auto file = encodeJpeg(p, 75, {});
    const std::size_t dht = findMarker(file, 0xC4);
    for (int k = 0; k < 16; ++k) file[dht + 5 + k] = std::byte{0xFF};
    EXPECT_FALSE(decodeJpeg(file, 16384));
    EXPECT_FALSE(decodeImage(file, 16384));
}

TEST(Jpeg, ScanCutShortStillDecodesWhenBytesCoverTheBlocks) {
    const Pixels p = pattern(64, 64, 4);
    auto file = encodeJpeg(p, 75, {});
    const std::size_t scan = findMarker(file, 0xDA) + 14;
    // 64x64 at 4:2:0 is 16 MCUs of 6 blocks: 96 blocks need 24 bytes.
    std::vector<std::byte> cut(file.begin(), file.begin() + scan + 30);
    const auto out = decodeJpeg(cut, 16384);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->width, 64);
    std::vector<std::byte> tooShort(file.begin(), file.begin() + scan + 23);
    EXPECT_FALSE(decodeJpeg(tooShort, 16384));
}

TEST(JpegAlfa, AlphaComesBackExactly) {
    for (auto [w, h] : {std::pair{1, 1}, {13, 7}, {64, 48}, {31, 33}}) {
        Pixels p = pattern(w, h, w + h);
        const auto file = encodeJpegAlfa(p);
        ASSERT_FALSE(file.empty());
        const auto back = decodeImage(file, 16384);
        ASSERT_TRUE(back);
        for (std::size_t i = 3; i < p.rgba.size(); i += 4) ASSERT_EQ(back->rgba[i], p.rgba[i]) << i;
    }
}

TEST(JpegAlfa, Packing) {
    Pixels opaque{256, 256, std::vector<std::uint8_t>(256 * 256 * 4, 255)};
    const auto file = encodeJpegAlfa(opaque);
    const std::size_t at = 20; // right after the JFIF segment
    ASSERT_EQ(file[at + 1], std::byte{0xE0});
    const std::size_t len = (std::size_t(file[at + 2]) << 8) | std::size_t(file[at + 3]);
    EXPECT_EQ(len, 2u + 4u + 1018u);
    EXPECT_EQ(file[at + 8], std::byte{0x80});       // first run of 129
    EXPECT_EQ(file[at + 8 + 1016], std::byte{253}); // last run of 4

    Pixels three{3, 1, {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3}};
    const auto f3 = encodeJpegAlfa(three);
    EXPECT_EQ(f3[at + 8], std::byte{0x02});
    EXPECT_EQ(f3[at + 9], std::byte{0x01});
    EXPECT_EQ(f3[at + 11], std::byte{0x03});

    Pixels pairInside{4, 1, {0, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0, 0, 2}};
    const auto f4 = encodeJpegAlfa(pairInside);
    const std::vector<std::byte> expected = {std::byte{0}, std::byte{1}, std::byte{0xFF},
                                             std::byte{5}, std::byte{0}, std::byte{2}};
    EXPECT_EQ(std::vector<std::byte>(f4.begin() + at + 8, f4.begin() + at + 14), expected);

    // Noise that won't pack into one segment: nothing is written.
    Pixels noisy = pattern(300, 300, 9);
    std::mt19937 rng(5);
    for (std::size_t i = 3; i < noisy.rgba.size(); i += 4) noisy.rgba[i] = static_cast<std::uint8_t>(rng());
    EXPECT_TRUE(encodeJpegAlfa(noisy).empty());
}

TEST(JpegAlfa, ReadingIsStrictAboutTheCount) {
    Pixels p = pattern(8, 8, 6);
    auto file = encodeJpegAlfa(p);
    EXPECT_EQ(readAlfa(file, 64).size(), 64u);
    EXPECT_TRUE(readAlfa(file, 63).empty());
    EXPECT_TRUE(readAlfa(file, 65).empty());
    // Without the segment the picture comes back opaque.
    const auto plain = encodeJpeg(p, 75, {});
    const auto back = decodeImage(plain, 64);
    ASSERT_TRUE(back);
    for (std::size_t i = 3; i < back->rgba.size(); i += 4) ASSERT_EQ(back->rgba[i], 255);

    // A first segment that is damaged wins over a good second one.
    std::vector<std::byte> bad = {std::byte('A'), std::byte('L'),  std::byte('F'),
                                  std::byte('A'), std::byte{0x80}, std::byte{9}};
    auto twice = encodeJpeg(p, 75, bad);
    const std::size_t goodAt = 20;
    const std::size_t goodLen = (std::size_t(file[goodAt + 2]) << 8) | std::size_t(file[goodAt + 3]);
    twice.insert(twice.begin() + 20 + 4 + 6, file.begin() + goodAt, file.begin() + goodAt + 2 + goodLen);
    EXPECT_TRUE(readAlfa(twice, 64).empty());
    // A run that overshoots the count by one gives nothing.
    std::vector<std::byte> over = {std::byte('A'), std::byte('L'),  std::byte('F'),
                                   std::byte('A'), std::byte{0x80}, std::byte{9}};
    EXPECT_TRUE(readAlfa(encodeJpeg(p, 75, over), 128).empty());
    EXPECT_EQ(readAlfa(encodeJpeg(p, 75, over), 129).size(), 129u);
}

namespace {

std::span<const std::byte> bytesOf(const std::vector<std::uint8_t>& v) { return std::as_bytes(std::span(v)); }

} // namespace

TEST(Jpeg, FilesOfAnotherWriter) {
    namespace f = ts2::test::jpegs;
    // Progressive: not ours, but stb_image reads it.
    EXPECT_FALSE(decodeJpeg(bytesOf(f::prog), 16384));
    const auto prog = decodeImage(bytesOf(f::prog), 16384);
    ASSERT_TRUE(prog);
    EXPECT_EQ(prog->width, 24);
    // Restart markers every MCU decode the same as none.
    const auto rst = decodeJpeg(bytesOf(f::rst), 16384);
    const auto norst = decodeJpeg(bytesOf(f::norst), 16384);
    ASSERT_TRUE(rst && norst);
    EXPECT_EQ(rst->rgba, norst->rgba);
    // 1 x 1 grey: red = green = blue.
    const auto grey = decodeJpeg(bytesOf(f::grey1), 16384);
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width, 1);
    EXPECT_EQ(grey->rgba[0], grey->rgba[1]);
    EXPECT_EQ(grey->rgba[1], grey->rgba[2]);
    EXPECT_NEAR(grey->rgba[0], 60, 2);
    // Other samplings agree with stb_image.
    for (const auto* file : {&f::s422, &f::s444, &f::norst}) {
        const auto ours = decodeJpeg(bytesOf(*file), 16384);
        int w = 0, h = 0, c = 0;
        unsigned char* d = stbi_load_from_memory(file->data(), static_cast<int>(file->size()), &w, &h, &c, 4);
        ASSERT_TRUE(ours && d);
        Pixels theirs{w, h, std::vector<std::uint8_t>(d, d + std::size_t(w) * h * 4)};
        stbi_image_free(d);
        EXPECT_LE(compare(*ours, theirs).worst, 3) << (file == &f::s422 ? "422" : file == &f::s444 ? "444" : "420");
    }
}
