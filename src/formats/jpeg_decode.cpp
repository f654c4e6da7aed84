// Baseline JPEG decoding with the fixed-point inverse DCT of Intel's AP-922 note,
// in saturating 16-bit arithmetic.

#include "formats/jpeg.hpp"
#include "formats/zigzag.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ts2::tga {
namespace {

// Turns a position in the file's coefficient order into row * 8 + column. Both the quantization
// tables and the coefficient store depend on it.
constexpr const std::array<std::uint8_t, 64>& zigzag = zigzagOrder;

// Codes of up to 9 bits are resolved by one lookup in a 512-entry table; longer ones take the loop
// in decodeSymbol.
constexpr int fastBits = 9;

// A canonical Huffman table: codes of one length are consecutive numbers, so the first code, last
// code and first symbol index of each length describe the whole table. The arrays are indexed by
// the length itself, so entry 0 is not used.
struct Huffman {
    bool defined = false;
    std::array<std::uint8_t, 256> symbols{};
    int symbolCount = 0;
    std::array<std::int32_t, 17> firstCode{};
    std::array<std::int32_t, 17> lastCode{}; // -1 when a length has no codes
    std::array<std::int32_t, 17> firstIndex{};
    // For every fastBits-bit prefix: (length << 8) | symbol of a code that fits, else 0.
    std::array<std::uint16_t, 1 << fastBits> fast{};
    // For AC tables: a code and its value bits that both fit the prefix, as
    // (value << 16) | (run << 8) | bits used; 0 when they don't.
    std::array<std::int32_t, 1 << fastBits> fastAc{};
};

// One colour channel. The sampling factors h and v are 1 or 2 once readFrame has accepted them,
// the table numbers index the decoder's arrays, and predictor carries the DC value from one block
// to the channel's next until a restart clears it.
struct Component {
    int id = 0;
    int h = 1, v = 1;
    int quant = 0;
    int dcTable = 0, acTable = 0;
    int predictor = 0;
    int planeWidth = 0, planeHeight = 0;
    // Every sample is written by a block before it is read: no need to clear it.
    std::unique_ptr<std::uint8_t[]> plane;
};

// Bit reader over the entropy-coded bytes. Unread bits sit at the top of buffer, count says how
// many there are, and the bits below them are zero. At a marker or the end of the data it supplies
// zero bits without limit, so the decoding loops need no end-of-data test.
struct Bits {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;
    std::uint64_t buffer = 0;
    int count = 0;
    bool stopped = false;

    // Tops the buffer up to at least 57 bits, which covers the longest request, 16 bits. Padding
    // zeros are counted like real bits.
    void refill() {
        while (count <= 56) {
            std::uint32_t byte = 0;
            if (!stopped) {
                if (pos >= size) {
                    stopped = true;
                } else if (data[pos] == 0xFF) {
                    // FF 00 stands for a data byte FF. With any other second byte pos stays on the
                    // FF, so reading ahead cannot run past a restart marker and the search in
                    // decode still finds it.
                    if (pos + 1 < size && data[pos + 1] == 0x00) {
                        byte = 0xFF;
                        pos += 2;
                    } else {
                        stopped = true;
                    }
                } else {
                    byte = data[pos++];
                }
            }
            // The new byte goes directly below the valid bits: with count 10 it is shifted left by
            // 46 and fills bits 53 to 46.
            buffer |= std::uint64_t(byte) << (56 - count);
            count += 8;
        }
    }
    // n must be 1 to 32: a shift by 64 is undefined, and the result has 32 bits. Nothing is
    // removed from the buffer.
    std::uint32_t peek(int n) {
        if (count < n) refill();
        return static_cast<std::uint32_t>(buffer >> (64 - n));
    }
    // Must follow a peek of at least n bits; otherwise count could fall below zero.
    void consume(int n) {
        buffer <<= n;
        count -= n;
    }
    std::uint32_t get(int n) {
        // Size 0 is common, for example an unchanged DC value, and must not reach peek, where it
        // would shift by 64.
        if (n == 0) return 0;
        const std::uint32_t v = peek(n);
        consume(n);
        return v;
    }
    // Drops the bits read ahead and lets refill read again after a marker. It leaves pos alone, so
    // the caller has to move pos past the marker.
    void reset() {
        buffer = 0;
        count = 0;
        stopped = false;
    }
};

// Assigns the codes by counting upwards within a length and doubling between lengths. With no code
// of length 1, one of length 2 and five of length 3, the codes are 00, then 010 to 110, and length
// 4 starts at 1110. The caller ensures that total is the sum of the 16 counts and at most 256.
bool buildHuffman(Huffman& t, const std::uint8_t* counts, const std::uint8_t* symbols, int total) {
    t = Huffman{};
    std::int32_t code = 0;
    int index = 0;
    for (int len = 1; len <= 16; ++len) {
        const int n = counts[len - 1];
        t.firstCode[len] = code;
        t.firstIndex[len] = index;
        // More codes than len bits can express are refused, such as three codes of length 1. This
        // also keeps the indices into fast below 512. The table stays undefined after a refusal.
        if (code + n > (1 << len)) return false;
        t.lastCode[len] = n ? code + n - 1 : -1;
        if (len <= fastBits) {
            for (int i = 0; i < n; ++i) {
                const int c = code + i;
                const int shift = fastBits - len;
                // A short code owns every prefix that begins with it: the 3-bit code 010 fills
                // entries 128 to 191.
                for (int k = 0; k < (1 << shift); ++k)
                    t.fast[(c << shift) | k] = static_cast<std::uint16_t>((len << 8) | symbols[index + i]);
            }
        }
        code = (code + n) << 1;
        index += n;
    }
    std::memcpy(t.symbols.data(), symbols, total);
    t.symbolCount = total;
    t.defined = true;
    // Second pass, over the finished fast table: where the code and its value bits fit in 9 bits
    // together, the decoded value is stored too. It also runs for DC tables, but decodeBlock reads
    // fastAc only from AC tables.
    for (int i = 0; i < (1 << fastBits); ++i) {
        const int f = t.fast[i];
        if (!f) continue;
        const int len = f >> 8, sym = f & 0xFF;
        const int run = sym >> 4, size = sym & 15;
        // Symbols without value bits, end of block and the run of 16 zeros among them, keep entry
        // 0 and take the slower path that handles them.
        if (size == 0 || len + size > fastBits) continue;
        // Cuts out the value bits behind the code. With a 3-bit code and size 2, the shift is 4
        // and the mask 3; value bits 01 then give 1 - 4 + 1 = -2.
        const std::uint32_t bits = (static_cast<std::uint32_t>(i) >> (fastBits - len - size)) & ((1u << size) - 1);
        const int value = bits < (1u << (size - 1)) ? static_cast<int>(bits) - (1 << size) + 1 : static_cast<int>(bits);
        // The value is shifted as unsigned, and an arithmetic shift right by 16 brings its sign
        // back. An entry in use is never 0, since its low byte holds at least 2 bits used.
        t.fastAc[i] = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 16) | (run << 8) | (len + size);
    }
    return true;
}

// Looks at 16 bits, the longest code, but consumes only the length of the code found. The value
// bits that may follow are left for the caller.
inline int decodeSymbol(Bits& bits, const Huffman& t) {
    const std::uint32_t look = bits.peek(16);
    const std::uint16_t f = t.fast[look >> (16 - fastBits)];
    if (f) {
        bits.consume(f >> 8);
        return f & 0xFF;
    }
    for (int len = fastBits + 1; len <= 16; ++len) {
        const std::int32_t code = static_cast<std::int32_t>(look >> (16 - len));
        // Trying lengths in ascending order is what makes this one comparison enough: the bits
        // match no shorter code, so a number up to the last code of this length belongs to it. A
        // length without codes has -1 and cannot match.
        if (code <= t.lastCode[len]) {
            bits.consume(len);
            const int idx = t.firstIndex[len] + code - t.firstCode[len];
            return idx >= 0 && idx < t.symbolCount ? t.symbols[idx] : 0;
        }
    }
    // A code no table holds: sixteen bits are gone and the symbol is 0.
    bits.consume(16);
    // As a DC symbol 0 means no change, as an AC symbol the end of the block, so damaged data
    // still leads to a finished block.
    return 0;
}

// Turns s value bits into a signed number: a leading 1 means positive, a leading 0 negative. With
// s = 3, 5 stays 5 and 2 becomes 2 - 8 + 1 = -5.
inline int extend(std::uint32_t v, int s) {
    if (s == 0) return 0;
    return v < (1u << (s - 1)) ? static_cast<int>(v) - (1 << s) + 1 : static_cast<int>(v);
}

// Row tables of AP-922 for c1..c7, scaled for rows 0/4, 1/7, 2/6 and 3/5.
constexpr std::int32_t rowTables[4][8] = {
    {0, 22725, 21407, 19266, 16384, 12873, 8867, 4520},
    {0, 31521, 29692, 26722, 22725, 17855, 12299, 6270},
    {0, 29692, 27969, 25172, 21407, 16819, 11585, 5906},
    {0, 26722, 25172, 22654, 19266, 15137, 10426, 5315},
};
// Picks the table for row r; rows 1 and 7, 2 and 6, 3 and 5 share one. The column pass multiplies
// by tangents and so leaves out a cosine factor for each row, which these tables already contain.
// The two passes therefore only work as a pair.
constexpr int rowTableOf[8] = {0, 1, 2, 3, 0, 3, 2, 1};

#if !defined(__SSE2__)
// Clamps to 16 bits where a plain cast would wrap a bright overflow round to dark.
inline std::int16_t sat(std::int64_t v) {
    return static_cast<std::int16_t>(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

// One row in place, with the table c of that row.
inline void idctRow(std::int16_t* x, const std::int32_t* c) {
    // With only x[0] set the odd sums are zero and the even sums are equal, so this shortcut gives
    // the same result as the full calculation. In row 0, a value of 8 gives (16384 * 8 + 2048) >>
    // 12 = 32 in all eight places.
    if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
        if (x[0] == 0) return;
        const std::int16_t d = sat((std::int64_t(c[4]) * x[0] + 2048) >> 12);
        for (int i = 0; i < 8; ++i) x[i] = d;
        return;
    }
    const std::int64_t x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
    // The even coefficients form a0 to a3, the odd ones b0 to b3. The rounding term 2048, half of
    // 1 << 12, is in the a sums only, so each output receives it exactly once, whether b is added
    // or subtracted.
    const std::int64_t a0 = c[4] * x0 + c[2] * x2 + c[4] * x4 + c[6] * x6 + 2048;
    const std::int64_t a1 = c[4] * x0 + c[6] * x2 - c[4] * x4 - c[2] * x6 + 2048;
    const std::int64_t a2 = c[4] * x0 - c[6] * x2 - c[4] * x4 + c[2] * x6 + 2048;
    const std::int64_t a3 = c[4] * x0 - c[2] * x2 + c[4] * x4 - c[6] * x6 + 2048;
    const std::int64_t b0 = c[1] * x1 + c[3] * x3 + c[5] * x5 + c[7] * x7;
    const std::int64_t b1 = c[3] * x1 - c[7] * x3 - c[1] * x5 - c[5] * x7;
    const std::int64_t b2 = c[5] * x1 - c[1] * x3 + c[7] * x5 + c[3] * x7;
    const std::int64_t b3 = c[7] * x1 - c[5] * x3 + c[3] * x5 - c[1] * x7;
    // Outputs i and 7 - i come from the same pair of sums, which halves the multiplications. The
    // inputs were copied to x0 to x7 first, so overwriting the row is harmless.
    x[0] = sat((a0 + b0) >> 12);
    x[7] = sat((a0 - b0) >> 12);
    x[1] = sat((a1 + b1) >> 12);
    x[6] = sat((a1 - b1) >> 12);
    x[2] = sat((a2 + b2) >> 12);
    x[5] = sat((a2 - b2) >> 12);
    x[3] = sat((a3 + b3) >> 12);
    x[4] = sat((a3 - b3) >> 12);
}

#endif

// Tangents of 1, 2 and 3 sixteenths of pi and the cosine of pi/4, times 65536. The last two exceed
// 32767, so they are stored less 65536, and the code adds the operand back after multiplying:
// 43790 becomes -21746.
constexpr std::int16_t tg1 = 13036, tg2 = 27146, tg3m1 = -21746, cos4m1 = -19195;
constexpr std::int16_t roundCol = 16; // half of the final shift's unit

#if defined(__SSE2__)
// Coefficients are stored transposed (column by column) so that the row pass works
// on all eight rows at once: lane r of vector j holds coefficient j of row r.
constexpr bool transposedBlocks = true;

// For each product pair of the row pass, the two AP-922 constants of every row's
// table, laid out for _mm_madd_epi16 over interleaved coefficients (rows 0-3, 4-7).
struct RowPairs {
    // Indexed by product pair, half of the rows and lane. Each group of eight values is 16 bytes,
    // so the alignment of the array holds for every group, as the aligned loads in rowPass
    // require.
    alignas(16) std::int16_t v[12][2][8];
};
// Built on the first call and read-only afterwards; initialization of a static local is
// thread-safe in C++.
const RowPairs& rowPairs() {
    static const RowPairs p = [] {
        // {constant index, sign} of the first and second coefficient of each pair.
        constexpr int pairs[12][4] = {
            {4, 1, 4, 1},  {4, 1, 4, -1},  // x0,x4: even sums
            {2, 1, 6, 1},  {6, 1, 2, -1},  // x2,x6
            {1, 1, 3, 1},  {5, 1, 7, 1},   // b0: x1,x3 then x5,x7
            {3, 1, 7, -1}, {1, -1, 5, -1}, // b1
            {5, 1, 1, -1}, {7, 1, 3, 1},   // b2
            {7, 1, 5, -1}, {3, 1, 1, -1},  // b3
        };
        RowPairs r{};
        for (int k = 0; k < 12; ++k)
            for (int half = 0; half < 2; ++half)
                for (int i = 0; i < 4; ++i) {
                    // Each pair of lanes belongs to a different row and so takes its constants
                    // from that row's own table.
                    const std::int32_t* t = rowTables[rowTableOf[half * 4 + i]];
                    // The sign is folded into the constant so that rowPass needs only
                    // multiply-and-add. Pair 3 for row 0 becomes 8867 and -21407. The largest
                    // constant, 31521, fits 16 bits with either sign.
                    r.v[k][half][i * 2] = static_cast<std::int16_t>(pairs[k][1] * t[pairs[k][0]]);
                    r.v[k][half][i * 2 + 1] = static_cast<std::int16_t>(pairs[k][3] * t[pairs[k][2]]);
                }
        return r;
    }();
    return p;
}

// Swaps rows and columns of an 8 by 8 block of 16-bit values by interleaving 16, then 32, then 64
// bits. rowPass returns one vector per column, while idctColumns expects one per row.
inline void transpose8(__m128i* a) {
    const __m128i t0 = _mm_unpacklo_epi16(a[0], a[1]), t1 = _mm_unpackhi_epi16(a[0], a[1]);
    const __m128i t2 = _mm_unpacklo_epi16(a[2], a[3]), t3 = _mm_unpackhi_epi16(a[2], a[3]);
    const __m128i t4 = _mm_unpacklo_epi16(a[4], a[5]), t5 = _mm_unpackhi_epi16(a[4], a[5]);
    const __m128i t6 = _mm_unpacklo_epi16(a[6], a[7]), t7 = _mm_unpackhi_epi16(a[6], a[7]);
    const __m128i u0 = _mm_unpacklo_epi32(t0, t2), u1 = _mm_unpackhi_epi32(t0, t2);
    const __m128i u2 = _mm_unpacklo_epi32(t1, t3), u3 = _mm_unpackhi_epi32(t1, t3);
    const __m128i u4 = _mm_unpacklo_epi32(t4, t6), u5 = _mm_unpackhi_epi32(t4, t6);
    const __m128i u6 = _mm_unpacklo_epi32(t5, t7), u7 = _mm_unpackhi_epi32(t5, t7);
    a[0] = _mm_unpacklo_epi64(u0, u4);
    a[1] = _mm_unpackhi_epi64(u0, u4);
    a[2] = _mm_unpacklo_epi64(u1, u5);
    a[3] = _mm_unpackhi_epi64(u1, u5);
    a[4] = _mm_unpacklo_epi64(u2, u6);
    a[5] = _mm_unpackhi_epi64(u2, u6);
    a[6] = _mm_unpacklo_epi64(u3, u7);
    a[7] = _mm_unpackhi_epi64(u3, u7);
}

// The row pass: 32-bit sums of 16-bit products, 2048 added, shifted by 12 and
// saturated back to 16 bits. Gives, for every output column j, its eight rows.
inline void rowPass(const std::int16_t* blkT, __m128i* y) {
    const RowPairs& P = rowPairs();
    // An aligned load: the block passed in must start on a 16-byte boundary, as the one in decode
    // does.
    auto ld = [&](int j) { return _mm_load_si128(reinterpret_cast<const __m128i*>(blkT + j * 8)); };
    auto k = [&](int n, int half) { return _mm_load_si128(reinterpret_cast<const __m128i*>(P.v[n][half])); };
    const __m128i X0 = ld(0), X1 = ld(1), X2 = ld(2), X3 = ld(3), X4 = ld(4), X5 = ld(5), X6 = ld(6), X7 = ld(7);
    const __m128i rnd = _mm_set1_epi32(2048);
    __m128i out[2][8];
    for (int half = 0; half < 2; ++half) {
        // Interleaving puts x0 and x4 of one row side by side, so one multiply-add yields both
        // products summed for four rows. The low halves hold rows 0 to 3, the high halves rows 4
        // to 7.
        const __m128i x04 = half ? _mm_unpackhi_epi16(X0, X4) : _mm_unpacklo_epi16(X0, X4);
        const __m128i x26 = half ? _mm_unpackhi_epi16(X2, X6) : _mm_unpacklo_epi16(X2, X6);
        const __m128i x13 = half ? _mm_unpackhi_epi16(X1, X3) : _mm_unpacklo_epi16(X1, X3);
        const __m128i x57 = half ? _mm_unpackhi_epi16(X5, X7) : _mm_unpacklo_epi16(X5, X7);
        // Only the x0, x4 sums get the rounding term, so every output contains it once.
        const __m128i e0 = _mm_add_epi32(_mm_madd_epi16(x04, k(0, half)), rnd);
        const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(x04, k(1, half)), rnd);
        const __m128i f0 = _mm_madd_epi16(x26, k(2, half));
        const __m128i f1 = _mm_madd_epi16(x26, k(3, half));
        const __m128i a0 = _mm_add_epi32(e0, f0), a3 = _mm_sub_epi32(e0, f0);
        const __m128i a1 = _mm_add_epi32(e1, f1), a2 = _mm_sub_epi32(e1, f1);
        const __m128i b0 = _mm_add_epi32(_mm_madd_epi16(x13, k(4, half)), _mm_madd_epi16(x57, k(5, half)));
        const __m128i b1 = _mm_add_epi32(_mm_madd_epi16(x13, k(6, half)), _mm_madd_epi16(x57, k(7, half)));
        const __m128i b2 = _mm_add_epi32(_mm_madd_epi16(x13, k(8, half)), _mm_madd_epi16(x57, k(9, half)));
        const __m128i b3 = _mm_add_epi32(_mm_madd_epi16(x13, k(10, half)), _mm_madd_epi16(x57, k(11, half)));
        out[half][0] = _mm_srai_epi32(_mm_add_epi32(a0, b0), 12);
        out[half][7] = _mm_srai_epi32(_mm_sub_epi32(a0, b0), 12);
        out[half][1] = _mm_srai_epi32(_mm_add_epi32(a1, b1), 12);
        out[half][6] = _mm_srai_epi32(_mm_sub_epi32(a1, b1), 12);
        out[half][2] = _mm_srai_epi32(_mm_add_epi32(a2, b2), 12);
        out[half][5] = _mm_srai_epi32(_mm_sub_epi32(a2, b2), 12);
        out[half][3] = _mm_srai_epi32(_mm_add_epi32(a3, b3), 12);
        out[half][4] = _mm_srai_epi32(_mm_sub_epi32(a3, b3), 12);
    }
    // Joins both halves of the rows and saturates the 32-bit sums to 16 bits, the counterpart of
    // sat in the scalar build.
    for (int j = 0; j < 8; ++j) y[j] = _mm_packs_epi32(out[0][j], out[1][j]);
}

// The column pass over all eight columns at once; x[r] holds row r.
void idctColumns(const __m128i* x, std::uint8_t* out, int stride) {
    const __m128i t1c = _mm_set1_epi16(tg1), t2c = _mm_set1_epi16(tg2), t3c = _mm_set1_epi16(tg3m1);
    const __m128i c4c = _mm_set1_epi16(cos4m1), rnd = _mm_set1_epi16(roundCol);
    const __m128i bias = _mm_set1_epi16(128);
    const __m128i x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3], x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];
    // The high half of a 16-bit product is the operand times the constant / 65536, so this is x1 +
    // x7 * tan(pi/16).
    const __m128i tp17 = _mm_adds_epi16(x1, _mm_mulhi_epi16(x7, t1c));
    const __m128i tm17 = _mm_subs_epi16(_mm_mulhi_epi16(x1, t1c), x7);
    // Adding x5 again makes up for the 1 taken off the constant; the cosine steps for b1 and b2 do
    // the same.
    const __m128i tp35 = _mm_adds_epi16(x3, _mm_adds_epi16(_mm_mulhi_epi16(x5, t3c), x5));
    const __m128i tm35 = _mm_subs_epi16(_mm_adds_epi16(_mm_mulhi_epi16(x3, t3c), x3), x5);
    const __m128i b0 = _mm_adds_epi16(tp17, tp35);
    const __m128i b3 = _mm_subs_epi16(tm17, tm35);
    const __m128i t1 = _mm_subs_epi16(tp17, tp35);
    const __m128i t2 = _mm_adds_epi16(tm17, tm35);
    const __m128i s12 = _mm_adds_epi16(t1, t2), d12 = _mm_subs_epi16(t1, t2);
    const __m128i b1 = _mm_adds_epi16(_mm_mulhi_epi16(s12, c4c), s12);
    const __m128i b2 = _mm_adds_epi16(_mm_mulhi_epi16(d12, c4c), d12);
    const __m128i tp26 = _mm_adds_epi16(x2, _mm_mulhi_epi16(x6, t2c));
    const __m128i tm26 = _mm_subs_epi16(_mm_mulhi_epi16(x2, t2c), x6);
    // The rounding joins x0 before the sums split, so all eight outputs carry it into the shift by
    // 5.
    const __m128i x0r = _mm_adds_epi16(x0, rnd);
    const __m128i tp04 = _mm_adds_epi16(x0r, x4), tm04 = _mm_subs_epi16(x0r, x4);
    const __m128i a0 = _mm_adds_epi16(tp04, tp26), a3 = _mm_subs_epi16(tp04, tp26);
    const __m128i a1 = _mm_adds_epi16(tm04, tm26), a2 = _mm_subs_epi16(tm04, tm26);
    __m128i y[8];
    y[0] = _mm_srai_epi16(_mm_adds_epi16(a0, b0), 5);
    y[7] = _mm_srai_epi16(_mm_subs_epi16(a0, b0), 5);
    y[1] = _mm_srai_epi16(_mm_adds_epi16(a1, b1), 5);
    y[6] = _mm_srai_epi16(_mm_subs_epi16(a1, b1), 5);
    y[2] = _mm_srai_epi16(_mm_adds_epi16(a2, b2), 5);
    y[5] = _mm_srai_epi16(_mm_subs_epi16(a2, b2), 5);
    y[3] = _mm_srai_epi16(_mm_adds_epi16(a3, b3), 5);
    y[4] = _mm_srai_epi16(_mm_subs_epi16(a3, b3), 5);
    for (int r = 0; r < 8; ++r) {
        // JPEG samples are stored centred on zero, hence the 128. The pack clamps to 0..255, and
        // only the low eight bytes are written, so neighbouring blocks in the plane stay
        // untouched.
        const __m128i v = _mm_packus_epi16(_mm_adds_epi16(y[r], bias), _mm_setzero_si128());
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + r * stride), v);
    }
}
#else
// The scalar row pass walks along a row, so blocks keep the plain row * 8 + column order here.
constexpr bool transposedBlocks = false;

// Scalar twin of _mm_mulhi_epi16. It rounds down, so a product of -1 gives -1 and not 0.
inline std::int16_t mulhi(std::int16_t a, std::int16_t b) {
    return static_cast<std::int16_t>((std::int32_t(a) * b) >> 16);
}
// The operands are widened to 32 bits, so the sum is exact before it is clamped.
inline std::int16_t adds(std::int32_t a, std::int32_t b) { return sat(a + b); }
inline std::int16_t subs(std::int32_t a, std::int32_t b) { return sat(a - b); }

// The same steps as the vector version, one column at a time. Saturation and truncation depend on
// the order of the operations, so a change to one version has to be made in the other as well.
void idctColumns(std::int16_t* blk, std::uint8_t* out, int stride) {
    for (int c = 0; c < 8; ++c) {
        const std::int16_t x0 = blk[c], x1 = blk[8 + c], x2 = blk[16 + c], x3 = blk[24 + c];
        const std::int16_t x4 = blk[32 + c], x5 = blk[40 + c], x6 = blk[48 + c], x7 = blk[56 + c];
        const std::int16_t tp17 = adds(x1, mulhi(x7, tg1));
        const std::int16_t tm17 = subs(mulhi(x1, tg1), x7);
        const std::int16_t tp35 = adds(x3, adds(mulhi(x5, tg3m1), x5));
        const std::int16_t tm35 = subs(adds(mulhi(x3, tg3m1), x3), x5);
        const std::int16_t b0 = adds(tp17, tp35), b3 = subs(tm17, tm35);
        const std::int16_t t1 = subs(tp17, tp35), t2 = adds(tm17, tm35);
        const std::int16_t s12 = adds(t1, t2), d12 = subs(t1, t2);
        const std::int16_t b1 = adds(mulhi(s12, cos4m1), s12), b2 = adds(mulhi(d12, cos4m1), d12);
        const std::int16_t tp26 = adds(x2, mulhi(x6, tg2)), tm26 = subs(mulhi(x2, tg2), x6);
        const std::int16_t x0r = adds(x0, roundCol);
        const std::int16_t tp04 = adds(x0r, x4), tm04 = subs(x0r, x4);
        const std::int16_t a0 = adds(tp04, tp26), a3 = subs(tp04, tp26);
        const std::int16_t a1 = adds(tm04, tm26), a2 = subs(tm04, tm26);
        const std::int16_t y[8] = {std::int16_t(adds(a0, b0) >> 5), std::int16_t(adds(a1, b1) >> 5),
                                   std::int16_t(adds(a2, b2) >> 5), std::int16_t(adds(a3, b3) >> 5),
                                   std::int16_t(subs(a3, b3) >> 5), std::int16_t(subs(a2, b2) >> 5),
                                   std::int16_t(subs(a1, b1) >> 5), std::int16_t(subs(a0, b0) >> 5)};
        for (int r = 0; r < 8; ++r) {
            const int v = adds(y[r], 128);
            out[r * stride + c] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
}
#endif

#if defined(__SSE2__)
// Writes 64 samples, eight per row, stride bytes apart. For a block with only a DC value of 80,
// the row pass gives 320 across row 0, and the column pass (320 + 16) >> 5 = 10, so every sample
// is 10 + 128 = 138.
void inverseDct(std::int16_t* blkT, std::uint8_t* out, int stride) {
    __m128i rows[8];
    rowPass(blkT, rows);
    transpose8(rows);
    idctColumns(rows, out, stride);
}
#else
// The rows are transformed in place and must all be done first, because each column reads one
// value from every row.
void inverseDct(std::int16_t* blk, std::uint8_t* out, int stride) {
    for (int r = 0; r < 8; ++r) idctRow(blk + r * 8, rowTables[rowTableOf[r]]);
    idctColumns(blk, out, stride);
}
#endif

// Where the k-th coefficient in zig-zag order is stored in a block.
constexpr std::array<std::uint8_t, 64> storeOrder = [] {
    std::array<std::uint8_t, 64> o{};
    for (int k = 0; k < 64; ++k) {
        const int n = zigzag[k];
        // Row 0, column 1 is n = 1 and goes to place 8 in a transposed block. Place 0 is the same
        // in both layouts, which lets decodeBlock store the DC value there directly.
        o[k] = static_cast<std::uint8_t>(transposedBlocks ? (n % 8) * 8 + n / 8 : n);
    }
    return o;
}();

// State of one decoding run. readMarkers fills in tables, frame and scan start, decode turns the
// coded bits into sample planes, and makePicture converts those to RGBA. The input bytes are
// borrowed and must outlive the run.
struct Decoder {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Kept by row * 8 + column, no longer in file order.
    std::array<std::array<std::uint16_t, 64>, 4> quant{};
    std::array<bool, 4> quantDefined{};
    std::array<Huffman, 4> dc, ac;
    bool haveFrame = false;
    int width = 0, height = 0;
    std::vector<Component> comps;
    // Counted in MCUs; 0 means that the data has no restart points.
    int restartInterval = 0;
    std::size_t scanStart = 0;

    static int be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }

    // Walks the segments up to the first scan header and succeeds only there. pos never passes
    // size, so the subtractions from size cannot wrap.
    bool readMarkers(std::uint32_t maxSide) {
        if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
        std::size_t pos = 2;
        for (;;) {
            if (size - pos < 4) return false;
            if (data[pos] != 0xFF) return false;
            const std::uint8_t marker = data[pos + 1];
            // Extra FF bytes may pad a marker; moving on by one makes the second FF the start of
            // the marker.
            if (marker == 0xFF) {
                ++pos;
                continue;
            }
            if (marker == 0xD9) return false;
            // The length includes its own two bytes but not the marker. A length of 67 means 65
            // bytes of content and a next segment at pos + 69.
            const std::size_t length = static_cast<std::size_t>(be16(data + pos + 2));
            if (length < 2 || length > size - pos - 2) return false;
            const std::uint8_t* seg = data + pos + 4;
            const std::size_t segLen = length - 2;
            const std::size_t next = pos + 2 + length;
            switch (marker) {
            case 0xC0:
            case 0xC1:
                if (!readFrame(seg, segLen, maxSide)) return false;
                break;
            case 0xC2:
            case 0xC3:
            case 0xC5:
            case 0xC6:
            case 0xC7:
            case 0xC9:
            case 0xCA:
            case 0xCB:
            case 0xCD:
            case 0xCE:
            case 0xCF: return false;
            // C4 lies among the frame markers but carries Huffman tables. A table sent again
            // before the scan replaces the earlier one.
            case 0xC4:
                if (!readHuffman(seg, segLen)) return false;
                break;
            case 0xDB:
                if (!readQuant(seg, segLen)) return false;
                break;
            case 0xDD:
                if (segLen < 2) return false;
                restartInterval = be16(seg);
                break;
            case 0xDA:
                if (!readScan(seg, segLen)) return false;
                scanStart = next;
                return true;
            default: break;
            }
            pos = next;
        }
    }

    // Reads sample depth, height, width and three bytes per component. Size limits are applied
    // here, before any memory depends on the dimensions.
    bool readFrame(const std::uint8_t* s, std::size_t n, std::uint32_t maxSide) {
        if (n < 6 || s[0] != 8) return false;
        const std::uint32_t h = static_cast<std::uint32_t>(be16(s + 1));
        const std::uint32_t w = static_cast<std::uint32_t>(be16(s + 3));
        if (h == 0 || w == 0 || h > maxSide || w > maxSide || std::uint64_t(w) * h > maxPixels) return false;
        const int count = s[5];
        if (count != 1 && count != 3) return false;
        if (n < 6 + std::size_t(count) * 3) return false;
        comps.clear();
        comps.resize(count);
        for (int i = 0; i < count; ++i) {
            const std::uint8_t* c = s + 6 + i * 3;
            comps[i].id = c[0];
            comps[i].h = c[1] >> 4;
            comps[i].v = c[1] & 15;
            comps[i].quant = c[2];
            // Factors of 1 or 2 keep the divisions in makePicture exact, and the table number must
            // stay within the four slots.
            if (comps[i].h < 1 || comps[i].h > 2 || comps[i].v < 1 || comps[i].v > 2 || comps[i].quant > 3)
                return false;
        }
        width = static_cast<int>(w);
        height = static_cast<int>(h);
        haveFrame = true;
        return true;
    }

    // One segment may hold several tables, each with a class and number byte, 16 counts and then
    // as many symbols as the counts add up to.
    bool readHuffman(const std::uint8_t* s, std::size_t n) {
        std::size_t p = 0;
        while (p < n) {
            if (n - p < 17) return false;
            const int cls = s[p] >> 4, id = s[p] & 15;
            if (cls > 1 || id > 3) return false;
            int total = 0;
            for (int i = 0; i < 16; ++i) total += s[p + 1 + i];
            // 256 is the capacity of the symbols array that buildHuffman copies into.
            if (total > 256 || n - p - 17 < std::size_t(total)) return false;
            Huffman& t = cls == 0 ? dc[id] : ac[id];
            if (!buildHuffman(t, s + p + 1, s + p + 17, total)) return false;
            p += 17 + total;
        }
        return true;
    }

    // Takes any number of 65-byte tables with 8-bit entries; 16-bit entries are refused. The file
    // order is undone here, so lookups go by natural position.
    bool readQuant(const std::uint8_t* s, std::size_t n) {
        std::size_t p = 0;
        while (p < n) {
            if (n - p < 65) return false;
            if ((s[p] >> 4) != 0 || (s[p] & 15) > 3) return false;
            const int id = s[p] & 15;
            for (int k = 0; k < 64; ++k) quant[id][zigzag[k]] = s[p + 1 + k];
            quantDefined[id] = true;
            p += 65;
        }
        return true;
    }

    bool readScan(const std::uint8_t* s, std::size_t n) {
        if (!haveFrame || n < 1) return false;
        const int count = s[0];
        // The one scan has to contain all the frame's components, since decoding stops after it.
        if (count != static_cast<int>(comps.size()) || n < 1 + std::size_t(count) * 2 + 3) return false;
        std::vector<bool> seen(comps.size(), false);
        for (int i = 0; i < count; ++i) {
            const int sel = s[1 + i * 2];
            const int tables = s[2 + i * 2];
            auto it = std::find_if(comps.begin(), comps.end(), [&](const Component& c) { return c.id == sel; });
            if (it == comps.end()) return false;
            if ((tables >> 4) > 3 || (tables & 15) > 3) return false;
            it->dcTable = tables >> 4;
            it->acTable = tables & 15;
            seen[it - comps.begin()] = true;
        }
        // Catches a component listed twice or two sharing an id: either way some component is left
        // unmarked.
        if (std::find(seen.begin(), seen.end(), false) != seen.end()) return false;
        const std::uint8_t* tail = s + 1 + count * 2;
        // The scan must cover coefficients 0 to 63 at full precision, which rules out the partial
        // scans of progressive files.
        if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) return false;
        return true;
    }

    // Reads one DC difference, then pairs of zero run and value, and multiplies each by its
    // quantizer while storing it. blk needs 16-byte alignment in the SSE2 build.
    bool decodeBlock(Bits& bits, Component& c, std::int16_t* blk) {
#if defined(__SSE2__)
        // Only coded coefficients are stored below, so leftovers from the previous block must be
        // cleared.
        for (int i = 0; i < 8; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(blk + i * 8), _mm_setzero_si128());
#else
        std::memset(blk, 0, 64 * sizeof(std::int16_t));
#endif
        const Huffman& dct = dc[c.dcTable];
        const Huffman& act = ac[c.acTable];
        const std::uint16_t* q = quant[c.quant].data();
        const int s = decodeSymbol(bits, dct) & 15;
        // Damaged data may push the predictor anywhere; it wraps like the 32-bit sum it is.
        c.predictor = static_cast<int>(static_cast<std::uint32_t>(c.predictor) +
                                       static_cast<std::uint32_t>(extend(bits.get(s), s)));
        blk[0] = static_cast<std::int16_t>(static_cast<std::int64_t>(c.predictor) * q[0]);
        int k = 1;
        while (k < 64) {
            const std::int32_t fa = act.fastAc[bits.peek(fastBits)];
            if (fa) {
                // Code and value bits are consumed in one step; run and value come out of the
                // packed entry.
                bits.consume(fa & 0xFF);
                k += (fa >> 8) & 0xF;
                // A run near the end can push k to as much as 78. Clamping keeps the write inside
                // the block, and the loop then ends.
                const int at = k > 63 ? 63 : k;
                blk[storeOrder[at]] = static_cast<std::int16_t>((fa >> 16) * q[zigzag[at]]);
                ++k;
                continue;
            }
            const int sym = decodeSymbol(bits, act);
            // End of block: the remaining coefficients stay zero.
            if (sym == 0x00) break;
            if (sym == 0xF0) {
                k += 16;
                continue;
            }
            k += sym >> 4;
            const int size = sym & 15;
            const int value = extend(bits.get(size), size);
            const int at = k > 63 ? 63 : k;
            blk[storeOrder[at]] = static_cast<std::int16_t>(value * q[zigzag[at]]);
            ++k;
        }
        return true;
    }

    std::optional<Pixels> decode(std::uint32_t maxSide) {
        if (!readMarkers(maxSide)) return std::nullopt;
        for (const Component& c : comps) {
            // A scan may name a table that no segment delivered, which can be known only after all
            // headers are read.
            if (!quantDefined[c.quant] || !dc[c.dcTable].defined || !ac[c.acTable].defined) return std::nullopt;
        }
        int hmax = 1, vmax = 1;
        // A lone component is coded one block after another whatever its sampling factors say, so
        // they are ignored here and in the loops below.
        const bool single = comps.size() == 1;
        if (!single) {
            for (const Component& c : comps) {
                hmax = std::max(hmax, c.h);
                vmax = std::max(vmax, c.v);
            }
        }
        const int mcuW = 8 * hmax, mcuH = 8 * vmax;
        // Rounded up, since partial units at the edges are coded whole: a width of 100 with
        // 16-pixel units needs 7 columns, 112 pixels.
        const int mcuCols = (width + mcuW - 1) / mcuW, mcuRows = (height + mcuH - 1) / mcuH;
        std::uint64_t blocksPerMcu = 0;
        for (const Component& c : comps) blocksPerMcu += single ? 1 : std::uint64_t(c.h) * c.v;
        const std::uint64_t blocks = blocksPerMcu * std::uint64_t(mcuCols) * std::uint64_t(mcuRows);
        // A block takes at least two bits, one for each of its two shortest codes, so a byte holds
        // at most four blocks. Headers promising more than the data can hold are refused before
        // the planes are allocated.
        if ((std::uint64_t(size) - scanStart) * 4 < blocks) return std::nullopt;
        for (Component& c : comps) {
            const int bh = single ? 1 : c.h, bv = single ? 1 : c.v;
            // Planes cover whole units, so blocks at the right and bottom edges fit without
            // clipping.
            c.planeWidth = mcuCols * 8 * bh;
            c.planeHeight = mcuRows * 8 * bv;
            c.plane.reset(new std::uint8_t[std::size_t(c.planeWidth) * c.planeHeight]);
            c.predictor = 0;
        }

        Bits bits{data, size, scanStart};
        alignas(16) std::int16_t blk[64];
        long mcuIndex = 0;
        for (int my = 0; my < mcuRows; ++my) {
            for (int mx = 0; mx < mcuCols; ++mx, ++mcuIndex) {
                // At a restart the reader skips to the next marker D0 to D7, wherever damage left
                // it, and continues behind it with DC prediction from zero. If there is none, pos
                // moves to the end and the rest decodes from zero bits.
                if (restartInterval > 0 && mcuIndex > 0 && mcuIndex % restartInterval == 0) {
                    std::size_t p = bits.pos;
                    while (p + 1 < size && !(data[p] == 0xFF && data[p + 1] >= 0xD0 && data[p + 1] <= 0xD7)) ++p;
                    bits.pos = p + 1 < size ? p + 2 : size;
                    bits.reset();
                    for (Component& c : comps) c.predictor = 0;
                }
                // The bits arrive in exactly this order, components and then their blocks row by
                // row, so the loops cannot be rearranged.
                for (Component& c : comps) {
                    const int bh = single ? 1 : c.h, bv = single ? 1 : c.v;
                    for (int by = 0; by < bv; ++by) {
                        for (int bx = 0; bx < bh; ++bx) {
                            decodeBlock(bits, c, blk);
                            // For h = 2, unit 3 and second block, px is (3 * 2 + 1) * 8 = 56.
                            const int px = (mx * bh + bx) * 8, py = (my * bv + by) * 8;
                            inverseDct(blk, &c.plane[std::size_t(py) * c.planeWidth + px], c.planeWidth);
                        }
                    }
                }
            }
        }
        return makePicture(hmax, vmax);
    }

    // Crops the planes to the picture size and sets alpha to 255 throughout. A single component is
    // copied to red, green and blue.
    Pixels makePicture(int hmax, int vmax) {
        Pixels out;
        out.width = width;
        out.height = height;
        out.rgba.resize(std::size_t(width) * height * 4);
        std::uint8_t* o = out.rgba.data();
        if (comps.size() == 1) {
            const Component& c = comps[0];
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* row = &c.plane[std::size_t(std::min(c.planeHeight - 1, y)) * c.planeWidth];
                for (int x = 0; x < width; ++x, o += 4) {
                    const std::uint8_t g = row[std::min(c.planeWidth - 1, x)];
                    o[0] = o[1] = o[2] = g;
                    o[3] = 255;
                }
            }
            return out;
        }
        // Each component's samples repeated to the picture's size, one row at a time.
        std::vector<std::uint8_t> rows[3];
        for (int i = 0; i < 3; ++i) rows[i].resize(width);
        const std::uint8_t* line[3];
        for (int y = 0; y < height; ++y) {
            for (int i = 0; i < 3; ++i) {
                const Component& c = comps[i];
                // How many picture pixels one sample spans, 1 or 2 in each direction. Dividing y
                // by fy repeats whole rows.
                const int fy = vmax / c.v, fx = hmax / c.h;
                const std::uint8_t* src = &c.plane[std::size_t(std::min(c.planeHeight - 1, y / fy)) * c.planeWidth];
                // Planes are at least as wide as the picture divided by the factor.
                if (fx == 1) {
                    // Full-width channels are read straight from the plane without a copy.
                    line[i] = src;
                    continue;
                }
                std::uint8_t* dst = rows[i].data();
                line[i] = dst;
                const int half = width / 2;
                int k = 0;
#if defined(__SSE2__)
                // Doubles 16 samples into 32 pixels at a time; the bound on half keeps the writes
                // within the row. The loop below finishes the remainder.
                for (; k + 16 <= half; k += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * k), _mm_unpacklo_epi8(v, v));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * k + 16), _mm_unpackhi_epi8(v, v));
                }
#endif
                for (; k < half; ++k) {
                    const std::uint8_t v = src[k];
                    dst[2 * k] = v;
                    dst[2 * k + 1] = v;
                }
                // An odd width leaves one pixel without a partner: with width 5 the pairs fill 0
                // to 3, and pixel 4 takes sample 2.
                if (width & 1) dst[width - 1] = src[half];
            }
            const std::uint8_t* yr = line[0];
            const std::uint8_t* cb = line[1];
            const std::uint8_t* cr = line[2];
            for (int x = 0; x < width; ++x) {
                const int Y = yr[x], B = cb[x], R = cr[x];
                // Integer YCbCr to RGB, with the offset of 128 folded into the constants. Red uses
                // 359 / 256, about 1.402: Y = 100 and R = 228 give 100 + 319 - 179 = 240.
                const int r = Y + ((R * 359) >> 8) - 179;
                const int g = Y - ((1408 * B + 2928 * R - 556896) >> 12);
                const int b = Y + ((B * 227) >> 7) - 227;
                // Sums can leave 0..255, and without the clamp a channel would spill into its
                // neighbours' bits.
                const std::uint32_t pixel = std::uint32_t(std::min(std::max(r, 0), 255)) |
                                            (std::uint32_t(std::min(std::max(g, 0), 255)) << 8) |
                                            (std::uint32_t(std::min(std::max(b, 0), 255)) << 16) | 0xFF000000u;
                // Little-endian: red lands in the first byte.
                std::memcpy(o + x * 4, &pixel, 4);
            }
            o += std::size_t(width) * 4;
        }
        return out;
    }
};

} // namespace

// Every call has its own Decoder on the stack. An empty span is refused by the size test in
// readMarkers before data is read.
std::optional<Pixels> decodeJpeg(std::span<const std::byte> bytes, std::uint32_t maxSide) {
    Decoder d;
    d.data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    d.size = bytes.size();
    return d.decode(maxSide);
}

} // namespace ts2::tga
