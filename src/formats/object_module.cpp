/*
 * Reads and writes object modules, their group lists and the object type table, all of which start
 * with a 64-byte header. Modules and groups have two readers each: a lenient one that fills the
 * content types, throws on bad input and ignores trailing bytes, and a full one that returns empty
 * for anything its writer could not give back byte for byte. The full readers therefore keep the
 * header and the stored order of lists, and the writers emit fields in the order the readers take
 * them. A change to one side of such a pair needs the same change on the other.
 */
#include "formats/object_module.hpp"

#include "formats/byte_append.hpp"
#include "formats/record_writer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace ts2::objm {
namespace {

constexpr std::size_t kHeaderSize = 64;
// Caps the lenient module reader only; the full reader limits its wait table by the data alone.
constexpr std::uint32_t kMaxWaitEntries = 0x7FFF;

BinaryReader afterHeader(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    r.skip(kHeaderSize);
    return r;
}

// Keeps the header bytes as they are, so that a writer can put them back unchanged.
Header readHeader(BinaryReader& r) {
    Header h;
    const auto v = r.view(kHeaderSize);
    std::copy(v.begin(), v.end(), h.begin());
    return h;
}

void appendText(std::vector<std::byte>& out, std::string_view text) {
    appendVarLength(out, text.size());
    appendBytes(out, text);
}

// Counts are stored in 32 bits, so a longer list throws here instead of being written with a
// truncated count.
void appendCount(std::vector<std::byte>& out, std::size_t count) {
    if (count > std::numeric_limits<std::uint32_t>::max())
        throw std::runtime_error("ObjM: a list is too long to write");
    appendU32(out, static_cast<std::uint32_t>(count));
}

// Accepted full-module versions: 148 to 216 without 191 to 196.
bool fullVersionKnown(std::uint32_t v) { return v >= 148 && v <= 216 && !(v >= 191 && v <= 196); }

} // namespace

// Stores the prefix and version without checking them, so versions the full reader refuses still
// load here.
content::ObjectModule readObjectModule(std::span<const std::byte> bytes) {
    auto r = afterHeader(bytes);
    content::ObjectModule m;
    m.prefix = r.readU32();
    m.version = r.readU32();
    if (r.readU32() != kResourceType) throw std::runtime_error("ObjM: bad magic");
    const std::uint32_t count = r.readU32();
    // Dividing what remains avoids overflow: a count of 0x20000000 times 8 would wrap to 0 in 32
    // bits and pass. The check also comes before reserve, so a bad count cannot ask for a huge
    // allocation.
    if (count > r.remaining() / 8) throw std::runtime_error("ObjM: object count exceeds data");
    m.objectIds.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = r.readU32();
        // With a repeated id the last type wins in the map, while objectIds keeps every occurrence
        // in file order.
        m.typeOf[id] = r.readU32();
        m.objectIds.push_back(id);
    }
    // A module that ends after its objects is accepted and has an empty wait table.
    if (r.remaining() < 4) return m;
    const std::uint32_t waits = r.readU32();
    if (waits > kMaxWaitEntries || waits > r.remaining() / 4) throw std::runtime_error("ObjM: wait table exceeds data");
    m.waitTable.reserve(waits);
    for (std::uint32_t i = 0; i < waits; ++i) {
        // Each entry takes four bytes, of which the first two are kept as a signed number, so
        // 0xFFFF becomes -1.
        m.waitTable.push_back(static_cast<std::int16_t>(r.readU16()));
        r.skip(2);
    }
    return m;
}

content::ObjectModuleGroups readGroups(std::span<const std::byte> bytes) {
    auto r = afterHeader(bytes);
    content::ObjectModuleGroups g;
    g.version = r.readU32();
    if (g.version != 1 && g.version != 2)
        throw std::runtime_error(fmt::format("ObjM groups: unknown version {}", g.version));
    // 8 bytes is the least a group takes: its id and the count of an empty list.
    const std::uint32_t count = r.readCount(8);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t id = r.readU32();
        const std::uint32_t n = r.readCount(2);
        std::vector<std::int16_t> values;
        values.reserve(n);
        for (std::uint32_t k = 0; k < n; ++k) values.push_back(static_cast<std::int16_t>(r.readU16()));
        // A later group with the same id replaces the earlier one; readGroupsFull keeps both.
        g.groups[id] = std::move(values);
    }
    if (g.version == 1) r.readCount(4); // a trailing list the game no longer uses
    return g;
}

// Encodes the length again and compares sizes, so it returns false when the stored length used
// more bytes than the writer would. If a 5-byte text has a one-byte length, 6 bytes must have been
// read; a length padded to two bytes makes 7 and fails.
bool readTextExact(BinaryReader& r, std::string& out) {
    const auto start = r.position;
    out = r.readString();
    std::vector<std::byte> prefix;
    appendVarLength(prefix, out.size());
    return r.position - start == prefix.size() + out.size();
}

// Each early return guards something the writer fixes or cannot hold: the two zero words, the
// known versions, the shortest text lengths and the end of the data. To get the same bytes back,
// pass the version read here to writeObjectModule.
std::optional<ObjectModuleFull> readObjectModuleFull(std::span<const std::byte> bytes) {
    try {
        auto r = readerOf(bytes);
        ObjectModuleFull m;
        m.header = readHeader(r);
        if (r.readU32() != 0) return std::nullopt;
        m.version = r.readU32();
        if (!fullVersionKnown(m.version)) return std::nullopt;
        // Versions 148 to 190 end after the text; 197 to 216 continue with the groups.
        m.oldLayout = m.version <= 190;
        if (r.readU32() != kResourceType) return std::nullopt;

        const std::uint32_t objects = r.readCount(8);
        m.objects.reserve(objects);
        for (std::uint32_t i = 0; i < objects; ++i) {
            ObjectModuleFull::Object o;
            o.objectId = r.readU32();
            o.typeId = r.readU32();
            m.objects.push_back(o);
        }
        const std::uint32_t waits = r.readCount(4);
        m.waitTable.reserve(waits);
        // All 32 bits are kept here, unlike in readObjectModule, because the upper half has to be
        // written back too.
        for (std::uint32_t i = 0; i < waits; ++i) m.waitTable.push_back(r.readU32());
        m.tally = r.readU32();
        const std::uint32_t numbers = r.readCount(4);
        m.numbers.reserve(numbers);
        for (std::uint32_t i = 0; i < numbers; ++i) m.numbers.push_back(r.readU32());
        if (r.readU32() != 0) return std::nullopt;
        if (!readTextExact(r, m.text)) return std::nullopt;

        if (!m.oldLayout) {
            const std::uint32_t groups = r.readCount(8);
            m.groups.reserve(groups);
            for (std::uint32_t i = 0; i < groups; ++i) {
                ObjectModuleFull::Group g;
                g.groupId = r.readU32();
                // An entry takes at least 5 bytes: a four-byte id and one byte for the length of
                // an empty name.
                const std::uint32_t entries = r.readCount(5);
                g.entries.reserve(entries);
                for (std::uint32_t k = 0; k < entries; ++k) {
                    ObjectModuleFull::GroupEntry e;
                    e.objectId = r.readU32();
                    if (!readTextExact(r, e.name)) return std::nullopt;
                    g.entries.push_back(std::move(e));
                }
                m.groups.push_back(std::move(g));
            }
        }
        // Leftover bytes have no place in the result and would be lost on writing.
        if (r.remaining() != 0) return std::nullopt;
        // Running out of data inside the reader arrives as a runtime_error and also means empty;
        // other exceptions, such as a failed allocation, still reach the caller.
        return m;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::vector<std::byte> writeObjectModule(const ObjectModuleFull& m) { return writeObjectModule(m, kWrittenVersion); }

// The version argument alone picks the layout; m.version and m.oldLayout are not looked at, so a
// module read in one version can be written in another.
std::vector<std::byte> writeObjectModule(const ObjectModuleFull& m, std::uint32_t version) {
    if (!fullVersionKnown(version))
        throw std::runtime_error(fmt::format("ObjM: version {} is not one the game wrote", version));
    const bool oldLayout = version <= 190;
    // The old layout has no room for groups, so this throws rather than dropping them silently.
    if (oldLayout && !m.groups.empty())
        throw std::runtime_error("ObjM: a module of version 190 or older holds no groups");
    std::vector<std::byte> out;
    appendBytes(out, m.header);
    appendU32(out, 0);
    appendU32(out, version);
    appendU32(out, kResourceType);
    appendCount(out, m.objects.size());
    for (const auto& o : m.objects) {
        appendU32(out, o.objectId);
        appendU32(out, o.typeId);
    }
    appendCount(out, m.waitTable.size());
    for (auto w : m.waitTable) appendU32(out, w);
    appendU32(out, m.tally);
    appendCount(out, m.numbers.size());
    for (auto n : m.numbers) appendU32(out, n);
    appendU32(out, 0);
    appendText(out, m.text);
    if (oldLayout) return out;
    appendCount(out, m.groups.size());
    for (const auto& g : m.groups) {
        appendU32(out, g.groupId);
        appendCount(out, g.entries.size());
        for (const auto& e : g.entries) {
            appendU32(out, e.objectId);
            appendText(out, e.name);
        }
    }
    return out;
}

// Accepts version 2 only, since writeGroups writes no other; readGroups also takes version 1.
std::optional<GroupsFull> readGroupsFull(std::span<const std::byte> bytes) {
    try {
        auto r = readerOf(bytes);
        GroupsFull g;
        g.header = readHeader(r);
        if (r.readU32() != 2) return std::nullopt;
        const std::uint32_t count = r.readCount(8);
        g.groups.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            GroupsFull::Group group;
            group.groupId = r.readU32();
            const std::uint32_t n = r.readCount(2);
            group.values.reserve(n);
            for (std::uint32_t k = 0; k < n; ++k) group.values.push_back(static_cast<std::int16_t>(r.readU16()));
            g.groups.push_back(std::move(group));
        }
        if (r.remaining() != 0) return std::nullopt;
        return g;
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

std::vector<std::byte> writeGroups(const GroupsFull& g) {
    std::vector<std::byte> out;
    appendBytes(out, g.header);
    appendU32(out, 2);
    appendCount(out, g.groups.size());
    for (const auto& group : g.groups) {
        appendU32(out, group.groupId);
        appendCount(out, group.values.size());
        // The cast keeps the bit pattern, so -1 goes out as 0xFFFF and reads back as -1.
        for (auto v : group.values) appendU16(out, static_cast<std::uint16_t>(v));
    }
    return out;
}

} // namespace ts2::objm

namespace ts2::objt {

// Only the low 16 bits of the number count: 0x10005 finds the entry with typeId 5. The first match
// in table order wins, and null means there is none. The pointer goes into entries, so it holds
// only until that vector changes.
const ObjectTypeTable::Entry* ObjectTypeTable::find(std::uint32_t typeNumber) const {
    const auto wanted = static_cast<std::uint16_t>(typeNumber);
    for (const auto& e : entries)
        if (e.typeId == wanted) return &e;
    return nullptr;
}

ObjectTypeTable readObjectTypes(std::span<const std::byte> bytes) {
    auto r = readerOf(bytes);
    r.skip(64);
    if (r.readU32() != kResourceType) throw std::runtime_error("objt: bad magic");
    ObjectTypeTable t;
    t.version = r.readU32();
    t.aux = r.readU32();
    for (;;) {
        const std::uint32_t id = r.readU32();
        // The table stores no entry count. A zero id ends it only when nothing follows; with bytes
        // left it is read as an ordinary entry whose definition id is 0.
        if (id == 0 && r.remaining() == 0) break; // the end marker
        ObjectTypeTable::Entry e;
        e.definitionId = id;
        for (auto& v : e.values) v = r.readU16();
        e.typeId = r.readU16();
        e.kind = r.readU16();
        e.name = r.readString();
        e.flags = r.readU32();
        e.extra = r.readU32();
        t.entries.push_back(std::move(e));
    }
    return t;
}

// The header is written as zeros and the version as kWrittenVersion, whatever t.version says, so
// the result can differ from the bytes the table was read from.
std::vector<std::byte> writeObjectTypes(const ObjectTypeTable& t) {
    std::vector<std::byte> out(64, std::byte{0});
    appendU32(out, kResourceType);
    appendU32(out, kWrittenVersion);
    appendU32(out, t.aux);
    for (const auto& e : t.entries) {
        appendU32(out, e.definitionId);
        for (auto v : e.values) appendU16(out, v);
        appendU16(out, e.typeId);
        appendU16(out, e.kind);
        appendVarLength(out, e.name.size());
        appendBytes(out, e.name);
        appendU32(out, e.flags);
        appendU32(out, e.extra);
    }
    // This must stay the last word, because readObjectTypes takes a zero as the end only when no
    // bytes follow it.
    appendU32(out, 0);
    return out;
}

} // namespace ts2::objt
