/*
 * Reads a whole scenegraph record into typed blocks and writes such a record back to bytes.
 * readRecord takes the links and the list of block ids, then lets readBlock pick one reader
 * function per id; writeRecord does the reverse through BlockWriter. Each block's writer repeats
 * the field order of its reader, so a change to one side needs the same change on the other.
 * Fields without a known meaning are kept as raw values, and input that could not be reproduced is
 * refused with an exception. One RecordReader or RecordWriter serves one record, since its tallies
 * cover the record as a whole.
 */
#include "formats/scenegraph_record.hpp"

#include "formats/byte_append.hpp"

#include <fmt/format.h>

#include <bit>
#include <limits>
#include <stdexcept>

namespace ts2::scenegraph {

namespace {

constexpr std::uint32_t kVersionedMark = 0xFFFF0001;
// 256 MiB, compared with the sum of element count times element size over the counted lists of one
// record.
constexpr std::uint64_t kMemoryBudget = 0x10000000;
// The check is depth_ > 15 with the root at depth 0, so 16 levels of data values pass and a 17th
// fails.
constexpr int kMaxRecordDepth = 15;
// Counted over the whole record, so several data list blocks share these 65536 values.
constexpr std::uint32_t kMaxRecordValues = 0x10000;

// Sizes of the viewer tails that are copied as plain bytes. The size is not stored in the record,
// so reader and writer must both take it from here.
constexpr std::size_t kViewerFixedSize = 155;
constexpr std::size_t kRecursiveViewerFixedSize = 64;
constexpr const char* kRecursiveViewerClass = "cViewerRefNodeRecursive";

// Being noreturn lets value-returning functions such as readBlock end in a call to it.
[[noreturn]] void recordFail(std::string_view detail) {
    throw std::runtime_error(fmt::format("scenegraph record: {}", detail));
}

// ---------------------------------------------------------------- reading

class RecordReader {
public:
    explicit RecordReader(std::span<const std::byte> bytes) : r_(readerOf(bytes)) {}

    // Gives out the same cursor that the methods below use, so reads through either advance a
    // single position.
    BinaryReader& raw() { return r_; }

    std::uint8_t u8() { return r_.readU8(); }
    std::uint16_t u16() { return r_.readU16(); }
    std::uint32_t u32() { return r_.readU32(); }

    // Only the shortest length form is taken: a longer one would not write back.
    std::string string() {
        std::uint64_t length = 0;
        int used = 0;
        for (;;) {
            const std::uint8_t b = r_.readU8();
            // Seven bits per byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300.
            length |= std::uint64_t(b & 0x7F) << (7 * used);
            ++used;
            if (!(b & 0x80)) break;
            // Five bytes carry up to 35 bits, which is why the length is held in 64 bits. A fifth
            // byte that still asks for another is refused.
            if (used == 5) throw std::runtime_error("BinaryReader: bad string length");
        }
        int shortest = 1;
        // Counts the bytes the length needs: 300 >> 7 is 2, so it needs two. The bytes 0x85 0x00
        // also mean 5, but use two where one is enough, and are refused.
        for (std::uint64_t v = length >> 7; v != 0; v >>= 7) ++shortest;
        if (used != shortest) recordFail("a text length stored in a longer form than the game writes");
        return r_.readBytes(length);
    }

    BlockHeader header(std::string_view expected, std::uint32_t lowest, std::uint32_t highest) {
        BlockHeader h;
        h.className = string();
        h.blockId = u32();
        h.version = u32();
        // The class is compared before the version, so a misplaced read is reported as the wrong
        // class and not as an odd version number.
        if (h.className != expected) recordFail(fmt::format("expected {}, found {}", expected, h.className));
        if (h.version < lowest || h.version > highest)
            recordFail(fmt::format("{} version {} not read", h.className, h.version));
        return h;
    }
    // For blocks read in exactly one version.
    BlockHeader header(std::string_view expected, std::uint32_t version) { return header(expected, version, version); }

    // A list count checked against the bytes left; counted lists also take
    // their share of the record's memory budget.
    std::uint32_t count(std::uint64_t divisor, std::uint64_t elementMemory) {
        const std::uint32_t n = r_.readCount(divisor);
        if (elementMemory != 0) {
            // The product is formed in 64 bits, so a large 32-bit count can't wrap past the check.
            // The tally is not lowered again when a list is done.
            memory_ += std::uint64_t(n) * elementMemory;
            if (memory_ > kMemoryBudget) recordFail("lists that would take more memory than a record can hold");
        }
        return n;
    }

    // Reads a counted list by calling readOne once per element, in stored order. The divisor is a
    // number of stored bytes per element and must not exceed the smallest size an element can
    // have, or valid lists of small elements would be refused.
    template <class T, class F>
    void list(std::vector<T>& out, std::uint64_t divisor, F&& readOne) {
        const std::uint32_t n = count(divisor, sizeof(T));
        out.clear();
        // Reserving comes after count() has checked the number against both the input and the
        // memory budget, so a false count fails before it can cause a huge allocation.
        out.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) out.push_back(readOne());
    }

    std::vector<std::byte> blob() {
        // Goes past count() and its budget, since these bytes take no more room in memory than
        // they did in the input.
        const std::uint32_t n = r_.readCount(1);
        auto s = r_.view(n);
        return {s.begin(), s.end()};
    }

    std::vector<std::uint16_t> u16List() {
        std::vector<std::uint16_t> out;
        list(out, 2, [&] { return u16(); });
        return out;
    }
    std::vector<std::string> stringList() {
        std::vector<std::string> out;
        list(out, 1, [&] { return string(); });
        return out;
    }
    std::vector<NodeRef> refList() {
        std::vector<NodeRef> out;
        // Two flag bytes and a four-byte index make 6 bytes per reference.
        list(out, 6, [&] {
            NodeRef ref;
            ref.flag1 = u8();
            ref.flag2 = u8();
            ref.index = u32();
            return ref;
        });
        return out;
    }

    // Reads one data value and, for kind 7, its children by recursion. The kind byte alone decides
    // what follows the name, so an unknown kind can't be skipped and ends the read.
    RecordValue value() {
        if (depth_ > kMaxRecordDepth) recordFail("data list too deep");
        if (values_ >= kMaxRecordValues) recordFail("too many data values");
        ++values_;
        RecordValue v;
        v.kind = u8();
        v.name = string();
        switch (v.kind) {
        case 1: v.integer = u8(); break;
        case 2: v.integer = u32(); break;
        case 3:
        case 4:
        case 5:
        case 8:
            // Kinds 3, 4 and 5 hold one, two and three words, and kind 8 holds four. The writer
            // checks for the same numbers.
            v.words.resize(v.kind == 8 ? 4 : v.kind - 2);
            for (auto& w : v.words) w = u32();
            break;
        case 6: v.text = string(); break;
        case 7:
            ++depth_;
            // The smallest child takes 3 bytes: its kind, the length byte of an empty name, and a
            // one-byte value.
            list(v.children, 3, [&] { return value(); });
            --depth_;
            break;
        case 9: v.bytes = blob(); break;
        default: recordFail(fmt::format("unknown data value type {}", v.kind));
        }
        return v;
    }

    // Reads a point count, a corner count, then the points and the corners. A mesh without points
    // is stored as the single zero count, so no corner count may be read in that case.
    BoundingMesh boundingMesh() {
        BoundingMesh m;
        const std::uint32_t points = u32();
        if (points == 0) return m;
        const std::uint32_t corners = u32();
        // Both counts are checked before either vector is resized: 12 bytes for a point of three
        // floats, 2 for a corner.
        r_.checkCount(points, 12);
        r_.checkCount(corners, 2);
        m.points.resize(std::size_t(points) * 3);
        // The bits are carried over and not converted, so writing gives the same four bytes.
        for (float& f : m.points) f = std::bit_cast<float>(u32());
        m.indices.resize(corners);
        for (auto& c : m.indices) c = u16();
        return m;
    }

private:
    BinaryReader r_;
    // memory_ and values_ only grow during a record, while depth_ goes back down after each list
    // of children.
    std::uint64_t memory_ = 0;
    int depth_ = 0;
    std::uint32_t values_ = 0;
};

// The graph part recurs inside several blocks, and its version is fixed at 4 because other
// versions may be laid out differently.
ObjectGraphPart readGraph(RecordReader& in) {
    ObjectGraphPart g;
    g.header = in.header("cObjectGraphNode", 4);
    g.refs = in.refList();
    g.name = in.string();
    return g;
}

// The composition header wraps a complete graph part, and the child references come after it.
CompositionPart readComposition(RecordReader& in) {
    CompositionPart c;
    c.header = in.header("cCompositionTreeNode", 11);
    c.graph = readGraph(in);
    c.children = in.refList();
    return c;
}

ResourcePart readResource(RecordReader& in) {
    ResourcePart p;
    p.header = in.header("cSGResource", 2);
    p.name = in.string();
    return p;
}

TransformNodeBlock readTransform(RecordReader& in) {
    TransformNodeBlock t;
    t.header = in.header("cTransformNode", 7);
    t.composition = readComposition(in);
    // Translation and rotation are held as raw words, not floats, so no arithmetic can disturb
    // them on the way back out.
    for (auto& w : t.translation) w = in.u32();
    for (auto& w : t.rotation) w = in.u32();
    t.u32Value = in.u32();
    return t;
}

// The front shared by shape and light references. Class name and version range come from the
// caller, as only the outermost header differs between the two.
RenderablePart readRenderable(RecordReader& in, std::string_view className, std::uint32_t lowest,
                              std::uint32_t highest) {
    RenderablePart p;
    p.header = in.header(className, lowest, highest);
    p.renderable = in.header("cRenderableNode", 5);
    p.bounded = in.header("cBoundedNode", 5);
    p.transform = readTransform(in);
    p.u16Value = in.u16();
    p.names = in.stringList();
    p.u32Value = in.u32();
    p.u8Value = in.u8();
    return p;
}

ResourceNodeBlock readResourceNodeBlock(RecordReader& in) {
    ResourceNodeBlock b;
    b.header = in.header("cResourceNode", 7);
    // Kept as the byte found and not turned into a bool, so a value such as 2 is written back as
    // 2.
    b.hasResource = in.u8();
    if (b.hasResource != 0) {
        b.resource = readResource(in);
        b.composition = readComposition(in);
    } else {
        b.graph = readGraph(in);
    }
    // These two fields follow whichever branch was taken.
    b.u8Value = in.u8();
    b.u32Value = in.u32();
    return b;
}

DataListBlock readDataListBlock(RecordReader& in) {
    DataListBlock b;
    b.header = in.header("cDataListExtension", 1);
    b.extension = in.header("cExtension", 3);
    b.root = in.value();
    return b;
}

BoneDataBlock readBoneDataBlock(RecordReader& in) {
    BoneDataBlock b;
    // Versions 4 and 5 are read alike; the header keeps the number for writing.
    b.header = in.header("cBoneDataExtension", 4, 5);
    b.extension = in.header("cExtension", 3);
    for (auto& w : b.words) w = in.u32();
    return b;
}

// Reads the common front, the shape references, the values with their names in version 21, and
// then a counted run of bytes with one last word.
ShapeRefBlock readShapeRefBlock(RecordReader& in) {
    ShapeRefBlock b;
    b.renderable = readRenderable(in, "cShapeRefNode", 20, 21);
    b.shapeRefs = in.refList();
    b.u32Value = in.u32();
    in.list(b.values, 4, [&] { return in.u32(); });
    if (b.renderable.header.version == 21) {
        // No count is stored for the names. They come after the complete list of values, one for
        // each: with 3 values, three words are followed by three strings.
        b.valueNames.reserve(b.values.size());
        for (std::size_t i = 0; i < b.values.size(); ++i) b.valueNames.push_back(in.string());
    }
    b.data = in.blob();
    b.tailValue = in.u32();
    return b;
}

LightRefBlock readLightRefBlock(RecordReader& in) {
    LightRefBlock b;
    b.renderable = readRenderable(in, "cLightRefNode", 10, 10);
    b.u8Value1 = in.u8();
    b.u8Value2 = in.u8();
    b.u32Value = in.u32();
    b.u16Value = in.u16();
    return b;
}

// Handles both viewer classes, which differ in the outer header, in a flag and a name, and in the
// size of the tail. readRenderable can't be used because a base header stands between the outer
// header and cRenderableNode.
ViewerRefBlock readViewerRefBlock(RecordReader& in, bool recursive) {
    ViewerRefBlock b;
    b.header = recursive ? in.header(kRecursiveViewerClass, 1) : in.header("cViewerRefNode", 13);
    b.base = in.header("cViewerRefNodeBase", 5);
    b.renderable = in.header("cRenderableNode", 5);
    b.bounded = in.header("cBoundedNode", 5);
    b.transform = readTransform(in);
    b.u16Value = in.u16();
    b.names = in.stringList();
    b.u32Value = in.u32();
    b.u8Value = in.u8();
    if (recursive) {
        b.recursiveFlag = in.u8();
        b.recursiveName = in.string();
    }
    // Viewing the tail also moves the cursor past it, and the bytes are then copied into the block
    // so that it doesn't depend on the input buffer.
    auto fixed = in.raw().view(recursive ? kRecursiveViewerFixedSize : kViewerFixedSize);
    b.fixed.assign(fixed.begin(), fixed.end());
    return b;
}

GeometryNodeBlock readGeometryNodeBlock(RecordReader& in) {
    GeometryNodeBlock b;
    b.header = in.header("cGeometryNode", 12);
    // Here the graph part comes before the resource part; in a shape block the resource comes
    // first.
    b.graph = readGraph(in);
    b.resource = readResource(in);
    b.u16Value = in.u16();
    b.u32Value = in.u32();
    b.u8Value = in.u8();
    return b;
}

ShapeBlock readShapeBlock(RecordReader& in) {
    ShapeBlock b;
    b.header = in.header("cShape", 8);
    b.resource = readResource(in);
    b.referent = in.header("cReferentNode", 1);
    b.graph = readGraph(in);
    in.list(b.values, 4, [&] { return in.u32(); });
    // The smallest item is a named one with an empty name: 4 + 1 + 1 = 6 bytes. An unnamed item
    // takes 10.
    in.list(b.items, 6, [&] {
        RecordShapeItem item;
        item.value = in.u32();
        item.named = in.u8();
        if (item.named != 0) {
            item.name = in.string();
        } else {
            item.u8Value = in.u8();
            item.index = in.u32();
        }
        return item;
    });
    // Two empty strings, one byte, an empty name list and a word: 1 + 1 + 1 + 4 + 4 = 11 bytes at
    // least.
    in.list(b.parts, 11, [&] {
        RecordShapePart part;
        part.name = in.string();
        part.material = in.string();
        part.u8Value = in.u8();
        part.names = in.stringList();
        part.u32Value = in.u32();
        return part;
    });
    return b;
}

// Reads five kinds of counted lists, then one bounding mesh, then a counted list of further
// meshes. No part stores its byte length, so a field read wrongly shifts everything after it.
GeometryDataBlock readGeometryDataBlock(RecordReader& in) {
    GeometryDataBlock b;
    b.header = in.header("cGeometryDataContainer", 4);
    b.resource = readResource(in);
    in.list(b.elements, 28, [&] {
        RecordElement e;
        for (auto& w : e.words) w = in.u32();
        e.data = in.blob();
        e.indices = in.u16List();
        return e;
    });
    in.list(b.linkages, 24, [&] {
        RecordLinkage l;
        l.elementIndices = in.u16List();
        l.u32Value1 = in.u32();
        l.u32Value2 = in.u32();
        for (auto& a : l.aliases) a = in.u16List();
        return l;
    });
    in.list(b.groups, 17, [&] {
        RecordGroup g;
        g.kind = in.u32();
        g.linkage = in.u32();
        g.name = in.string();
        g.indices = in.u16List();
        g.u32Value = in.u32();
        g.moreIndices = in.u16List();
        return g;
    });
    // Seven words of 4 bytes make the 28.
    in.list(b.transforms, 28, [&] {
        std::array<std::uint32_t, 7> t{};
        for (auto& w : t) w = in.u32();
        return t;
    });
    in.list(b.namePairs, 2, [&] {
        // The first string needs its own statement: the order in which arguments are evaluated is
        // not fixed, and reading both inside the constructor call could swap them.
        std::string first = in.string();
        return std::pair<std::string, std::string>(std::move(first), in.string());
    });
    b.boundingMesh = in.boundingMesh();
    // A mesh without points takes only its zero count, hence 4 bytes as the smallest size.
    in.list(b.jointMeshes, 4, [&] { return in.boundingMesh(); });
    return b;
}

MaterialBlock readMaterialBlock(RecordReader& in) {
    MaterialBlock b;
    b.header = in.header("cMaterialDefinition", 11);
    b.resource = readResource(in);
    b.description = in.string();
    b.materialType = in.string();
    // Properties stay in a list of pairs and not a map, so their order and repeated names survive
    // a round trip.
    in.list(b.properties, 2, [&] {
        std::string name = in.string();
        return std::pair<std::string, std::string>(std::move(name), in.string());
    });
    b.textureNames = in.stringList();
    return b;
}

// Picks the reader by the id from the record's type list. An unknown id fails the whole record:
// nothing read here tells how long a block is, so there is no way to step over one.
RecordBlock readBlock(RecordReader& in, std::uint32_t id) {
    switch (id) {
    case 0xE519C933: return readResourceNodeBlock(in);
    case 0x65246462: return readTransform(in);
    case 0x6A836D56: return readDataListBlock(in);
    case 0xE9075BC5: return readBoneDataBlock(in);
    case 0x65245517: return readShapeRefBlock(in);
    case 0x253D2018: return readLightRefBlock(in);
    case 0xDCA76DBB: return readViewerRefBlock(in, false);
    case 0x0C152B8E: return readViewerRefBlock(in, true);
    case 0x7BA3838C: return readGeometryNodeBlock(in);
    case 0xFC6EB1F7: return readShapeBlock(in);
    case 0xAC4F8687: return readGeometryDataBlock(in);
    case 0x49596978: return readMaterialBlock(in);
    default: recordFail(fmt::format("block type {} not read", id));
    }
}

// ---------------------------------------------------------------- writing

class RecordWriter {
public:
    // Finished bytes pile up here. A failed check throws, and writeRecord then returns nothing, so
    // a half-written buffer doesn't reach the caller.
    std::vector<std::byte> out;

    void u8(std::uint8_t v) { out.push_back(std::byte(v)); }
    void u16(std::uint16_t v) {
        // Low byte first, whatever the byte order of the machine.
        out.push_back(std::byte(v & 0xFF));
        out.push_back(std::byte(v >> 8));
    }
    void u32(std::uint32_t v) { appendU32(out, v); }

    void count(std::size_t n) {
        // A size beyond 32 bits is refused, because the cast below would silently cut it down.
        if (n > std::numeric_limits<std::uint32_t>::max()) recordFail("too many items to write");
        u32(static_cast<std::uint32_t>(n));
    }

    void string(std::string_view s) {
        if (s.size() > std::numeric_limits<std::uint32_t>::max()) recordFail("too many items to write");
        std::uint64_t n = s.size();
        // The loop body runs at least once, so an empty text still writes its zero length byte. A
        // length of 300 gives 0xAC, then 0x02. This is the shortest form, which the reader insists
        // on, and a 32-bit size never needs more than five bytes.
        do {
            const std::uint8_t b = n & 0x7F;
            n >>= 7;
            u8(n ? (b | 0x80) : b);
        } while (n);
        const auto* p = reinterpret_cast<const std::byte*>(s.data());
        out.insert(out.end(), p, p + s.size());
    }

    // The stored version goes out as it is, and where a layout depends on the version, the block's
    // writer looks at this same number.
    void header(const BlockHeader& h) {
        string(h.className);
        u32(h.blockId);
        u32(h.version);
    }

    void blob(std::span<const std::byte> b) {
        count(b.size());
        out.insert(out.end(), b.begin(), b.end());
    }

    void u16List(const std::vector<std::uint16_t>& v) {
        count(v.size());
        for (auto x : v) u16(x);
    }
    void stringList(const std::vector<std::string>& v) {
        count(v.size());
        for (const auto& s : v) string(s);
    }
    void refList(const std::vector<NodeRef>& v) {
        count(v.size());
        for (const NodeRef& ref : v) {
            u8(ref.flag1);
            u8(ref.flag2);
            u32(ref.index);
        }
    }

    // Writes a data value and its children under the same depth and number limits as the reader,
    // so a tree accepted here is not refused for its size when read again.
    void value(const RecordValue& v) {
        if (depth_ > kMaxRecordDepth) recordFail("data list too deep");
        if (values_ >= kMaxRecordValues) recordFail("too many data values");
        ++values_;
        // The number of words is implied by the kind and not stored. One too many or too few would
        // shift the rest of the record.
        auto floats = [&](std::size_t n) {
            if (v.words.size() != n) recordFail("a data value has the wrong number of floats");
        };
        // The kind and its word count are checked before the first byte of this value is written.
        switch (v.kind) {
        case 1:
        case 2:
        case 6:
        case 7:
        case 9: break;
        case 3: floats(1); break;
        case 4: floats(2); break;
        case 5: floats(3); break;
        case 8: floats(4); break;
        default: recordFail(fmt::format("unknown data value type {}", v.kind));
        }
        u8(v.kind);
        string(v.name);
        switch (v.kind) {
        // Kind 1 stores one byte, so only the low eight bits of integer go out.
        case 1: u8(static_cast<std::uint8_t>(v.integer)); break;
        case 2: u32(v.integer); break;
        case 6: string(v.text); break;
        case 7:
            count(v.children.size());
            ++depth_;
            for (const RecordValue& c : v.children) value(c);
            --depth_;
            break;
        case 9: blob(v.bytes); break;
        // Only kinds 3, 4, 5 and 8 get here, because the first switch has turned away unknown
        // ones.
        default:
            for (auto w : v.words) u32(w);
            break;
        }
    }

    void boundingMesh(const BoundingMesh& m) {
        // Points are a flat list of x, y, z, so a length that isn't a multiple of 3 has no valid
        // point count.
        if (m.points.size() % 3 != 0 || m.points.size() / 3 > std::numeric_limits<std::uint32_t>::max() ||
            m.indices.size() > std::numeric_limits<std::uint32_t>::max())
            recordFail("a bounding mesh that can't be stored");
        if (m.points.empty()) {
            // With zero points the reader looks for no corner count, so corners have no place in
            // the output and would be lost.
            if (!m.indices.empty()) recordFail("a bounding mesh with corners but no points can't be stored");
            u32(0);
            return;
        }
        u32(static_cast<std::uint32_t>(m.points.size() / 3));
        u32(static_cast<std::uint32_t>(m.indices.size()));
        for (float f : m.points) u32(std::bit_cast<std::uint32_t>(f));
        for (auto c : m.indices) u16(c);
    }

private:
    int depth_ = 0;
    std::uint32_t values_ = 0;
};

void writeGraph(RecordWriter& w, const ObjectGraphPart& g) {
    w.header(g.header);
    w.refList(g.refs);
    w.string(g.name);
}

void writeComposition(RecordWriter& w, const CompositionPart& c) {
    w.header(c.header);
    writeGraph(w, c.graph);
    w.refList(c.children);
}

void writeResource(RecordWriter& w, const ResourcePart& p) {
    w.header(p.header);
    w.string(p.name);
}

void writeTransform(RecordWriter& w, const TransformNodeBlock& t) {
    w.header(t.header);
    writeComposition(w, t.composition);
    for (auto x : t.translation) w.u32(x);
    for (auto x : t.rotation) w.u32(x);
    w.u32(t.u32Value);
}

// Covers the same span as readRenderable; fields particular to a shape or light reference are
// written by the caller afterwards.
void writeRenderable(RecordWriter& w, const RenderablePart& p) {
    w.header(p.header);
    w.header(p.renderable);
    w.header(p.bounded);
    writeTransform(w, p.transform);
    w.u16(p.u16Value);
    w.stringList(p.names);
    w.u32(p.u32Value);
    w.u8(p.u8Value);
}

// Visitor for std::visit with an overload for each block type it writes; a new type in the
// RecordBlock variant won't compile until it has one here. It holds a reference to the writer, so
// its output lands in the caller's buffer.
struct BlockWriter {
    RecordWriter& w;

    void operator()(const ResourceNodeBlock& b) {
        w.header(b.header);
        w.u8(b.hasResource);
        // Must stay the same test as in readResourceNodeBlock, since the byte just written tells
        // the reader which parts follow.
        if (b.hasResource != 0) {
            writeResource(w, b.resource);
            writeComposition(w, b.composition);
        } else {
            writeGraph(w, b.graph);
        }
        w.u8(b.u8Value);
        w.u32(b.u32Value);
    }
    void operator()(const TransformNodeBlock& b) { writeTransform(w, b); }
    void operator()(const DataListBlock& b) {
        w.header(b.header);
        w.header(b.extension);
        w.value(b.root);
    }
    void operator()(const BoneDataBlock& b) {
        w.header(b.header);
        w.header(b.extension);
        for (auto x : b.words) w.u32(x);
    }
    void operator()(const ShapeRefBlock& b) {
        const bool named = b.renderable.header.version == 21;
        // The reader takes as many names as there are values, so a different number would make it
        // read other fields as names or names as other fields.
        if (named && b.valueNames.size() != b.values.size()) recordFail("a shape reference needs one name per value");
        writeRenderable(w, b.renderable);
        w.refList(b.shapeRefs);
        w.u32(b.u32Value);
        w.count(b.values.size());
        for (auto v : b.values) w.u32(v);
        if (named)
            for (const auto& n : b.valueNames) w.string(n);
        w.blob(b.data);
        w.u32(b.tailValue);
    }
    void operator()(const LightRefBlock& b) {
        writeRenderable(w, b.renderable);
        w.u8(b.u8Value1);
        w.u8(b.u8Value2);
        w.u32(b.u32Value);
        w.u16(b.u16Value);
    }
    void operator()(const ViewerRefBlock& b) {
        // The class name decides here, as the block holds no other sign of which viewer it is.
        const bool recursive = b.header.className == kRecursiveViewerClass;
        const std::size_t fixedSize = recursive ? kRecursiveViewerFixedSize : kViewerFixedSize;
        // The tail has no stored length, so its size must be exact. The check stands before the
        // first write of this block.
        if (b.fixed.size() != fixedSize)
            recordFail(fmt::format("a fixed-size part has {} bytes, not {}", b.fixed.size(), fixedSize));
        w.header(b.header);
        w.header(b.base);
        w.header(b.renderable);
        w.header(b.bounded);
        writeTransform(w, b.transform);
        w.u16(b.u16Value);
        w.stringList(b.names);
        w.u32(b.u32Value);
        w.u8(b.u8Value);
        if (recursive) {
            w.u8(b.recursiveFlag);
            w.string(b.recursiveName);
        }
        w.out.insert(w.out.end(), b.fixed.begin(), b.fixed.end());
    }
    void operator()(const GeometryNodeBlock& b) {
        w.header(b.header);
        writeGraph(w, b.graph);
        writeResource(w, b.resource);
        w.u16(b.u16Value);
        w.u32(b.u32Value);
        w.u8(b.u8Value);
    }
    void operator()(const ShapeBlock& b) {
        w.header(b.header);
        writeResource(w, b.resource);
        w.header(b.referent);
        writeGraph(w, b.graph);
        w.count(b.values.size());
        for (auto v : b.values) w.u32(v);
        w.count(b.items.size());
        for (const auto& item : b.items) {
            w.u32(item.value);
            w.u8(item.named);
            // An item stores either a name or a byte with an index, never both; what the unused
            // members hold is not written.
            if (item.named != 0) {
                w.string(item.name);
            } else {
                w.u8(item.u8Value);
                w.u32(item.index);
            }
        }
        w.count(b.parts.size());
        for (const auto& part : b.parts) {
            w.string(part.name);
            w.string(part.material);
            w.u8(part.u8Value);
            w.stringList(part.names);
            w.u32(part.u32Value);
        }
    }
    void operator()(const GeometryDataBlock& b) {
        w.header(b.header);
        writeResource(w, b.resource);
        w.count(b.elements.size());
        for (const auto& e : b.elements) {
            for (auto x : e.words) w.u32(x);
            w.blob(e.data);
            w.u16List(e.indices);
        }
        w.count(b.linkages.size());
        for (const auto& l : b.linkages) {
            w.u16List(l.elementIndices);
            w.u32(l.u32Value1);
            w.u32(l.u32Value2);
            for (const auto& a : l.aliases) w.u16List(a);
        }
        w.count(b.groups.size());
        for (const auto& g : b.groups) {
            w.u32(g.kind);
            w.u32(g.linkage);
            w.string(g.name);
            w.u16List(g.indices);
            w.u32(g.u32Value);
            w.u16List(g.moreIndices);
        }
        w.count(b.transforms.size());
        for (const auto& t : b.transforms)
            for (auto x : t) w.u32(x);
        w.count(b.namePairs.size());
        for (const auto& [first, second] : b.namePairs) {
            w.string(first);
            w.string(second);
        }
        // The single mesh has no count in front of it, unlike the joint meshes after it.
        w.boundingMesh(b.boundingMesh);
        w.count(b.jointMeshes.size());
        for (const auto& m : b.jointMeshes) w.boundingMesh(m);
    }
    void operator()(const MaterialBlock& b) {
        w.header(b.header);
        writeResource(w, b.resource);
        w.string(b.description);
        w.string(b.materialType);
        // One count covers the pairs, so 3 properties are written as the number 3 and six strings.
        w.count(b.properties.size());
        for (const auto& [name, value] : b.properties) {
            w.string(name);
            w.string(value);
        }
        w.stringList(b.textureNames);
    }
};

} // namespace

// Reads links, block ids and blocks in that order, and returns a record only if the input is used
// up exactly. A failure at any point throws, so there are no partial records.
Record readRecord(std::span<const std::byte> bytes) {
    RecordReader in(bytes);
    BinaryReader& r = in.raw();
    Record rec;
    const std::uint32_t first = r.readU32();
    // The first word is either the mark, with the link count after it, or already the link count
    // itself.
    rec.versioned = first == kVersionedMark;
    const std::uint32_t linkCount = rec.versioned ? r.readU32() : first;
    // A link takes four words with the mark and three without it, as instanceHigh is then absent
    // and set to 0 below.
    r.checkCount(linkCount, rec.versioned ? 16 : 12);
    rec.links.resize(linkCount);
    for (Link& l : rec.links) {
        l.group = r.readU32();
        l.instance = r.readU32();
        l.instanceHigh = rec.versioned ? r.readU32() : 0;
        l.type = r.readU32();
    }
    const std::uint32_t blockCount = r.readCount(4);
    rec.blockTypes.resize(blockCount);
    for (auto& id : rec.blockTypes) id = r.readU32();
    // The ids stand together ahead of the blocks, so the full list must be read before the first
    // block can be.
    for (std::uint32_t id : rec.blockTypes) rec.blocks.push_back(readBlock(in, id));
    // Bytes left over have no place in Record and would vanish on writing, so they are an error.
    if (r.remaining() != 0) recordFail(fmt::format("{} bytes after the last block", r.remaining()));
    return rec;
}

std::vector<std::byte> writeRecord(const Record& rec) {
    // The count is written once, for the ids, and the reader expects that many blocks.
    if (rec.blocks.size() != rec.blockTypes.size()) recordFail("blocks and block types don't match");
    // The resource readers take at most kMaxLinks links; a record with more could not be read back.
    if (rec.links.size() > kMaxLinks) recordFail("too many links to write");
    RecordWriter w;
    if (rec.versioned) w.u32(kVersionedMark);
    w.count(rec.links.size());
    for (const Link& l : rec.links) {
        w.u32(l.group);
        w.u32(l.instance);
        // Without the mark the high part has no place in the format and is left out.
        if (rec.versioned) w.u32(l.instanceHigh);
        w.u32(l.type);
    }
    w.count(rec.blockTypes.size());
    for (auto id : rec.blockTypes) w.u32(id);
    BlockWriter blocks{w};
    for (const RecordBlock& b : rec.blocks) std::visit(blocks, b);
    // out is a member of a local object, so a plain return would copy the buffer; the move hands
    // it over.
    return std::move(w.out);
}

} // namespace ts2::scenegraph
