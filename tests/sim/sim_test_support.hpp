/*
 * Turns short literals into instructions, trees and resource bodies, which a test can feed to the
 * machine in two ways. On the disk way the byte functions lay out a resource, and PackageSet
 * writes the results as a package file and adds it to a resource index. On the memory way
 * MemoryCodeSource keeps the objects themselves in public maps that the test fills, and its
 * lookups answer straight from them. Both ways share op, expr and tree, so one tree can be run
 * from memory or read back from a file. A lookup in memory that finds nothing answers null, an
 * empty optional or an empty list and does not throw.
 */
#pragma once
// Small builders for the behaviour machine's tests: resource bytes laid out as
// their readers read them, a package of them on disk and an index over it.

#include "content/resource_index.hpp"
#include "formats/behavior.hpp"
#include "formats/constants.hpp"
#include "formats/interaction_table.hpp"
#include "formats/package_writer.hpp"
#include "formats/resource_key.hpp"
// Relative, so the benchmarks can use these builders too.
#include "../support/byte_builder.hpp"
#include "../support/temp_folder.hpp"

#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace ts2::test {

// A type id is four ASCII letters with the first in the highest byte: 0x42, 0x48, 0x41, 0x56 is
// BHAV. Letter case counts, as the small last letter of kObjfType (0x66) shows.
inline constexpr std::uint32_t kBhavType = 0x42484156;
inline constexpr std::uint32_t kGlobType = 0x474C4F42;
inline constexpr std::uint32_t kBconType = 0x42434F4E;
inline constexpr std::uint32_t kObjdType = 0x4F424A44;
inline constexpr std::uint32_t kSlotType = 0x534C4F54;
inline constexpr std::uint32_t kObjfType = 0x4F424A66;
inline constexpr std::uint32_t kTtabType = 0x54544142;
inline constexpr std::uint32_t kTtasType = 0x54544173;
inline constexpr std::uint32_t kStrType = 0x53545223;
inline constexpr std::uint32_t kFcnsType = 0x46434E53;

// One instruction: opcode, exits, operand bytes.
inline bhav::Instruction op(std::uint16_t opcode, std::uint16_t t, std::uint16_t f,
                            std::initializer_list<std::uint8_t> operands = {}) {
    // The list fills the operand bytes from the front, so a caller may leave out the tail but must
    // not list more bytes than an instruction holds.
    bhav::Instruction in;
    in.opcode = opcode;
    in.trueTarget = t;
    in.falseTarget = f;
    std::size_t i = 0;
    for (auto b : operands) in.operands[i++] = b;
    return in;
}

// Expression: left owner/index, operator, right owner/index.
inline bhav::Instruction expr(std::uint8_t lOwner, std::uint16_t lIndex, std::uint8_t oper, std::uint8_t rOwner,
                              std::uint16_t rIndex, std::uint16_t t = bhav::kReturnTrue,
                              std::uint16_t f = bhav::kReturnFalse) {
    // Both indexes go in low byte first, ahead of the operator and the owners. expr(3, 20, 5, 9,
    // 0) gives the operand bytes 20, 0, 0, 0, 0, 5, 3, 9: object data 20 := param 0.
    return op(2, t, f,
              {std::uint8_t(lIndex), std::uint8_t(lIndex >> 8), std::uint8_t(rIndex), std::uint8_t(rIndex >> 8), 0,
               oper, lOwner, rOwner});
}

inline bhav::Behavior tree(std::string name, std::vector<bhav::Instruction> instructions, std::uint8_t args = 0,
                           std::uint8_t locals = 0, std::uint16_t format = 0x8009) {
    bhav::Behavior b;
    b.name = std::move(name);
    b.format = format;
    b.argumentCount = args;
    b.localCount = locals;
    b.instructions = std::move(instructions);
    return b;
}

// The resource bodies built below all begin with this field, so the first value after the name
// sits at offset 64.
inline ByteBuilder& fileName(ByteBuilder& b, std::string_view name) { return b.fixed(name, 64); }

inline std::vector<std::byte> behaviorBytes(const bhav::Behavior& t) {
    ByteBuilder b;
    fileName(b, t.name);
    // The format word is fixed because the layout after it belongs to that format: 13 header bytes
    // in all, then for each instruction three words, the node version byte and the operands.
    b.u16(0x8009).u16(static_cast<std::uint32_t>(t.instructions.size()));
    b.u8(t.type).u8(t.argumentCount).u8(t.localCount).u8(t.flags).u32(t.treeVersion).u8(t.cacheFlags);
    for (const auto& in : t.instructions) {
        b.u16(in.opcode).u16(in.trueTarget).u16(in.falseTarget).u8(in.nodeVersion);
        for (auto x : in.operands) b.u8(x);
    }
    return b.bytes;
}

// The words are written as given. A GUID has to be in words 14 and 15 already, since nothing here
// fills them in as MemoryCodeSource::define does.
inline std::vector<std::byte> definitionBytes(std::string_view name, const std::vector<std::uint16_t>& words) {
    ByteBuilder b;
    fileName(b, name);
    for (auto w : words) b.u16(w);
    return b.bytes;
}

inline std::vector<std::byte> interactionTableBytes(const std::vector<ttab::Interaction>& entries) {
    ByteBuilder b;
    fileName(b, "table");
    b.u16(static_cast<std::uint32_t>(entries.size())).u16(84).u8(0);
    for (const auto& it : entries) {
        // An entry takes 54 bytes, and the order of the writes is the layout. settingB stands
        // apart from the two loops because it is 16 bits wide between 32-bit fields; moving it
        // into a loop would shift all that follows.
        b.u16(it.actionTree).u16(it.testTree);
        for (auto w : {it.flags, it.index, it.attenuationCode, it.attenuationValue, it.autonomy, it.settingA}) b.u32(w);
        b.u16(it.settingB);
        for (auto w : {it.settingC, it.memoryFactor, it.iconA, it.iconB}) b.u32(w);
        b.u32(0).u32(0);
    }
    return b.bytes;
}

inline std::vector<std::byte> constantBytes(const std::vector<std::int16_t>& values) {
    ByteBuilder b;
    fileName(b, "constants");
    b.u16(static_cast<std::uint32_t>(values.size()));
    // The cast keeps the bit pattern of a negative value: -1 is written as 0xFFFF.
    for (auto v : values) b.u16(static_cast<std::uint16_t>(v));
    return b.bytes;
}

inline std::vector<std::byte> functionTableBytes(const std::vector<objf::FunctionEntry>& entries) {
    ByteBuilder b;
    fileName(b, "functions");
    b.u32(0).u32(0).u32(0x4F424A66).u32(static_cast<std::uint32_t>(entries.size()));
    // An entry's place in the list is its function number, so unused functions need a {0, 0} to
    // hold their place: for a tree on function 3, three entries must come before it.
    for (const auto& e : entries) b.u16(e.firstTree).u16(e.actionTree);
    return b.bytes;
}

inline std::vector<std::byte> semiGlobalBytes(std::string_view groupName) {
    ByteBuilder b;
    fileName(b, "semiglobal");
    // The length has one byte, so the name may have at most 255 characters. No zero byte follows
    // it.
    b.u8(static_cast<std::uint32_t>(groupName.size())).raw(groupName);
    return b.bytes;
}

// A text list in the newest format, all texts of language 1.
inline std::vector<std::byte> textListBytes(const std::vector<std::pair<std::string, std::string>>& texts) {
    ByteBuilder b;
    fileName(b, "texts");
    b.u16(0xFFFD).u16(static_cast<std::uint32_t>(texts.size()));
    for (const auto& [value, description] : texts) {
        // Value and description each end with a zero byte, so neither may contain one. The pair
        // "a", "b" becomes the five bytes 1, 'a', 0, 'b', 0.
        b.u8(1).raw(value).u8(0).raw(description).u8(0);
    }
    return b.bytes;
}

// Writes the resources as one package and adds it to the index.
struct PackageSet {
    TempFolder folder;
    // Numbers the files, so that a second add writes p1.package beside p0.package and does not
    // overwrite a file the index already knows.
    int count = 0;
    void add(content::ResourceIndex& index,
             const std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>>& resources) {
        dbpf::PackageImage image;
        for (const auto& [k, bytes] : resources) image.put(k, bytes);
        const auto path = folder.path() / ("p" + std::to_string(count++) + ".package");
        const auto bytes = image.toBytes();
        // The stream is a temporary that is closed at the end of this statement. The file is
        // therefore complete before the index is told of it; a named stream could still hold
        // unwritten bytes at that point.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        index.addPackage(path);
    }
};

} // namespace ts2::test

#include "sim/vm/code_source.hpp"
#include "sim/world.hpp"

#include <map>
#include <unordered_map>

namespace ts2::test {

// A code source held in memory: the machine's tests give it exactly the trees,
// tables and texts a case needs.
class MemoryCodeSource final : public sim::CodeSource {
public:
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::shared_ptr<const bhav::Behavior>> trees;
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::vector<std::int16_t>> constantTables;
    // From a group to its semi-global group.
    std::map<std::uint32_t, std::uint32_t> semiGlobals;
    // Each definition sits in its own allocation, so pointers handed out by definition() stay good
    // while others are added. They end when the same GUID is defined again.
    std::map<std::uint32_t, std::unique_ptr<Definition>> defs;
    std::map<std::tuple<std::uint32_t, std::uint16_t>, std::vector<std::string>> texts;
    std::map<std::tuple<std::uint32_t, std::uint16_t>, std::vector<std::string>> interactionTexts;
    std::map<std::tuple<std::uint32_t, std::uint16_t>, std::vector<std::string>> descriptions;
    std::map<std::pair<std::uint32_t, std::uint16_t>, std::shared_ptr<const ttab::InteractionTable>> tables;
    std::map<std::pair<std::uint32_t, std::uint16_t>, FunctionTable> functions;
    // Kept beside defs because definitions() gives the GUIDs in the order of the define calls,
    // while the map sorts them by value.
    std::vector<std::uint32_t> guids;
    std::vector<slot::Entry> noSlots;

    // Replaces a tree already under that key. A caller still holding the old shared pointer keeps
    // the old tree alive.
    void put(std::uint32_t group, std::uint16_t id, bhav::Behavior b) {
        trees[{group, id}] = std::make_shared<const bhav::Behavior>(std::move(b));
    }
    // Makes a definition and files it under its GUID, whatever the caller had in words 14 and 15.
    // For 0x0A0B0C01 word 14 becomes 0x0C01 and word 15 0x0A0B. The returned reference lets a test
    // change the definition after it is stored.
    Definition& define(std::uint32_t group, std::uint32_t guid, std::vector<std::uint16_t> words,
                       std::string name = "object") {
        // Short lists are padded so that words 14 and 15 exist before they are written; longer
        // ones keep their length.
        if (words.size() < 16) words.resize(16, 0);
        words[14] = guid & 0xFFFF;
        words[15] = guid >> 16;
        auto d = std::make_unique<Definition>();
        d->group = group;
        // objectFunctions looks tables up by group and instance, so the table for this object
        // belongs under {group, low half of the GUID}.
        d->instance = guid & 0xFFFF;
        d->type.name = std::move(name);
        d->type.words = std::move(words);
        // Taken before the move: the move hands over the pointer alone, the object stays where it
        // is and the reference stays valid.
        auto& ref = *d;
        defs[guid] = std::move(d);
        guids.push_back(guid);
        return ref;
    }

    std::shared_ptr<const bhav::Behavior> tree(std::uint32_t group, std::uint16_t id) override {
        auto it = trees.find({group, id});
        return it == trees.end() ? nullptr : it->second;
    }
    const std::vector<std::int16_t>* constants(std::uint32_t group, std::uint16_t id) override {
        // The pointer leads into the map's own node, so adding other tables does not disturb it.
        auto it = constantTables.find({group, id});
        return it == constantTables.end() ? nullptr : &it->second;
    }
    std::uint32_t semiGlobalGroup(std::uint32_t group) override {
        // A group without an entry is answered with itself, not with 0.
        auto it = semiGlobals.find(group);
        return it == semiGlobals.end() ? group : it->second;
    }
    const Definition* definition(std::uint32_t guid) override {
        auto it = defs.find(guid);
        return it == defs.end() ? nullptr : it->second.get();
    }
    std::optional<std::string> text(std::uint32_t group, std::uint16_t instance, std::size_t entry) override {
        auto it = texts.find({group, instance});
        // A missing list and an entry past its end look the same to the caller. Entries count from
        // 0, so a list of two texts answers 0 and 1.
        if (it == texts.end() || entry >= it->second.size()) return std::nullopt;
        return it->second[entry];
    }
    std::optional<std::string> textDescription(std::uint32_t group, std::uint16_t instance,
                                               std::size_t entry) override {
        auto it = descriptions.find({group, instance});
        if (it == descriptions.end() || entry >= it->second.size()) return std::nullopt;
        return it->second[entry];
    }
    std::optional<tga::Pixels> image(std::uint32_t, std::uint16_t, std::uint32_t) override { return {}; }
    std::map<std::tuple<std::uint32_t, std::uint16_t>, std::vector<std::string>> catalogTexts;
    std::optional<std::string> catalogText(std::uint32_t group, std::uint16_t instance, std::size_t entry) override {
        auto it = catalogTexts.find({group, instance});
        if (it == catalogTexts.end() || entry >= it->second.size()) return std::nullopt;
        return it->second[entry];
    }
    std::optional<std::string> interactionText(std::uint32_t group, std::uint16_t instance,
                                               std::size_t entry) override {
        auto it = interactionTexts.find({group, instance});
        if (it == interactionTexts.end() || entry >= it->second.size()) return std::nullopt;
        return it->second[entry];
    }
    std::optional<std::uint16_t> treeIdByName(std::uint32_t group, std::string_view name) override {
        // The lowest id wins when several trees of the group share the name: with 0x1002 and
        // 0x1005 the answer is 0x1002.
        std::optional<std::uint16_t> best;
        for (const auto& [key, t] : trees)
            if (key.first == group && t->name == name && (!best || key.second < *best)) best = key.second;
        return best;
    }
    std::shared_ptr<const ttab::InteractionTable> interactionTable(std::uint32_t group, std::uint16_t id) override {
        auto it = tables.find({group, id});
        return it == tables.end() ? nullptr : it->second;
    }
    const FunctionTable* objectFunctions(const Definition& d) override {
        auto it = functions.find({d.group, static_cast<std::uint16_t>(d.instance)});
        return it == functions.end() ? nullptr : &it->second;
    }
    const Definition* addDefinition(Definition d) override {
        // The GUID comes from the definition's own words and must be read before d is moved from
        // below. If it is already known, the stored definition stays and the caller gets null.
        const auto guid = sim::definitionGuid(d.type.words);
        if (defs.contains(guid)) return nullptr;
        return (defs[guid] = std::make_unique<Definition>(std::move(d))).get();
    }
    // Multi-tile groups: master GUID -> part GUIDs, lead first.
    std::map<std::uint32_t, std::vector<std::uint32_t>> groups;
    // Searches the part lists for the GUID of d. The answer is null for an object in no list, and
    // also when the list's master has no definition.
    const Definition* masterDefinition(const Definition& d) override {
        for (const auto& [master, parts] : groups)
            for (const auto guid : parts)
                if (guid == d.type.guid()) return definition(master);
        return nullptr;
    }
    // Keeps the order of the list, lead first, and leaves out parts without a definition, so the
    // result can be shorter than the list. An object that is not a master gets an empty result.
    std::vector<const Definition*> multiTileParts(const Definition& d) override {
        std::vector<const Definition*> out;
        if (const auto it = groups.find(d.type.guid()); it != groups.end())
            for (const auto guid : it->second)
                if (const auto* part = definition(guid)) out.push_back(part);
        return out;
    }
    const std::vector<std::uint32_t>& definitions() override { return guids; }
    std::vector<std::uint32_t> definitionGuids() override { return guids; }
    std::map<std::uint32_t, TextMap> ages; // character data by definition group
    const TextMap* ageData(std::uint32_t group) override {
        const auto it = ages.find(group);
        return it == ages.end() ? nullptr : &it->second;
    }
    // The raw resource lookups find nothing whatever is asked; a test that needs them must go
    // through a package on disk.
    std::optional<std::vector<std::byte>> resource(std::uint32_t, std::uint32_t) override { return {}; }
    std::vector<std::pair<std::uint32_t, std::vector<std::byte>>> resourceList(std::uint32_t, std::uint32_t) override {
        return {};
    }
    std::vector<std::pair<dbpf::ResourceKey, std::vector<std::byte>>> resourcesOfGroup(std::uint32_t) override {
        return {};
    }
    const fcns::Constants* autonomyTuning() override { return nullptr; }
    std::vector<slot::Entry> globalSlotsList;
    const std::vector<slot::Entry>& globalSlots() override { return globalSlotsList; }
};

// Definition words of a plain object and of an adult Sim.
inline std::vector<std::uint16_t> objectWords(std::uint16_t attributes = 4, std::uint16_t arrays = 2) {
    // Words 14 and 15 stay 0 here, to be filled by define.
    std::vector<std::uint16_t> w(80, 0);
    w[58] = attributes;
    w[59] = arrays;
    return w;
}
inline std::vector<std::uint16_t> personWords() {
    auto w = objectWords();
    // Word 9 is what tells a person's definition from a plain object's here.
    w[9] = 2;
    return w;
}

} // namespace ts2::test
