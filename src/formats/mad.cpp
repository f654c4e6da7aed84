/*
 * Turns a chunked movie file into an index of video frames and audio chunks, then decodes the
 * frames into RGBA pictures. The MadVideo constructor walks the chunks and keeps offsets into the
 * bytes, so decodeFrame must be given those same bytes again. Each frame is rebuilt macroblock by
 * macroblock from either coded coefficients or blocks copied from a reference picture. Two buffers
 * alternate between reference and target, so frames have to be decoded in stream order. After
 * decodeFrame, picture smooths a copy of the latest buffer and converts it to RGBA, leaving the
 * decoding state alone.
 */
#include "formats/mad.hpp"

#include "formats/binary_reader.hpp"
#include "formats/zigzag.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>
#include <string_view>

namespace ts2::movie {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("movie: " + what); }

// ---------------------------------------------------------------------------------
// Indexing

struct AudioState {
    bool revision1 = false;
    bool revisionSeen = false;
    bool compressed = false;
    // These defaults stand when the header has no tag for the value: mono at 22050.
    std::int32_t channels = 1;
    std::int32_t rate = 22050;
    std::int32_t samples = 0;
};

// Reads the audio header's tags; false when a count or its values are broken.
bool readAudioHeader(std::span<const std::byte> p, AudioState& a) {
    if (p.size() < 4 || std::memcmp(p.data(), "PT", 2) != 0) return false;
    // The tags start after four bytes, of which the first two are the "PT" mark.
    std::size_t pos = 4;
    bool inList = false;
    while (pos < p.size()) {
        const std::uint8_t tag = static_cast<std::uint8_t>(p[pos++]);
        if (tag == 0xFF) return true;
        // 0xFD opens the list and 0x8A closes it; in those roles neither has a length byte, so
        // they are handled before one is read. Other tags carry a length and a value, even outside
        // the list, where the value is stepped over and ignored.
        if (!inList && tag == 0xFD) {
            inList = true;
            continue;
        }
        if (inList && tag == 0x8A) {
            inList = false;
            continue;
        }
        if (pos >= p.size()) return false;
        const std::uint8_t n = static_cast<std::uint8_t>(p[pos++]);
        // pos is at most p.size() here, so the subtraction cannot wrap. The limit of four bytes
        // keeps the value within 32 bits.
        if (n > 4 || n > p.size() - pos) return false;
        std::uint32_t value = 0;
        // Values are big-endian: the bytes 0x56 0x22 give 0x5622, which is 22050.
        for (int i = 0; i < n; ++i) value = (value << 8) | static_cast<std::uint8_t>(p[pos + i]);
        pos += n;
        if (!inList) continue;
        switch (tag) {
        case 0x80:
            a.revisionSeen = true;
            a.revision1 = value == 1;
            break;
        case 0x82: a.channels = static_cast<std::int32_t>(value); break;
        // The tag's presence alone marks the audio as compressed, whatever its value.
        case 0x83: a.compressed = true; break;
        case 0x84: a.rate = static_cast<std::int32_t>(value); break;
        case 0x85: a.samples = static_cast<std::int32_t>(value); break;
        default: break;
        }
    }
    // Running out of bytes exactly between two tags counts as a proper end, even without 0xFF.
    return true;
}

// ---------------------------------------------------------------------------------
// Coefficient codes: MPEG-1's table for coefficients after the first, without signs.

struct Code {
    std::uint8_t run;
    std::uint8_t level;
    // The code word is right-aligned and means nothing without its length: 0x3 with length 2 is
    // 11, with length 3 it is 011. The sign bit that follows in the stream is not counted in the
    // length.
    std::uint16_t bits;
    std::uint8_t length;
};

constexpr Code codes[] = {
    {0, 1, 0x3, 2},    {0, 2, 0x4, 4},    {0, 3, 0x5, 5},    {0, 4, 0x6, 7},    {0, 5, 0x26, 8},   {0, 6, 0x21, 8},
    {0, 7, 0xa, 10},   {0, 8, 0x1d, 12},  {0, 9, 0x18, 12},  {0, 10, 0x13, 12}, {0, 11, 0x10, 12}, {0, 12, 0x1a, 13},
    {0, 13, 0x19, 13}, {0, 14, 0x18, 13}, {0, 15, 0x17, 13}, {0, 16, 0x1f, 14}, {0, 17, 0x1e, 14}, {0, 18, 0x1d, 14},
    {0, 19, 0x1c, 14}, {0, 20, 0x1b, 14}, {0, 21, 0x1a, 14}, {0, 22, 0x19, 14}, {0, 23, 0x18, 14}, {0, 24, 0x17, 14},
    {0, 25, 0x16, 14}, {0, 26, 0x15, 14}, {0, 27, 0x14, 14}, {0, 28, 0x13, 14}, {0, 29, 0x12, 14}, {0, 30, 0x11, 14},
    {0, 31, 0x10, 14}, {0, 32, 0x18, 15}, {0, 33, 0x17, 15}, {0, 34, 0x16, 15}, {0, 35, 0x15, 15}, {0, 36, 0x14, 15},
    {0, 37, 0x13, 15}, {0, 38, 0x12, 15}, {0, 39, 0x11, 15}, {0, 40, 0x10, 15}, {1, 1, 0x3, 3},    {1, 2, 0x6, 6},
    {1, 3, 0x25, 8},   {1, 4, 0xc, 10},   {1, 5, 0x1b, 12},  {1, 6, 0x16, 13},  {1, 7, 0x15, 13},  {1, 8, 0x1f, 15},
    {1, 9, 0x1e, 15},  {1, 10, 0x1d, 15}, {1, 11, 0x1c, 15}, {1, 12, 0x1b, 15}, {1, 13, 0x1a, 15}, {1, 14, 0x19, 15},
    {1, 15, 0x13, 16}, {1, 16, 0x12, 16}, {1, 17, 0x11, 16}, {1, 18, 0x10, 16}, {2, 1, 0x5, 4},    {2, 2, 0x4, 7},
    {2, 3, 0xb, 10},   {2, 4, 0x14, 12},  {2, 5, 0x14, 13},  {3, 1, 0x7, 5},    {3, 2, 0x24, 8},   {3, 3, 0x1c, 12},
    {3, 4, 0x13, 13},  {4, 1, 0x6, 5},    {4, 2, 0xf, 10},   {4, 3, 0x12, 12},  {5, 1, 0x7, 6},    {5, 2, 0x9, 10},
    {5, 3, 0x12, 13},  {6, 1, 0x5, 6},    {6, 2, 0x1e, 12},  {6, 3, 0x14, 16},  {7, 1, 0x4, 6},    {7, 2, 0x15, 12},
    {8, 1, 0x7, 7},    {8, 2, 0x11, 12},  {9, 1, 0x5, 7},    {9, 2, 0x11, 13},  {10, 1, 0x27, 8},  {10, 2, 0x10, 13},
    {11, 1, 0x23, 8},  {11, 2, 0x1a, 16}, {12, 1, 0x22, 8},  {12, 2, 0x19, 16}, {13, 1, 0x20, 8},  {13, 2, 0x18, 16},
    {14, 1, 0xe, 10},  {14, 2, 0x17, 16}, {15, 1, 0xd, 10},  {15, 2, 0x16, 16}, {16, 1, 0x8, 10},  {16, 2, 0x15, 16},
    {17, 1, 0x1f, 12}, {18, 1, 0x1a, 12}, {19, 1, 0x19, 12}, {20, 1, 0x17, 12}, {21, 1, 0x16, 12}, {22, 1, 0x1f, 13},
    {23, 1, 0x1e, 13}, {24, 1, 0x1d, 13}, {25, 1, 0x1c, 13}, {26, 1, 0x1b, 13}, {27, 1, 0x1f, 16}, {28, 1, 0x1e, 16},
    {29, 1, 0x1d, 16}, {30, 1, 0x1c, 16}, {31, 1, 0x1b, 16},
};
// codeTable stores indexes 0 to 110 in the same table as the markers below, so a change in the
// number of rows must also change its loop bound and those markers.
static_assert(sizeof(codes) / sizeof(codes[0]) == 111);

constexpr std::int16_t endOfBlock = 111, escape = 112, invalid = -1;

// For every 16-bit prefix: the code it begins with (its index), end of block, escape
// or invalid.
const std::array<std::int16_t, 65536>& codeTable() {
    // Built once, on the first call, and shared afterwards. One lookup with the next 16 bits then
    // replaces a bit-by-bit search.
    static const std::array<std::int16_t, 65536> table = [] {
        std::array<std::int16_t, 65536> t;
        t.fill(invalid);
        auto fill = [&](std::uint32_t bits, int length, std::int16_t value) {
            // The code is moved to the top of the 16-bit prefix and each combination of the bits
            // below it is filled. Code 0x3 of length 2 starts at 0xC000 and takes 16384 entries,
            // up to 0xFFFF.
            const std::uint32_t first = bits << (16 - length);
            for (std::uint32_t i = 0; i < (1u << (16 - length)); ++i) t[first | i] = value;
        };
        for (std::int16_t i = 0; i < 111; ++i) fill(codes[i].bits, codes[i].length, i);
        fill(0x2, 2, endOfBlock);
        fill(0x1, 6, escape);
        return t;
    }();
    return table;
}

// The MPEG-1 zig-zag scan, transposed: index k holds horizontal frequency k / 8.
constexpr std::array<std::uint8_t, 64> scan = [] {
    const auto& zigzag = zigzagOrder;
    std::array<std::uint8_t, 64> z{};
    // Row and column trade places, so position 8 (row 1, column 0) becomes 1 and position 1
    // becomes 8. codedBlock counts on this layout when it picks the direction of its first pass.
    for (int n = 0; n < 64; ++n) z[n] = static_cast<std::uint8_t>((zigzag[n] % 8) * 8 + zigzag[n] / 8);
    return z;
}();

// Read with the same index k as dequant_. Entry 0 is not used, since decodeFrame sets the factor
// of the first coefficient itself.
constexpr std::uint8_t intraMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                          19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                          22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                          26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};

// The short transform below leaves out a constant factor per row and column; these scales put it
// back during dequantisation. Entry 0 is 8192, and entry 9 is 8192 / 1.387², which rounds to 4258.
const std::array<std::int32_t, 64>& aanScales() {
    static const std::array<std::int32_t, 64> a = [] {
        std::array<std::int32_t, 64> t{};
        auto s = [](int i) { return i == 0 ? 1.0 : std::sqrt(2.0) * std::cos(i * 3.14159265358979323846 / 16.0); };
        for (int k = 0; k < 64; ++k) t[k] = static_cast<std::int32_t>(std::lround(8192.0 / (s(k / 8) * s(k % 8))));
        return t;
    }();
    return a;
}

// Products of the transform: multiplied in double precision, truncated toward zero,
// then held as the 32-bit integer they are.
std::int32_t product(std::int32_t x, double c) {
    // Truncation makes the result symmetric around zero: 3 * 0.7071 gives 2 and -3 * 0.7071 gives
    // -2. A factor above 1 can push the result past 32 bits, hence the step through 64 bits before
    // it wraps.
    const double v = std::trunc(double(x) * c);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
}

// Large levels can overflow 32 bits. Going through unsigned makes the sum wrap, where signed
// overflow would be undefined behaviour.
std::int32_t add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t sub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// One-dimensional 8-point inverse DCT on scaled input, using five multiplications. The even inputs
// form e0 to e3 and the odd ones o0 to o3; output i is their sum and output 7 - i their
// difference. If x0 alone is nonzero, all eight outputs equal x0. Since product truncates,
// regrouping the multiplications would change the low bits, and prediction would carry such
// differences into later frames.
void transform(const std::int32_t* x, std::int32_t* out, int step) {
    const std::int32_t x0 = x[0], x1 = x[step], x2 = x[2 * step], x3 = x[3 * step];
    const std::int32_t x4 = x[4 * step], x5 = x[5 * step], x6 = x[6 * step], x7 = x[7 * step];
    const std::int32_t t1 = product(add(sub(x5, x3), sub(x1, x7)), 0.3826904296875);
    const std::int32_t t2 = product(sub(x1, x7), -1.3065643310546875);
    const std::int32_t t3 = product(sub(add(x1, x7), add(x3, x5)), 0.7071075439453125);
    const std::int32_t t4 = product(sub(x5, x3), -0.54119873046875);
    const std::int32_t t5 = product(sub(x2, x6), 0.7071075439453125);
    const std::int32_t m = sub(sub(0, t1), t2);
    const std::int32_t o0 = add(add(add(add(x1, x3), x5), x7), m);
    const std::int32_t o1 = add(m, t3);
    const std::int32_t o2 = sub(add(t3, t1), t4);
    const std::int32_t o3 = sub(t1, t4);
    const std::int32_t e0 = add(add(add(add(x0, x4), x2), x6), t5);
    const std::int32_t e1 = add(sub(x0, x4), t5);
    const std::int32_t e2 = sub(sub(x0, x4), t5);
    const std::int32_t e3 = sub(add(x0, x4), add(add(x2, x6), t5));
    out[0] = add(e0, o0);
    out[1] = add(e1, o1);
    out[2] = add(e2, o2);
    out[3] = add(e3, o3);
    out[4] = sub(e3, o3);
    out[5] = sub(e2, o2);
    out[6] = sub(e1, o1);
    out[7] = sub(e0, o0);
}

inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Smooths one line of samples across a block edge. s points at the first sample after the edge and
// across is the distance between samples perpendicular to it, so four samples on either side must
// exist.
void deblockEdge(std::uint8_t* s, std::ptrdiff_t across, int alpha, int beta, int tc) {
    const int p3 = s[-4 * across], p2 = s[-3 * across], p1 = s[-2 * across], p0 = s[-across];
    const int q0 = s[0], q1 = s[across], q2 = s[2 * across], q3 = s[3 * across];
    // A jump of alpha or more, or a slope of beta or more beside the edge, is taken for picture
    // detail and left as it is.
    if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
    // Both sides are flat, so three samples on each side are blended. The inputs were all read
    // beforehand, so the writes do not feed into one another. The weights add up to 8 or 4, which
    // keeps the level of a flat area unchanged.
    if (std::abs(p2 - p0) < beta && std::abs(q2 - q0) < beta) {
        auto cap = [](int v) { return static_cast<std::uint8_t>(std::min(v, 255)); };
        s[-3 * across] = cap((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
        s[-2 * across] = cap((p2 + p1 + p0 + q0 + 2) >> 2);
        s[-across] = cap((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        s[0] = cap((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
        s[across] = cap((p0 + q0 + q1 + q2 + 2) >> 2);
        s[2 * across] = cap((p0 + q0 + q1 + 3 * q2 + 2 * q3 + 4) >> 3);
        return;
    }
    // Otherwise just the two samples at the edge move towards each other, by tc at most. With p1 =
    // p0 = 100, q0 = q1 = 110 and tc = 2, the formula gives 34 >> 3 = 4, capped to 2, and the edge
    // becomes 102 and 108.
    const int d = clampInt((4 * (q0 - p0) + (p1 - q1) + 4) >> 3, -tc, tc);
    s[-across] = static_cast<std::uint8_t>(clampInt(p0 + d, 0, 255));
    s[0] = static_cast<std::uint8_t>(clampInt(q0 - d, 0, 255));
}

void deblockPlane(std::uint8_t* plane, int width, int height, int alpha, int beta, int tc) {
    // Edges lie at multiples of 8 inside the plane: a width of 16 has one, at 8, and a width of 8
    // has none. Vertical edges go first, and the horizontal pass works on their result, so
    // swapping the passes would change the picture.
    if (width >= 9) {
        const int edges = (width - 9) / 8 + 1;
        for (int y = 0; y < height; ++y)
            for (int e = 1; e <= edges; ++e) deblockEdge(plane + std::size_t(y) * width + e * 8, 1, alpha, beta, tc);
    }
    if (height >= 9) {
        const int edges = (height - 9) / 8 + 1;
        for (int e = 1; e <= edges; ++e)
            for (int x = 0; x < width; ++x) deblockEdge(plane + std::size_t(e) * 8 * width + x, width, alpha, beta, tc);
    }
}

} // namespace

MadVideo::MadVideo(std::span<const std::byte> bytes) {
    // The limit of 64 MiB also guarantees that the offsets stored below fit in 32 bits.
    if (bytes.size() > 0x4000000) fail("file is too large");
    std::size_t pos = 0;
    std::uint32_t chunks = 0;
    bool haveSize = false;
    bool audioKnown = false;
    while (bytes.size() - pos > 7) {
        BinaryReader r = readerOf(bytes.subspan(pos, 8));
        r.skip(4);
        const std::uint32_t size = r.readU32();
        // The size includes the 8-byte chunk header, so a smaller value is invalid, and zero would
        // keep the loop in place. A chunk cut off by the end of the file ends the walk quietly,
        // and what was indexed before it is kept.
        if (size <= 7 || size > bytes.size() - pos) break;
        if (++chunks > 0x40000) fail("too many chunks");
        const std::string_view id(reinterpret_cast<const char*>(bytes.data() + pos), 4);
        const auto payload = bytes.subspan(pos + 8, size - 8);
        const std::uint32_t payloadOffset = static_cast<std::uint32_t>(pos + 8);
        // decodeFrame relies on these numbers: 0 is decoded without prediction, 1 and 2 may
        // predict from the reference, and 2 does not become a reference itself.
        int kind = -1;
        if (id == "MADk") kind = 0;
        else if (id == "MADm") kind = 1;
        else if (id == "MADe") kind = 2;
        if (kind >= 0 && payload.size() >= 16) {
            BinaryReader h = readerOf(payload);
            h.skip(6);
            const std::uint16_t duration = h.readU16();
            const std::uint16_t w = h.readU16();
            const std::uint16_t hgt = h.readU16();
            // The first video frame sets the picture size for the whole movie. Sides must be
            // multiples of 16 because the decoder works in whole 16 x 16 macroblocks.
            if (!haveSize) {
                if (w < 16 || w > 1024 || w % 16 || hgt < 16 || hgt > 1024 || hgt % 16)
                    fail(fmt::format("bad picture size {} x {}", w, hgt));
                width = w;
                height = hgt;
                frameDuration = duration;
                haveSize = true;
            }
            // A later frame of another size is left out of the index instead of failing the load.
            if (w == width && hgt == height)
                frames.push_back(
                    {static_cast<std::uint8_t>(kind), payloadOffset, static_cast<std::uint32_t>(payload.size())});
        } else if (id == "SCHl") {
            // The first acceptable header wins. One in an unsupported format leaves audioKnown
            // false, so a later header can still be taken; audio data met before that is skipped.
            if (!audioKnown && audioChunks.empty()) {
                AudioState a;
                if (readAudioHeader(payload, a) && a.revisionSeen && a.revision1 && !a.compressed &&
                    (a.channels == 1 || a.channels == 2) && a.rate >= 4000 && a.rate <= 48000) {
                    audio = {a.channels, a.rate, a.samples};
                    audioKnown = true;
                }
            }
        } else if (id == "SCDl") {
            if (audioKnown) audioChunks.emplace_back(payloadOffset, static_cast<std::uint32_t>(payload.size()));
        }
        pos += size;
    }
    // A movie without usable audio is accepted, one without video is not.
    if (frames.empty()) fail("no video frames");
}

std::uint32_t MadDecoder::peek(int n) const {
    // The stream is 16-bit little-endian words, each read from its top bit down.
    std::uint64_t window = 0;
    const std::uint64_t word = bitPos_ / 16;
    // Three words give 48 bits, enough for any start within the first word plus the 16 bits that
    // callers ask for at most. Bytes beyond the end count as zero. For example, the bytes 0x34
    // 0x12 form the word 0x1234, and peek(4) at its start returns 1.
    for (int i = 0; i < 3; ++i) {
        const std::uint64_t at = (word + i) * 2;
        std::uint32_t w = 0;
        if (at + 1 < bitBytes_) {
            w = bits_[at] | (std::uint32_t(bits_[at + 1]) << 8);
        } else if (at < bitBytes_) {
            w = bits_[at];
        }
        window = (window << 16) | w;
    }
    const int offset = static_cast<int>(bitPos_ % 16);
    return static_cast<std::uint32_t>((window >> (48 - offset - n)) & ((1ull << n) - 1));
}

// Reads a small signed number, used both for motion and for brightness changes. A 0 bit means 0;
// otherwise five bits follow, where 0 to 15 mean 1 to 16 and 16 to 31 mean -16 to -1. Zero thus
// has just the short form.
int MadDecoder::step() {
    if (get(1) == 0) return 0;
    const int v = static_cast<int>(get(5));
    return v >= 16 ? v - 32 : v + 1;
}

// Decodes one 8 x 8 block into out, as offsets from mid-grey with 15 fractional bits. Returns
// false on a broken code or too many coefficients, before anything is written to out.
bool MadDecoder::codedBlock(std::int32_t* out, int stride) {
    std::int32_t coef[64] = {};
    // The first coefficient is a plain signed byte, independent of the quantiser. Alone it gives a
    // flat block: 16 becomes 16 * 32768, passes through both transforms unchanged and is stored as
    // 128 + 16 = 144.
    coef[0] = static_cast<std::int32_t>(static_cast<std::int8_t>(get(8))) * 32768;
    const auto& table = codeTable();
    int p = 1;
    for (;;) {
        const std::int16_t c = table[peek(16)];
        int run = 0, level = 0;
        // Sixteen zero bits match no code, so a block that has run past the end of the data stops
        // here.
        if (c == invalid) return false;
        if (c == endOfBlock) {
            skip(2);
            break;
        }
        if (c == escape) {
            skip(6);
            // An escape spells out the values: ten bits of signed level, where 1023 means -1, then
            // six bits of run. It has no separate sign bit.
            level = static_cast<int>(get(10));
            if (level >= 512) level -= 1024;
            run = static_cast<int>(get(6));
        } else {
            skip(codes[c].length);
            run = codes[c].run;
            level = codes[c].level;
            if (get(1)) level = -level;
        }
        // p is the next scan position and run the number of zeros to pass over: from p = 1 a run
        // of 2 puts the level at position 3 and leaves p at 4. The check has to come before scan
        // is indexed.
        p += run;
        if (p > 63) return false;
        const int k = scan[p];
        coef[k] = static_cast<std::int32_t>(static_cast<std::int64_t>(level) * dequant_[k]);
        ++p;
    }
    std::int32_t work[64];
    std::int32_t tmp[8];
    for (int r = 0; r < 8; ++r) {
        transform(coef + 8 * r, tmp, 1);
        // Each group of eight coefficients shares a horizontal frequency, so this pass works
        // vertically. Storing the result transposed puts the values of one picture row side by
        // side, ready for the horizontal pass below.
        for (int j = 0; j < 8; ++j) work[8 * j + r] = tmp[j];
    }
    for (int j = 0; j < 8; ++j) {
        transform(work + 8 * j, tmp, 1);
        for (int i = 0; i < 8; ++i) out[j * stride + i] = tmp[i];
    }
    return true;
}

// Copies a block from the reference picture, shifted by the motion vector and brightened by 2 * h.
// The result has the same scale and offset as codedBlock's output, so storeMacroblock can treat
// both alike.
void MadDecoder::predictedBlock(std::int32_t* out, int stride, int plane, int x0, int y0, int h) {
    const std::vector<std::uint8_t>& ref = buffers_[reference_];
    const int w = plane == 0 ? width : width / 2;
    const int ht = plane == 0 ? height : height / 2;
    const std::size_t base = plane == 0   ? 0
                             : plane == 1 ? std::size_t(width) * height
                                          : std::size_t(width) * height + std::size_t(w) * ht;
    // Chroma has half the resolution, so the vector is halved, rounding down: -3 becomes -2.
    // Motion is in whole samples, without interpolation.
    const int dx = plane == 0 ? mvx_ : (mvx_ >> 1), dy = plane == 0 ? mvy_ : (mvy_ >> 1);
    for (int y = 0; y < 8; ++y) {
        // Coordinates outside the plane are clamped, which repeats the border samples and keeps
        // the read inside the buffer.
        const int sy = clampInt(y0 + y + dy, 0, ht - 1);
        for (int x = 0; x < 8; ++x) {
            const int sx = clampInt(x0 + x + dx, 0, w - 1);
            const int v = clampInt(ref[base + std::size_t(sy) * w + sx] + 2 * h, 0, 255) - 128;
            out[y * stride + x] = v * 32768;
        }
    }
}

void MadDecoder::storeMacroblock(int mx, int my) {
    std::vector<std::uint8_t>& cur = buffers_[current_];
    auto put = [](std::int32_t t) {
        // Rounds away the 15 fractional bits, then clamps and adds back the 128 that the blocks
        // are centred on.
        const std::int32_t v = static_cast<std::int32_t>((static_cast<std::int64_t>(t) + 16384) >> 15);
        return static_cast<std::uint8_t>(clampInt(v, -128, 127) + 128);
    };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) cur[std::size_t(my * 16 + y) * width + mx * 16 + x] = put(luma_[y * 16 + x]);
    const int cw = width / 2;
    const std::size_t cbBase = std::size_t(width) * height, crBase = cbBase + std::size_t(cw) * (height / 2);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::size_t at = std::size_t(my * 8 + y) * cw + mx * 8 + x;
            cur[cbBase + at] = put(cb_[y * 8 + x]);
            cur[crBase + at] = put(cr_[y * 8 + x]);
        }
}

// Decodes one 16 x 16 area into the work blocks and stores it if all six blocks succeed. On
// failure the target buffer keeps its earlier content there.
bool MadDecoder::decodeMacroblock(int mx, int my) {
    unsigned predicted = 0;
    if (inter_) {
        const std::uint32_t head = peek(8);
        bool motion = true;
        // The mode has three forms. A leading 1 predicts all six blocks and takes one bit; 00
        // codes all six and takes two. 01 takes eight bits, the low six flagging predicted blocks:
        // 0x4F predicts the four luma blocks and codes both chroma blocks.
        if (head & 0x80) {
            skip(1);
            predicted = 0x3F;
        } else if ((head & 0xC0) == 0) {
            skip(2);
            motion = false;
        } else {
            skip(8);
            predicted = head & 0x3F;
        }
        if (motion) {
            // The vector is read whole, not as a difference from the previous one, with the
            // horizontal part first.
            mvx_ = step();
            mvy_ = step();
        }
    }
    for (int j = 0; j < 6; ++j) {
        // Blocks come in stream order: four luma blocks from left to right and top to bottom, then
        // cb and cr. Block 3 starts at 1 * 8 * 16 + 8 = 136 in luma_.
        std::int32_t* out = j < 4 ? &luma_[(j >> 1) * 8 * 16 + (j & 1) * 8] : j == 4 ? cb_.data() : cr_.data();
        const int stride = j < 4 ? 16 : 8;
        if (predicted & (1u << j)) {
            const int h = step();
            if (j < 4) {
                predictedBlock(out, stride, 0, mx * 16 + (j & 1) * 8, my * 16 + (j >> 1) * 8, h);
            } else {
                predictedBlock(out, stride, j - 3, mx * 8, my * 8, h);
            }
        } else if (!codedBlock(out, stride)) {
            return false;
        }
    }
    storeMacroblock(mx, my);
    return true;
}

// Returns false without touching the decoder for a bad range or size. If the bitstream breaks
// partway, it also returns false, but the partly decoded picture is shown and can become the
// reference.
bool MadDecoder::decodeFrame(std::span<const std::byte> file, const MadVideo& video, const MadFrame& frame) {
    if (frame.offset > file.size() || frame.size > file.size() - frame.offset || frame.size <= 15) return false;
    if (video.width == 0 || video.height == 0 || video.width % 16 || video.height % 16 || video.width > 1024 ||
        video.height > 1024)
        return false;
    // A new size invalidates the old pictures. Both buffers start as black, with luma 0 and
    // neutral chroma 128, so prediction has something defined to read even if the first frame is
    // not a MADk one.
    if (width != video.width || height != video.height || buffers_[0].empty()) {
        width = video.width;
        height = video.height;
        const std::size_t luma = std::size_t(width) * height;
        for (auto& b : buffers_) {
            b.assign(luma * 3 / 2, 128);
            std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(luma), std::uint8_t{0});
        }
        reference_ = 0;
        show_ = 0;
    }
    const auto* payload = reinterpret_cast<const std::uint8_t*>(file.data() + frame.offset);
    quantiser = payload[13];
    const auto& a = aanScales();
    dequant_[0] = 32768;
    for (int k = 1; k < 64; ++k)
        dequant_[k] = static_cast<std::int32_t>(std::int64_t(a[k]) * intraMatrix[k] * quantiser / 16);
    inter_ = frame.kind == 1 || frame.kind == 2;
    mvx_ = mvy_ = 0;
    bits_ = payload + 16;
    bitBytes_ = frame.size - 16;
    bitPos_ = 0;
    // Writing to the buffer that is not the reference keeps the prediction source intact for the
    // whole frame.
    current_ = 1 - reference_;
    // peek supplies zeros past the end, so reading on would not fail by itself. The budget allows
    // 4096 bits of overrun before the frame is given up.
    const std::uint64_t budget = 8ull * (frame.size - 16) + 4096;
    bool ok = true;
    for (int my = 0; my < height / 16 && ok; ++my) {
        for (int mx = 0; mx < width / 16; ++mx) {
            if (!decodeMacroblock(mx, my) || bitPos_ > budget) {
                ok = false;
                break;
            }
        }
    }
    show_ = current_;
    // A frame of kind 2 is shown but not predicted from. If the reference is buffer 0, it lands in
    // buffer 1, and the next frame overwrites it there.
    if (frame.kind != 2) reference_ = current_;
    return ok;
}

void MadDecoder::picture(tga::Pixels& out) {
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    if (buffers_[show_].empty()) return;
    // Smoothing works on a copy, because filtering the buffer itself would alter the reference
    // that later frames predict from.
    work_ = buffers_[show_];
    const int q = std::clamp<int>(quantiser, 1, 64);
    // Coarser quantisation leaves stronger block edges, so the thresholds grow with it up to a
    // cap. A quantiser of 16 gives alpha 36, beta 10 and tc 6.
    const int alpha = std::min(2 * q + 4, 80), beta = std::min(q / 2 + 2, 24), tc = std::min(q / 3 + 1, 16);
    const int cw = width / 2, ch = height / 2;
    std::uint8_t* yPlane = work_.data();
    std::uint8_t* cbPlane = yPlane + std::size_t(width) * height;
    std::uint8_t* crPlane = cbPlane + std::size_t(cw) * ch;
    deblockPlane(yPlane, width, height, alpha, beta, tc);
    deblockPlane(cbPlane, cw, ch, alpha, beta, tc);
    deblockPlane(crPlane, cw, ch, alpha, beta, tc);
    // Chroma is enlarged by blending the nearest sample with its neighbours on the side the pixel
    // lies, weighted 9, 3, 3 and 1 out of 16. For x = 5 the nearest column is 2 and the neighbour
    // 3. At the border the neighbour is clamped to the sample itself.
    auto chroma = [&](const std::uint8_t* c, int x, int y) {
        const int cx = x / 2, cy = y / 2;
        const int nx = clampInt((x & 1) ? cx + 1 : cx - 1, 0, cw - 1);
        const int ny = clampInt((y & 1) ? cy + 1 : cy - 1, 0, ch - 1);
        auto at = [&](int px, int py) { return int(c[std::size_t(py) * cw + px]); };
        return ((9 * at(cx, cy) + 3 * at(nx, cy) + 3 * at(cx, ny) + at(nx, ny) + 8) >> 4) - 128;
    };
    std::uint8_t* o = out.rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, o += 4) {
            const int Y = yPlane[std::size_t(y) * width + x];
            const int cb = chroma(cbPlane, x, y), cr = chroma(crPlane, x, y);
            // Full-range YCbCr to RGB with 16 fractional bits: 91881 / 65536 is about 1.402, and
            // 32768 rounds to nearest. A cr of 50 adds 70 to red.
            o[0] = static_cast<std::uint8_t>(clampInt(Y + ((91881 * cr + 32768) >> 16), 0, 255));
            o[1] = static_cast<std::uint8_t>(clampInt(Y + ((32768 - 46799 * cr - 22551 * cb) >> 16), 0, 255));
            o[2] = static_cast<std::uint8_t>(clampInt(Y + ((116130 * cb + 32768) >> 16), 0, 255));
            o[3] = 255;
        }
    }
}

} // namespace ts2::movie
