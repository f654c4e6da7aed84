// Baseline JPEG writing (4:2:0, Annex K tables) and the "ALFA" segment that carries
// the alpha of the pictures the program writes as JPEG.

#include "formats/jpeg.hpp"
#include "formats/zigzag.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ts2::tga {
namespace {

// Maps scan position k to the row-major index of a coefficient. The quantisation tables in the
// header and the coefficients in codeBlock both go through it, so the two orders agree.
constexpr const std::array<std::uint8_t, 64>& zigzag = zigzagOrder;

// Divisors in row-major order, the same layout as forwardDct's output. encodeJpeg scales them by
// quality and reorders them only when it writes them out.
constexpr std::uint8_t baseLuma[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::uint8_t baseChroma[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                         24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// A Huffman table in the form the file stores: counts[n - 1] is the number of codes that are n
// bits long, and symbols lists their values from the shortest code to the longest. The counts must
// add up to symbols.size(), since codesOf indexes symbols by them.
struct TableSpec {
    std::uint8_t counts[16];
    std::vector<std::uint8_t> symbols;
};

const TableSpec& lumaDc() {
    static const TableSpec t{{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return t;
}
const TableSpec& chromaDc() {
    static const TableSpec t{{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
    return t;
}
const TableSpec& lumaAc() {
    static const TableSpec t{
        {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
        {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
         0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
         0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
         0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
         0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
         0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
         0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
         0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
         0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return t;
}
const TableSpec& chromaAc() {
    static const TableSpec t{
        {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
        {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
         0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
         0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
         0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
         0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
         0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
         0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
         0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
         0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
    return t;
}

// Code and bit length, indexed by symbol. A length of 0 marks a symbol the table has no code for;
// putting it would write no bits at all.
struct Codes {
    std::array<std::uint16_t, 256> code{};
    std::array<std::uint8_t, 256> length{};
};

// Assigns canonical codes: consecutive numbers within one length, then a doubling on the step to
// the next. For lumaDc, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110 (7
// shifted to 14). A decoder derives the same codes from the counts, so the codes themselves are
// not stored.
Codes codesOf(const TableSpec& t) {
    Codes c;
    std::uint32_t code = 0;
    std::size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < t.counts[len - 1]; ++i, ++k) {
            c.code[t.symbols[k]] = static_cast<std::uint16_t>(code++);
            c.length[t.symbols[k]] = static_cast<std::uint8_t>(len);
        }
        code <<= 1;
    }
    return c;
}

// cos((2x + 1) u pi / 16), shared by every forward DCT; a function-local static is
// built once, safely, on first use.
const std::array<double, 64>& cosines() {
    static const std::array<double, 64> table = [] {
        std::array<double, 64> t{};
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x) t[u * 8 + x] = std::cos((2 * x + 1) * u * pi / 16.0);
        return t;
    }();
    return table;
}

// Does the 8x8 transform as two one-dimensional passes, rows into tmp and then columns into out,
// which takes 1024 multiply-adds instead of 4096. With this scaling a flat block of value s gives
// a DC term of 8s and zero elsewhere, up to rounding.
void forwardDct(const double* in, double* out) {
    const auto& cs = cosines();
    const double c0 = 1.0 / std::sqrt(2.0);
    double tmp[64];
    for (int y = 0; y < 8; ++y) {
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += in[y * 8 + x] * cs[u * 8 + x];
            tmp[y * 8 + u] = 0.5 * (u == 0 ? c0 : 1.0) * s;
        }
    }
    // tmp holds row y and horizontal frequency u, so this pass runs down the columns; out ends up
    // with vertical frequency v as the row.
    for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += tmp[y * 8 + u] * cs[v * 8 + y];
            out[v * 8 + u] = 0.5 * (v == 0 ? c0 : 1.0) * s;
        }
    }
}

// Packs bits into bytes, highest bit first, and appends them to a vector it only refers to. Up to
// seven bits wait in buffer, so flush must run before anything else is appended to that vector.
struct BitWriter {
    std::vector<std::byte>& out;
    std::uint32_t buffer = 0;
    int count = 0;

    // Writes the low n bits of the value and ignores those above; n = 0 writes nothing.
    void put(std::uint32_t bits, int n) {
        for (int i = n - 1; i >= 0; --i) {
            buffer = (buffer << 1) | ((bits >> i) & 1);
            if (++count == 8) emit();
        }
    }
    void emit() {
        out.push_back(std::byte(buffer & 0xFF));
        // Within entropy-coded data a 0xFF byte would read as the start of a marker, so a zero
        // byte is stuffed after it, which decoders drop.
        if ((buffer & 0xFF) == 0xFF) out.push_back(std::byte{0});
        buffer = 0;
        count = 0;
    }
    // Fills the last byte with 1 bits, as the format asks; nothing is added when the data already
    // ends on a byte boundary.
    void flush() {
        while (count != 0) put(1, 1);
    }
};

// Number of bits in the magnitude: 0 gives 0, while 5 and -5 both give 3. This is the size
// category that the Huffman symbols carry.
int sizeOf(int v) {
    int m = v < 0 ? -v : v;
    int s = 0;
    while (m) {
        ++s;
        m >>= 1;
    }
    return s;
}

// Transforms, quantises and entropy-codes one block. previousDc is read and then replaced, so each
// colour component needs its own variable, and blocks must be coded in the order in which a
// decoder meets them.
void codeBlock(BitWriter& w, const double* samples, const std::uint8_t* q, int& previousDc, const Codes& dcCodes,
               const Codes& acCodes) {
    double coef[64];
    forwardDct(samples, coef);
    int quantised[64];
    // Coefficients and divisors are both still in row-major order here; the zigzag applies only to
    // the scan below.
    for (int i = 0; i < 64; ++i) quantised[i] = static_cast<int>(std::round(coef[i] / q[i]));
    const int dcValue = quantised[0];
    const int diff = dcValue - previousDc;
    previousDc = dcValue;
    // With samples between -128 and 127.5 the DC term lies between -1024 and 1020 even at a
    // divisor of 1, so the difference needs at most 11 bits, the largest category in the DC
    // tables.
    const int ds = sizeOf(diff);
    w.put(dcCodes.code[ds], dcCodes.length[ds]);
    // A negative value is sent as value + 2^size - 1, which makes its top bit 0: 5 goes out as
    // 101, and -5 becomes 2 and goes out as 010. A size of 0 has no extra bits.
    if (ds) w.put(static_cast<std::uint32_t>(diff < 0 ? diff + (1 << ds) - 1 : diff), ds);
    int zeros = 0;
    for (int k = 1; k < 64; ++k) {
        const int v = quantised[zigzag[k]];
        if (v == 0) {
            ++zeros;
            continue;
        }
        // The symbol has only four bits for the run, so each full 16 zeros take a 0xF0 code.
        // Twenty zeros before a 3 give one 0xF0, then run 4 and size 2, symbol 0x42.
        while (zeros > 15) {
            w.put(acCodes.code[0xF0], acCodes.length[0xF0]);
            zeros -= 16;
        }
        const int s = sizeOf(v);
        const int sym = zeros * 16 + s;
        w.put(acCodes.code[sym], acCodes.length[sym]);
        w.put(static_cast<std::uint32_t>(v < 0 ? v + (1 << s) - 1 : v), s);
        zeros = 0;
    }
    // The end-of-block code stands for all the trailing zeros, however many, so no 0xF0 is spent
    // on them. It is left out when the last coefficient in the scan is nonzero, because the block
    // is then already full.
    if (zeros > 0) w.put(acCodes.code[0x00], acCodes.length[0x00]);
}

// High byte first, the byte order of JPEG header fields.
void put16(std::vector<std::byte>& out, std::uint32_t v) {
    out.push_back(std::byte((v >> 8) & 0xFF));
    out.push_back(std::byte(v & 0xFF));
}
void putBytes(std::vector<std::byte>& out, std::initializer_list<int> bytes) {
    for (int b : bytes) out.push_back(std::byte(b));
}

// Writes one table segment. The length counts its own two bytes, the id byte, the 16 counts and
// the symbols, 31 for a DC table. In classId the high digit is 0 for DC or 1 for AC, and the low
// digit is the table number that the scan header refers to.
void putHuffman(std::vector<std::byte>& out, int classId, const TableSpec& t) {
    putBytes(out, {0xFF, 0xC4});
    put16(out, static_cast<std::uint32_t>(2 + 1 + 16 + t.symbols.size()));
    out.push_back(std::byte(classId));
    for (std::uint8_t c : t.counts) out.push_back(std::byte(c));
    for (std::uint8_t s : t.symbols) out.push_back(std::byte(s));
}

} // namespace

// Writes a whole file: headers, tables, then one interleaved scan. The alpha byte of the picture
// is ignored; extra goes unchanged into an application segment of its own. An empty result means
// the arguments were rejected.
std::vector<std::byte> encodeJpeg(const Pixels& picture, std::uint32_t quality, std::span<const std::byte> extra) {
    const std::int64_t width = picture.width, height = picture.height;
    // The frame header stores both dimensions in 16 bits.
    if (width < 1 || width > 65535 || height < 1 || height > 65535) return {};
    if (picture.rgba.size() < std::uint64_t(width) * std::uint64_t(height) * 4) return {};
    // A segment length is 16 bits and includes its own two bytes, which leaves 0xFFFD for the
    // payload.
    if (extra.size() > 0xFFFD || quality < 1 || quality > 100) return {};

    // Percentage applied to the base tables: quality 25 gives 200, 50 gives 100, 75 gives 50 and
    // 100 gives 0.
    const int scale = quality < 50 ? static_cast<int>(5000 / quality) : static_cast<int>(200 - 2 * quality);
    std::uint8_t lumaQ[64], chromaQ[64];
    for (int i = 0; i < 64; ++i) {
        // Adding 50 rounds to nearest: at quality 75 the base value 16 becomes 850 / 100 = 8. The
        // lower bound matters at quality 100, where every product is 0 and would become a zero
        // divisor; the upper bound keeps the entry in one byte.
        lumaQ[i] = static_cast<std::uint8_t>(std::clamp((scale * baseLuma[i] + 50) / 100, 1, 255));
        chromaQ[i] = static_cast<std::uint8_t>(std::clamp((scale * baseChroma[i] + 50) / 100, 1, 255));
    }

    std::vector<std::byte> out;
    putBytes(out, {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',
                   0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00});
    if (!extra.empty()) {
        putBytes(out, {0xFF, 0xE0});
        put16(out, static_cast<std::uint32_t>(extra.size() + 2));
        out.insert(out.end(), extra.begin(), extra.end());
    }
    // Table 0 is luma and table 1 chroma, the numbers the frame header names below. The length 67
    // is two length bytes, one id byte and 64 entries.
    for (int t = 0; t < 2; ++t) {
        putBytes(out, {0xFF, 0xDB, 0x00, 67, t});
        const std::uint8_t* q = t == 0 ? lumaQ : chromaQ;
        for (int k = 0; k < 64; ++k) out.push_back(std::byte(q[zigzag[k]]));
    }
    putBytes(out, {0xFF, 0xC0, 0x00, 17, 8});
    put16(out, static_cast<std::uint32_t>(height));
    put16(out, static_cast<std::uint32_t>(width));
    // Component 1 has sampling 2x2 and quantisation table 0; components 2 and 3 have 1x1 and table
    // 1. This fixes the block order in the loop below at four luma, one Cb, one Cr.
    putBytes(out, {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    putHuffman(out, 0x00, lumaDc());
    putHuffman(out, 0x10, lumaAc());
    putHuffman(out, 0x01, chromaDc());
    putHuffman(out, 0x11, chromaAc());
    putBytes(out, {0xFF, 0xDA, 0x00, 12, 3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});

    // Built from the same specs that were just written as segments; a code from any other table
    // would make the scan undecodable.
    static const Codes lumaDcCodes = codesOf(lumaDc()), lumaAcCodes = codesOf(lumaAc());
    static const Codes chromaDcCodes = codesOf(chromaDc()), chromaAcCodes = codesOf(chromaAc());

    BitWriter w{out};
    // The DC predictors start at 0 and run through the whole picture, since no restart markers are
    // written.
    int dcY = 0, dcCb = 0, dcCr = 0;
    const std::uint8_t* px = picture.rgba.data();
    // Coordinates past the right or bottom edge repeat the last column or row, which fills
    // incomplete 16x16 units. At width 17 the second unit covers columns 16 to 31 and reads column
    // 16 for all of them.
    auto at = [&](std::int64_t x, std::int64_t y) {
        x = std::min(x, width - 1);
        y = std::min(y, height - 1);
        return px + (y * width + x) * 4;
    };
    double yBlocks[4][64], cb[64], cr[64];
    for (std::int64_t my = 0; my < height; my += 16) {
        for (std::int64_t mx = 0; mx < width; mx += 16) {
            for (int b = 0; b < 4; ++b) {
                // Bit 0 of b picks the right half and bit 1 the lower half, giving top left, top
                // right, bottom left, bottom right.
                const std::int64_t ox = mx + (b & 1) * 8, oy = my + (b >> 1) * 8;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        const std::uint8_t* p = at(ox + x, oy + y);
                        yBlocks[b][y * 8 + x] = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2] - 128.0;
                    }
            }
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x) {
                    double sb = 0, sr = 0;
                    for (int d = 0; d < 4; ++d) {
                        const std::uint8_t* p = at(mx + x * 2 + (d & 1), my + y * 2 + (d >> 1));
                        // Each chroma sample is the mean of a 2x2 pixel square. The 128 added per
                        // pixel cancels against the 128 taken off after the division, leaving
                        // values centred on zero as the transform expects.
                        sb += -0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2] + 128.0;
                        sr += 0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2] + 128.0;
                    }
                    cb[y * 8 + x] = sb / 4.0 - 128.0;
                    cr[y * 8 + x] = sr / 4.0 - 128.0;
                }
            }
            for (int b = 0; b < 4; ++b) codeBlock(w, yBlocks[b], lumaQ, dcY, lumaDcCodes, lumaAcCodes);
            codeBlock(w, cb, chromaQ, dcCb, chromaDcCodes, chromaAcCodes);
            codeBlock(w, cr, chromaQ, dcCr, chromaDcCodes, chromaAcCodes);
        }
    }
    w.flush();
    putBytes(out, {0xFF, 0xD9});
    return out;
}

// Run-length codes the alpha channel behind an "ALFA" tag and hands it to encodeJpeg as the extra
// segment. The result is empty when the coded alpha does not fit in one segment.
std::vector<std::byte> encodeJpegAlfa(const Pixels& picture) {
    if (picture.width < 0 || picture.height < 0) return {};
    const std::uint64_t count = std::uint64_t(picture.width) * std::uint64_t(picture.height);
    if (picture.rgba.size() < count * 4) return {};
    std::vector<std::byte> data = {std::byte('A'), std::byte('L'), std::byte('F'), std::byte('A')};
    std::vector<std::uint8_t> literal;
    // Writes the pending single values in chunks of up to 128, each behind a header of count - 1
    // (0 to 127). It must run before a run is written, or the values would come out of order.
    auto flushLiteral = [&] {
        for (std::size_t i = 0; i < literal.size(); i += 128) {
            const std::size_t n = std::min<std::size_t>(128, literal.size() - i);
            data.push_back(std::byte(n - 1));
            for (std::size_t k = 0; k < n; ++k) data.push_back(std::byte(literal[i + k]));
        }
        literal.clear();
    };
    const std::uint8_t* px = picture.rgba.data();
    std::uint64_t i = 0;
    while (i < count) {
        const std::uint8_t a = px[i * 4 + 3];
        if (i + 1 < count && px[(i + 1) * 4 + 3] == a) {
            std::uint64_t run = 1;
            while (run < 129 && i + run < count && px[(i + run) * 4 + 3] == a) ++run;
            flushLiteral();
            // Runs of 2 to 129 get headers 255 down to 128, so they never collide with literal
            // headers. 300 equal values become runs of 129, 129 and 42 with headers 128, 128 and
            // 215.
            data.push_back(std::byte(257 - run));
            data.push_back(std::byte(a));
            i += run;
        } else {
            literal.push_back(a);
            ++i;
        }
        // Stops early once the limit is passed. Pending literals are not counted yet, hence the
        // second check after the last flush.
        if (data.size() > 0xFFFD) return {};
    }
    flushLiteral();
    if (data.size() > 0xFFFD) return {};
    return encodeJpeg(picture, 75, data);
}

// Walks the segments up to the scan and unpacks the "ALFA" one. The caller gets exactly the wanted
// number of values or an empty vector.
std::vector<std::uint8_t> readAlfa(std::span<const std::byte> bytes, std::uint64_t wanted) {
    const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF) return {};
        const std::uint8_t marker = d[pos + 1];
        // Entropy-coded data follows the scan header and has no segment lengths to walk by.
        if (marker == 0xDA) return {};
        const std::size_t length = (std::size_t(d[pos + 2]) << 8) | d[pos + 3];
        // The length includes its own two bytes, so less than 2 is malformed. The loop condition
        // guarantees pos + 4 <= size, so the subtraction cannot wrap.
        if (length < 2 || length > size - pos - 2) return {};
        const std::uint8_t* seg = d + pos + 4;
        const std::size_t n = length - 2;
        // The JFIF header uses the same marker, so the tag decides.
        if (marker == 0xE0 && n >= 4 && std::memcmp(seg, "ALFA", 4) == 0) {
            std::vector<std::uint8_t> out;
            // Caps the reservation whatever the caller asks for: a segment holds fewer than 65536
            // bytes, and none of them yields more than 129 values.
            out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, 65536u * 129u)));
            std::size_t p = 4;
            while (p < n && out.size() < wanted) {
                const std::uint8_t h = seg[p++];
                if (h < 0x80) {
                    const std::size_t take = std::min<std::size_t>(h + 1u, n - p);
                    out.insert(out.end(), seg + p, seg + p + take);
                    p += take;
                } else {
                    if (p >= n) break;
                    out.insert(out.end(), 257u - h, seg[p++]);
                }
            }
            // A run may overshoot the wanted count and a cut-off segment may fall short; either
            // way the alpha would not match the picture.
            if (out.size() != wanted) return {};
            return out;
        }
        pos += 2 + length;
    }
    return {};
}

} // namespace ts2::tga
