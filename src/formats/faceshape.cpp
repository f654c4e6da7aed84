/*
 * Turns face shape bytes into keyed lists of point pairs and back. Reading takes the keys, then
 * the point pool, then one list of pool indices per key, and resolves the indices at once, so the
 * resulting shape holds plain coordinates. Writing first feeds the points of all lists through a
 * PointPool, which merges near-equal ones, and emits bytes once the pool is complete, because the
 * pool comes before the lists in the file.
 */
#include "formats/faceshape.hpp"

#include "formats/binary_reader.hpp"
#include "formats/byte_append.hpp"

#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>
#include <unordered_map>

namespace ts2::faceshape {
namespace {

constexpr std::uint32_t poolTag = 0x6B657965;
constexpr std::uint32_t listsTag = 0x6D737472;
constexpr std::uint32_t dataTag = 0x64617461;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("face shape: " + what); }

float readFloat(BinaryReader& r) {
    const std::uint32_t bits = r.readU32();
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Refuses a count of size-byte items that the bytes left can't hold, before a caller sizes a
// vector by it. With 30 bytes left and 12-byte points, 30 / 12 = 2, so a count of 3 fails.
std::uint16_t readCount16(BinaryReader& r, std::uint64_t size) {
    const std::uint16_t n = r.readU16();
    if (n > r.remaining() / size) throw std::runtime_error(fmt::format("BinaryReader: bad count {}", n));
    return n;
}

void appendU16(std::vector<std::byte>& out, std::uint32_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte((v >> 8) & 0xFF));
}

void appendFloat(std::vector<std::byte>& out, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    appendU32(out, bits);
}

// The pool of distinct points: a point within 1e-4 of a pooled one on every axis
// reuses the lowest such index. Small coordinates go through a hash grid so that
// faces of thousands of points are not compared pairwise.
class PointPool {
public:
    // Gives the index of a pooled point close to p, or adds p. A reused point keeps the
    // coordinates it was first added with, so p may shift slightly in the written file.
    std::uint32_t add(const std::array<float, 3>& p) {
        const bool small = std::fabs(p[0]) < 100 && std::fabs(p[1]) < 100 && std::fabs(p[2]) < 100;
        std::int64_t best = -1;
        if (small) {
            const auto c = cellOf(p);
            // Cells are as wide as the tolerance, so a close point lies in the same or an
            // adjoining cell; the second ring leaves room for rounding.
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dz = -2; dz <= 2; ++dz) {
                        const auto it = grid_.find(keyOf(c[0] + dx, c[1] + dy, c[2] + dz));
                        if (it == grid_.end()) continue;
                        // Cells aren't visited in index order, so the lowest match has to be
                        // tracked.
                        for (std::uint32_t i : it->second)
                            if (close(points_[i], p) && (best < 0 || i < best)) best = i;
                    }
            // A small point can still match one filed as large: 99.99999 and 100.0 are within the
            // tolerance but on either side of the limit.
            for (std::uint32_t i : large_)
                if (close(points_[i], p) && (best < 0 || i < best)) best = i;
        } else {
            // Indices ascend here, so the first hit is already the lowest.
            for (std::uint32_t i = 0; i < points_.size(); ++i)
                if (close(points_[i], p)) {
                    best = i;
                    break;
                }
        }
        if (best >= 0) return static_cast<std::uint32_t>(best);
        // The pool size is written in 16 bits, which allows 65535 points. Testing after the search
        // lets a full pool still serve points it already holds.
        if (points_.size() > 0xFFFE) fail("too many distinct points to write");
        const auto index = static_cast<std::uint32_t>(points_.size());
        points_.push_back(p);
        if (small) {
            const auto c = cellOf(p);
            grid_[keyOf(c[0], c[1], c[2])].push_back(index);
        } else {
            large_.push_back(index);
        }
        return index;
    }
    const std::vector<std::array<float, 3>>& points() const { return points_; }

private:
    static bool close(const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::fabs(a[0] - b[0]) < 1e-4f && std::fabs(a[1] - b[1]) < 1e-4f && std::fabs(a[2] - b[2]) < 1e-4f;
    }
    static std::array<std::int64_t, 3> cellOf(const std::array<float, 3>& p) {
        return {static_cast<std::int64_t>(std::floor(p[0] / 1e-4)), static_cast<std::int64_t>(std::floor(p[1] / 1e-4)),
                static_cast<std::int64_t>(std::floor(p[2] / 1e-4))};
    }
    // Packs three cell numbers into one key. Coordinates below 100 give cells -1000000 to 999999;
    // with the search's two extra cells and the offset of 1048576 that is 48574 to 2048577, under
    // 2^21 = 2097152, so different cells never share a key. A higher limit or narrower cells would
    // need this checked again.
    static std::uint64_t keyOf(std::int64_t x, std::int64_t y, std::int64_t z) {
        // Cells of coordinates below 100 fit 21 bits each with room to spare.
        auto part = [](std::int64_t v) { return static_cast<std::uint64_t>(v + (1 << 20)) & 0x1FFFFF; };
        return (part(x) << 42) | (part(y) << 21) | part(z);
    }

    std::vector<std::array<float, 3>> points_;
    // Indices of small points by cell. Each index in points_ is either here or in large_.
    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> grid_;
    std::vector<std::uint32_t> large_;
};

} // namespace

// The result points into lists, so it is good until that vector changes.
const PointList* FaceShape::findPoint(std::uint8_t k0, std::uint8_t k1, std::uint8_t k2) const {
    for (const PointList& l : lists)
        if (l.key[0] == k0 && l.key[1] == k1 && l.key[2] == k2) return &l;
    return nullptr;
}

FaceShape readFaceShape(std::span<const std::byte> bytes) {
    BinaryReader r = readerOf(bytes);
    FaceShape s;
    s.version = r.readU32();
    if (s.version < 3 || s.version > 5) fail(fmt::format("version {} not read", s.version));
    const std::uint32_t count = r.readCount(4);
    std::vector<std::array<std::uint8_t, 3>> keys(count);
    for (auto& k : keys) {
        // A braced list is evaluated left to right, so the bytes land in key order. The fourth
        // byte is passed over.
        k = {r.readU8(), r.readU8(), r.readU8()};
        r.readU8();
    }
    if (r.readU32() != poolTag) fail("no point pool");
    const std::uint16_t n = readCount16(r, 12);
    std::vector<std::array<float, 3>> pool(n);
    for (auto& p : pool)
        for (float& c : p) {
            c = readFloat(r);
            if (!std::isfinite(c)) fail("a point that isn't a number");
        }
    if (r.readU32() != listsTag) fail("no point lists");
    for (const auto& key : keys) {
        const std::uint16_t c = readCount16(r, 2);
        PointList list;
        list.key = key;
        list.pairs.resize(c / 2);
        // Even positions give a pair's first point, odd ones its second. With a count of 5 there
        // are 2 pairs, and the fifth index is read and checked but not kept.
        for (std::uint32_t i = 0; i < c; ++i) {
            const std::uint16_t index = r.readU16();
            if (index >= n) fail("point past the pool");
            if (i / 2 >= list.pairs.size()) continue;
            PointPair& pair = list.pairs[i / 2];
            if (i % 2 == 0) {
                pair.first = pool[index];
            } else {
                // The second point is flat, so the pooled third coordinate is left out.
                pair.second = {pool[index][0], pool[index][1]};
            }
        }
        if (s.version < 5 && key[0] == 5)
            for (PointPair& pair : list.pairs) pair.first = {0, 0, 0};
        // Dropped after its indices are read, so the next list starts at the right byte.
        if (s.version == 3 && key[0] == 4 && key[1] == 1 && key[2] == 15) continue;
        s.lists.push_back(std::move(list));
    }
    if (r.readU32() != dataTag) fail("no data tag");
    return s;
}

// The output is version 5 whatever shape.version says.
std::vector<std::byte> writeFaceShape(const FaceShape& shape) {
    PointPool pool;
    std::vector<std::vector<std::uint16_t>> indices;
    for (const PointList& l : shape.lists) {
        // Each pair writes two indices, so 32767 pairs make 65534, which still fits the 16-bit
        // count.
        if (l.pairs.size() > 0x7FFF) fail("a mesh with too many points to write");
        std::vector<std::uint16_t>& list = indices.emplace_back();
        for (const PointPair& p : l.pairs) {
            list.push_back(static_cast<std::uint16_t>(pool.add(p.first)));
            list.push_back(static_cast<std::uint16_t>(pool.add({p.second[0], p.second[1], 0.0f})));
        }
    }
    std::vector<std::byte> out;
    appendU32(out, 5);
    appendU32(out, static_cast<std::uint32_t>(shape.lists.size()));
    for (const PointList& l : shape.lists) {
        for (std::uint8_t k : l.key) out.push_back(std::byte(k));
        out.push_back(std::byte{0});
    }
    appendU32(out, poolTag);
    appendU16(out, static_cast<std::uint32_t>(pool.points().size()));
    for (const auto& p : pool.points())
        for (float c : p) appendFloat(out, c);
    appendU32(out, listsTag);
    for (const auto& list : indices) {
        appendU16(out, static_cast<std::uint32_t>(list.size()));
        for (std::uint16_t i : list) appendU16(out, i);
    }
    appendU32(out, dataTag);
    return out;
}

} // namespace ts2::faceshape
