/*
 * Reads and writes three list records that share one frame: a 64-byte block, two words, a class
 * name, a count and then the entries. Each reader skips the block and the words, insists on the
 * class name, and tests the count against the bytes left before it builds the list. Each writer
 * emits the header through writeClassHeader with version 1 and then the entries in the field order
 * its reader expects. Fence posts and walls keep their list order, while the string map is keyed
 * by id in memory and sorted by name when written.
 */
#include "formats/lot_layers.hpp"

#include "formats/binary_reader.hpp"
#include "formats/lot_grid.hpp"
#include "formats/record_reading.hpp"
#include "formats/record_writer.hpp"

#include <algorithm>
#include <stdexcept>

namespace ts2::lotrecords {

namespace {

// The type and the version are not checked: only the class name tells the record.
void skipHeadWords(BinaryReader& r) {
    r.skip(64);
    r.readU32();
    r.readU32();
}

// The length is a single byte here, and a name of another length simply compares unequal.
void readShortClassName(BinaryReader& r, std::string_view expected, const char* error) {
    const std::uint8_t length = r.readU8();
    if (r.readBytes(length) != expected) throw std::runtime_error(error);
}

// Going through unsigned char makes bytes from 128 up sort after ASCII even where char is signed.
int foldedByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? u + ('a' - 'A') : u;
}

// Byte order with ASCII letters folded; a name that is a prefix of the other comes first.
int compareFolded(const std::string& a, const std::string& b) {
    // "Oak" and "oak2" agree over the three shared bytes, so the length decides and "Oak" comes
    // first.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = foldedByte(a[i]) - foldedByte(b[i]);
        if (d != 0) return d;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

StringMap readStringMap(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    skipHeadWords(r);
    if (r.readString() != "cStringMap") throw std::runtime_error("cStringMap: unexpected class name");
    const std::uint32_t count = r.readU32();
    // An entry takes at least 7 bytes: 1 for the name, 2 for the id and 4 for the use count.
    if (count > r.remaining() / 7) throw std::runtime_error("cStringMap: too many entries");
    StringMap map;
    for (std::uint32_t i = 0; i < count; ++i) {
        StringMapEntry entry;
        entry.name = r.readString();
        const std::uint16_t id = r.readU16();
        entry.useCount = r.readU32();
        // When an id occurs twice, the later entry replaces the earlier one.
        map[id] = std::move(entry);
    }
    return map;
}

std::vector<std::byte> writeStringMap(const StringMap& map) {
    // Pointers into the map are sorted instead of copies of the entries; they stay valid because
    // the map is not changed here.
    std::vector<const std::pair<const std::uint16_t, StringMapEntry>*> order;
    order.reserve(map.size());
    for (const auto& e : map) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(),
                     [](auto* a, auto* b) { return compareFolded(a->second.name, b->second.name) < 0; });
    // Sorting has put equal names side by side, so comparing neighbours finds every clash.
    for (std::size_t i = 1; i < order.size(); ++i)
        if (compareFolded(order[i - 1]->second.name, order[i]->second.name) == 0)
            throw std::runtime_error("cStringMap: two entries with one name");

    std::vector<std::byte> out;
    writeClassHeader(out, kStringMapType, 1, "cStringMap");
    checkListLength(order.size());
    appendU32(out, static_cast<std::uint32_t>(order.size()));
    for (const auto* e : order) {
        appendVarLength(out, e->second.name.size());
        appendBytes(out, e->second.name);
        appendU16(out, e->first);
        appendU32(out, e->second.useCount);
    }
    return out;
}

std::vector<FencePost> readFencePostLayer(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    skipHeadWords(r);
    readShortClassName(r, "cFencePostLayer", "cFencePostLayer: unexpected class name");
    const std::uint32_t count = r.readU32();
    // A post is four 4-byte fields. Dividing the remaining bytes avoids a product that could
    // overflow, and the test runs before the vector is allocated.
    if (count > r.remaining() / 16) throw std::runtime_error("cFencePostLayer: too many posts");
    std::vector<FencePost> posts(count);
    for (auto& p : posts) {
        p.level = readI32(r);
        p.x = readF32(r);
        p.y = readF32(r);
        p.fenceId = r.readU32();
    }
    return posts;
}

std::vector<std::byte> writeFencePostLayer(const std::vector<FencePost>& posts) {
    std::vector<std::byte> out;
    writeClassHeader(out, kFencePostLayerType, 1, "cFencePostLayer");
    checkListLength(posts.size());
    // Room for the count word and 16 bytes a post, on top of the header already written.
    out.reserve(out.size() + 4 + posts.size() * 16);
    appendU32(out, static_cast<std::uint32_t>(posts.size()));
    for (const auto& p : posts) {
        appendI32(out, p.level);
        appendF32(out, p.x);
        appendF32(out, p.y);
        appendU32(out, p.fenceId);
    }
    return out;
}

std::vector<WallLayerEntry> readWallLayer(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    skipHeadWords(r);
    readShortClassName(r, "cWallLayer", "cWallLayer: unexpected class name");
    const std::uint32_t count = r.readU32();
    // An entry takes 4 + 4 + 2 + 2 = 12 bytes.
    if (count > r.remaining() / 12) throw std::runtime_error("cWallLayer: too many entries");
    // A list and not a map: entries that repeat a wallId are all kept, in record order.
    std::vector<WallLayerEntry> entries(count);
    for (auto& e : entries) {
        e.wallId = readI32(r);
        e.type = readI32(r);
        e.frontPattern = r.readU16();
        e.backPattern = r.readU16();
    }
    return entries;
}

std::vector<std::byte> writeWallLayer(const std::vector<WallLayerEntry>& entries) {
    std::vector<std::byte> out;
    writeClassHeader(out, kWallLayerType, 1, "cWallLayer");
    checkListLength(entries.size());
    out.reserve(out.size() + 4 + entries.size() * 12);
    appendU32(out, static_cast<std::uint32_t>(entries.size()));
    // The field order and widths must match readWallLayer.
    for (const auto& e : entries) {
        appendI32(out, e.wallId);
        appendI32(out, e.type);
        appendU16(out, e.frontPattern);
        appendU16(out, e.backPattern);
    }
    return out;
}

} // namespace ts2::lotrecords
