#include "formats/qfs.hpp"

#include "formats/byte_append.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

namespace ts2::qfs {

void fail(std::string_view text) { throw std::runtime_error(fmt::format("QFS: {}", text)); }

bool isCompressed(std::span<const std::byte> bytes) {
    return bytes.size() > 8 && bytes[4] == std::byte{0x10} && bytes[5] == std::byte{0xFB};
}

// ---------------------------------------------------------------------------------------------
// Unpacking

namespace {

constexpr std::size_t kHeaderSize = 9;

[[noreturn]] void failEarlyEnd() { fail("compressed data ends too early"); }

inline void copy8(std::uint8_t* to, const std::uint8_t* from) { std::memcpy(to, from, 8); }

// Copies a back-reference exactly, never writing past it. It may overlap what it produces: the
// bytes from the copy's source on then repeat every `distance` bytes, so each piece can take all
// that is final so far, and the pieces double in size without overlapping their source.
inline void copyBackExact(std::uint8_t* out, std::size_t distance, std::size_t length) {
    const std::uint8_t* const src = out - distance;
    if (distance >= length) {
        std::memcpy(out, src, length);
    } else if (distance == 1) {
        std::memset(out, *src, length);
    } else {
        while (length > 0) {
            const std::size_t piece = std::min(std::size_t(out - src), length);
            std::memcpy(out, src, piece);
            out += piece;
            length -= piece;
        }
    }
}

// The three command forms that copy bytes already produced, after up to three literals.
struct CopyCommand {
    std::size_t controls;
    std::size_t literals;
    std::size_t length;
    std::size_t distance;
};

// How many control bytes a copy command with this first byte (below 0xE0) has.
inline std::size_t copyControls(std::uint32_t b0) { return b0 < 0x80 ? 2 : b0 < 0xC0 ? 3 : 4; }

// Reads a copy command whose control bytes are all there.
inline CopyCommand readCopyCommand(const std::uint8_t* in) {
    const std::uint32_t b0 = in[0];
    if (b0 < 0x80) return {2, b0 & 3, ((b0 >> 2) & 7) + 3, ((b0 & 0x60) << 3) + in[1] + 1};
    const std::uint32_t b1 = in[1];
    if (b0 < 0xC0) return {3, b1 >> 6, (b0 & 0x3F) + 4, ((b1 & 0x3F) << 8) + in[2] + 1};
    return {4, b0 & 3, ((b0 & 0x0C) << 6) + in[3] + 5, ((b0 & 0x10) << 12) + (b1 << 8) + in[2] + 1};
}

// The unpacking state: the input still to read and the output still to fill.
struct Unpacker {
    const std::uint8_t* in;
    const std::uint8_t* inEnd;
    std::uint8_t* outBegin;
    std::uint8_t* out;
    std::uint8_t* outEnd;

    // Bulk decoding while both sides have room for whole-word copies: literals are stored four
    // at a time and short copies eight at a time, writing a little past what a command produces;
    // the next commands rewrite those bytes. The pointers stay in locals and each command is
    // checked once against the slack. Anything that needs care (the ending command, a damaged
    // command, a long literal run near the ends) is left, unread, to decodeOne.
    void decodeBulk() {
        // 4 control bytes and 4 literal bytes; 3 literals and a copy of 16, rounded up.
        if (inEnd - in < 8 || outEnd - out < 32) return;
        const std::uint8_t* const inLast = inEnd - 8;
        std::uint8_t* const outLast = outEnd - 32;
        const std::uint8_t* ip = in;
        std::uint8_t* op = out;
        std::uint8_t* const ob = outBegin;
        while (ip <= inLast && op <= outLast) {
            const std::uint8_t* const command = ip;
            const std::uint32_t b0 = ip[0];
            std::size_t literals, length, distance;
            // Branches rather than selects: in real data the forms follow each other regularly
            // enough for the predictor, and a select would lengthen the chain from one command
            // to the next.
            if (b0 < 0x80) {
                literals = b0 & 3;
                length = ((b0 >> 2) & 7) + 3;
                distance = ((b0 & 0x60) << 3) + ip[1] + 1;
                ip += 2;
            } else if (b0 < 0xC0) {
                const std::uint32_t b1 = ip[1];
                literals = b1 >> 6;
                length = (b0 & 0x3F) + 4;
                distance = ((b1 & 0x3F) << 8) + ip[2] + 1;
                ip += 3;
            } else if (b0 < 0xE0) {
                literals = b0 & 3;
                length = ((b0 & 0x0C) << 6) + ip[3] + 5;
                distance = ((b0 & 0x10) << 12) + (std::uint32_t(ip[1]) << 8) + ip[2] + 1;
                ip += 4;
            } else {
                if (b0 >= 0xFC) break;
                const std::size_t count = ((b0 & 0x1F) << 2) + 4;
                if (std::size_t(inEnd - ip) < count + 1 + 16 || std::size_t(outEnd - op) < count + 16) break;
                for (std::size_t i = 0; i < count; i += 16) std::memcpy(op + i, ip + 1 + i, 16);
                ip += count + 1;
                op += count;
                continue;
            }
            std::memcpy(op, ip, 4);
            std::uint8_t* const copyTo = op + literals;
            if (distance > std::size_t(copyTo - ob)) [[unlikely]] {
                ip = command;
                break;
            }
            const std::uint8_t* const src = copyTo - distance;
            if ((distance >= 8) & (length <= 8)) [[likely]] {
                copy8(copyTo, src);
            } else if ((distance >= 8) & (length <= 16)) {
                // Each 8-byte piece reads only bytes that are final before it is written.
                copy8(copyTo, src);
                copy8(copyTo + 8, src + 8);
            } else {
                const std::size_t room = std::size_t(outEnd - copyTo);
                if (length > room) {
                    ip = command;
                    break;
                }
                // Whole 16-byte pieces only from far enough back: a piece that reads bytes
                // stored a moment ago waits for those stores, and short periods go faster
                // as copies that double in size.
                if (distance >= 64 && length + 16 <= room) {
                    for (std::size_t i = 0; i < length; i += 16) std::memcpy(copyTo + i, src + i, 16);
                } else {
                    copyBackExact(copyTo, distance, length);
                }
            }
            ip += literals;
            op = copyTo + length;
        }
        in = ip;
        out = op;
    }

    // Decodes one command of any form with every bound checked; true when the output is full.
    bool decodeOne() {
        if (in == inEnd) failEarlyEnd();
        const std::uint32_t b0 = in[0];
        if (b0 >= 0xE0) {
            // A literal run, or the ending command with its last literals.
            ++in;
            const bool ending = b0 >= 0xFC;
            copyLiterals(ending ? (b0 & 3) : ((b0 & 0x1F) << 2) + 4);
            if (out == outEnd) return true;
            if (ending) fail(fmt::format("stream ended after {} of {} bytes", out - outBegin, outEnd - outBegin));
            return false;
        }
        if (std::size_t(inEnd - in) < copyControls(b0)) failEarlyEnd();
        const auto [controls, literals, length, distance] = readCopyCommand(in);
        in += controls;
        copyLiterals(literals);
        if (distance > std::size_t(out - outBegin)) fail("back-reference points before start of output");
        if (length > std::size_t(outEnd - out)) fail("back-reference overflows output");
        copyBackExact(out, distance, length);
        out += length;
        return out == outEnd;
    }

    void copyLiterals(std::size_t count) {
        if (std::size_t(inEnd - in) < count) failEarlyEnd();
        if (std::size_t(outEnd - out) < count) fail("literal run overflows output");
        std::memcpy(out, in, count);
        in += count;
        out += count;
    }
};

} // namespace

std::vector<std::byte> decompress(std::span<const std::byte> bytes) {
    if (!isCompressed(bytes)) fail("missing 0x10FB signature");
    const auto* raw = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t expected = (std::size_t(raw[6]) << 16) | (std::size_t(raw[7]) << 8) | raw[8];
    std::vector<std::byte> result(expected);
    if (expected == 0) return result;

    auto* const outBegin = reinterpret_cast<std::uint8_t*>(result.data());
    Unpacker u{raw + kHeaderSize, raw + bytes.size(), outBegin, outBegin, outBegin + expected};
    for (;;) {
        u.decodeBulk();
        if (u.out == u.outEnd) return result;
        if (u.decodeOne()) return result;
    }
}

// ---------------------------------------------------------------------------------------------
// Packing

namespace {

constexpr std::size_t kMaxInput = 0xFFFFFF;
constexpr std::size_t kFastThreshold = 250000;
// The hash table has 2^10 to 2^16 heads, about two per input byte: most resources are a few
// hundred bytes, and clearing a table sized for 16 MiB would cost them more than the packing.
constexpr unsigned kMinHashBits = 10;
constexpr unsigned kMaxHashBits = 16;
constexpr std::size_t kChainCount = 131072;
constexpr std::uint64_t kChainMask = kChainCount - 1;
constexpr std::uint64_t kWindow = 0x1FFFF;
constexpr std::uint64_t kMaxMatch = 1028;
// How many earlier positions one search looks at. Without a cap, input made of few distinct
// byte triples makes every search walk the whole window.
constexpr int kMaxCandidates = 256;

struct AlignedDelete {
    void operator()(std::int32_t* p) const { ::operator delete[](p, std::align_val_t{32}); }
};
// Input positions, -1 for none. Inputs are below 16 MiB, so 32 bits hold them, and the smaller
// tables keep more of the chains in the cache.
using PositionTable = std::unique_ptr<std::int32_t[], AlignedDelete>;

// A table of positions, every entry -1.
PositionTable emptyPositions(std::size_t count) {
    auto* p = static_cast<std::int32_t*>(::operator new[](count * sizeof(std::int32_t), std::align_val_t{32}));
    std::memset(p, 0xFF, count * sizeof(std::int32_t));
    return PositionTable(p);
}

inline std::uint64_t load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

} // namespace

// The encoder's state for one call of compress: hash chains over the window and the commands
// written so far.
struct MatchFinder {
    std::span<const std::uint8_t> input;
    bool fast = false;
    unsigned hashShift = 32 - kMaxHashBits; // 32 minus the hash's bits
    PositionTable heads;
    PositionTable chain;
    std::vector<std::byte> output;
    std::uint64_t position = 0;
    std::uint64_t literalStart = 0;
    std::uint64_t pendingLiterals = 0;

    explicit MatchFinder(std::span<const std::uint8_t> bytes)
        : input(bytes), fast(bytes.size() > kFastThreshold),
          hashShift(32 - std::clamp<unsigned>(unsigned(std::bit_width(bytes.size())) + 1, kMinHashBits, kMaxHashBits)),
          heads(emptyPositions(std::size_t{1} << (32 - hashShift))),
          // Positions index the chain by their low 17 bits, so a short input never reaches
          // past its own length.
          chain(emptyPositions(std::min<std::size_t>(std::max<std::size_t>(bytes.size(), 1), kChainCount))) {
        // Room for the header, filled in when the commands are done.
        output.reserve(bytes.size() + bytes.size() / 100 + 16);
        output.resize(kHeaderSize);
    }

    // Multiplicative hashing spreads the three bytes at p (zeros past the end) over however
    // many bits the table has.
    std::uint32_t hashAt(std::uint64_t p) const {
        const std::uint64_t n = input.size();
        const std::uint8_t* at = input.data() + p;
        std::uint32_t v;
        if (p + 2 < n) [[likely]] {
            v = at[0] | (std::uint32_t(at[1]) << 8) | (std::uint32_t(at[2]) << 16);
        } else {
            v = at[0] | (p + 1 < n ? std::uint32_t(at[1]) << 8 : 0);
        }
        return (v * 0x9E3779B1u) >> hashShift;
    }

    void insert(std::uint64_t p, std::uint32_t h) {
        chain[p & kChainMask] = heads[h];
        heads[h] = static_cast<std::int32_t>(p);
    }

    void put(std::uint32_t b) { output.push_back(std::byte(b & 0xFF)); }

    void putLiterals(std::uint64_t count) {
        const auto* src = reinterpret_cast<const std::byte*>(input.data() + literalStart);
        output.insert(output.end(), src, src + count);
        literalStart += count;
        pendingLiterals -= count;
    }

    // Writes waiting literals as runs of 4 to 112 bytes; 0 to 3 stay waiting.
    void flushLiterals() {
        while (pendingLiterals > 3) {
            const std::uint64_t run = std::min<std::uint64_t>(pendingLiterals & ~std::uint64_t{3}, 112);
            put(0xE0 + std::uint32_t(run / 4) - 1);
            putLiterals(run);
        }
    }

    std::uint64_t matchLength(std::uint64_t q, std::uint64_t p, std::uint64_t maxLength) const {
        const std::uint8_t* a = input.data() + q;
        const std::uint8_t* b = input.data() + p;
        std::uint64_t m = 0;
        while (m + 8 <= maxLength) {
            const std::uint64_t diff = load64(a + m) ^ load64(b + m);
            if (diff != 0) return m + (std::countr_zero(diff) >> 3);
            m += 8;
        }
        while (m < maxLength && a[m] == b[m]) ++m;
        return m;
    }

    static std::int64_t cost(std::uint64_t distance, std::uint64_t length) {
        if (distance <= 1024) return length <= 10 ? 2 : length <= 67 ? 3 : 4;
        if (distance <= 16384) return length <= 67 ? 3 : 4;
        return 4;
    }

    void writeMatch(std::uint64_t length, std::int64_t cost, std::uint64_t distance) {
        flushLiterals();
        const auto n = std::uint32_t(pendingLiterals);
        const auto o = std::uint32_t(distance - 1);
        const auto l = std::uint32_t(length);
        if (cost == 2) {
            put(((o >> 3) & 0xE0) + ((l - 3) << 2) + n);
            put(o);
        } else if (cost == 3) {
            put(0x80 + (l - 4));
            put((n << 6) + (o >> 8));
            put(o);
        } else {
            put(0xC0 + ((o >> 16) << 4) + (((l - 5) >> 8) << 2) + n);
            put(o >> 8);
            put(o);
            put(l - 5);
        }
        putLiterals(n);
    }

    void encode() {
        const std::uint64_t size = input.size();
        const std::uint8_t* in = input.data();
        while (position < size) {
            const std::uint64_t p = position;
            const std::uint32_t h = hashAt(p);
            const auto windowStart = static_cast<std::int32_t>(p > kWindow ? p - kWindow : 0);
            const std::uint64_t maxLength = std::min(size - p, kMaxMatch);

            std::uint64_t bestLength = 2;
            std::int64_t bestCost = 2;
            std::uint64_t bestDistance = 0;
            int candidates = 0;
            // Within the loop bestLength stays below maxLength, so p + bestLength is in the input:
            // a match as long as the rest of the input (or the longest a command holds) ends it.
            for (std::int32_t q = maxLength > bestLength ? heads[h] : -1;
                 q >= windowStart && candidates < kMaxCandidates;
                 q = chain[std::uint64_t(q) & kChainMask], ++candidates) {
                const auto uq = std::uint64_t(q);
                if (in[uq + bestLength] != in[p + bestLength]) continue;
                const std::uint64_t m = matchLength(uq, p, maxLength);
                if (m <= bestLength) continue;
                const std::uint64_t d = p - uq;
                const std::int64_t k = cost(d, m);
                if (std::int64_t(m) - k > std::int64_t(bestLength) - bestCost) {
                    bestLength = m;
                    bestCost = k;
                    bestDistance = d;
                    if (bestLength >= maxLength) break;
                }
            }

            if (std::int64_t(bestLength) > bestCost) {
                writeMatch(bestLength, bestCost, bestDistance);
                insert(p, h);
                if (!fast)
                    for (std::uint64_t i = p + 1; i < p + bestLength; ++i) insert(i, hashAt(i));
                position += bestLength;
                literalStart += bestLength;
            } else {
                insert(p, h);
                ++position;
                ++pendingLiterals;
            }
        }
        flushLiterals();
        put(0xFC + std::uint32_t(pendingLiterals));
        putLiterals(pendingLiterals);
    }
};

std::vector<std::byte> compress(std::span<const std::byte> bytes) {
    if (bytes.size() > kMaxInput) fail(fmt::format("input of {} bytes is too large to compress", bytes.size()));
    MatchFinder finder({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    finder.encode();

    std::vector<std::byte> result = std::move(finder.output);
    std::vector<std::byte> header;
    appendU32(header, std::uint32_t(result.size()));
    header.push_back(std::byte{0x10});
    header.push_back(std::byte{0xFB});
    const auto n = std::uint32_t(bytes.size());
    header.push_back(std::byte((n >> 16) & 0xFF));
    header.push_back(std::byte((n >> 8) & 0xFF));
    header.push_back(std::byte(n & 0xFF));
    std::copy(header.begin(), header.end(), result.begin());
    return result;
}

} // namespace ts2::qfs
