// The base game's object package: a few simple objects, each in a group of its own with
// its definition, texts, behaviour trees, interaction table, constants and function
// table, and the tuning constants that autonomy reads.
//
// The formats without a writer of their own are laid out here, one small function each,
// exactly as their readers read them.

#include "sample_install.hpp"

#include "formats/behavior.hpp"
#include "formats/byte_append.hpp"
#include "formats/constants.hpp"
#include "formats/interaction_table.hpp"
#include "formats/object_definition.hpp"
#include "formats/record_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

namespace {

using ts2::appendU16;
using ts2::appendU32;
using ts2::appendU8;

// Texts, trees, interaction tables, constants and function tables each keep their
// 64-byte file name first: the name zero-padded, never filling all 64 bytes.
void appendFileName(std::vector<std::byte>& out, std::string_view name) {
    if (name.size() >= 64 || name.find('\0') != std::string_view::npos)
        throw std::runtime_error("sample objects: a file name the game cannot write");
    ts2::appendBytes(out, name);
    out.resize(out.size() + 64 - name.size(), std::byte{0});
}

} // namespace

ts2::objd::ObjectDefinition sampleDefinition(std::string name, std::uint32_t guid, std::uint16_t type,
                                             std::uint16_t version) {
    ts2::objd::ObjectDefinition definition;
    definition.name = std::move(name);
    definition.words.assign(ts2::objd::kMaxWords, 0);
    definition.words[0] = version;
    definition.words[9] = type;
    definition.words[14] = static_cast<std::uint16_t>(guid & 0xFFFF);
    definition.words[15] = static_cast<std::uint16_t>(guid >> 16);
    nameSampleModel(definition);
    return definition;
}

std::vector<std::byte> objectDefinitionBytes(const ts2::objd::ObjectDefinition& definition) {
    if (definition.words.size() > ts2::objd::kMaxWords)
        throw std::runtime_error("sample objects: too many definition words");
    std::vector<std::byte> out;
    appendFileName(out, definition.name);
    for (auto w : definition.words) appendU16(out, w);
    return out;
}

std::vector<std::byte> behaviorBytes(const ts2::bhav::Behavior& tree) {
    // Always the newest format: two-byte exits, a node version and sixteen operand bytes.
    if (tree.instructions.size() > 0xFFFF) throw std::runtime_error("sample objects: too many instructions");
    std::vector<std::byte> out;
    appendFileName(out, tree.name);
    appendU16(out, 0x8009);
    appendU16(out, static_cast<std::uint16_t>(tree.instructions.size()));
    appendU8(out, tree.type);
    appendU8(out, tree.argumentCount);
    appendU8(out, tree.localCount);
    appendU8(out, tree.flags);
    appendU32(out, tree.treeVersion);
    appendU8(out, tree.cacheFlags);
    for (const auto& in : tree.instructions) {
        appendU16(out, in.opcode);
        appendU16(out, in.trueTarget);
        appendU16(out, in.falseTarget);
        appendU8(out, in.nodeVersion);
        for (auto b : in.operands) appendU8(out, b);
    }
    return out;
}

std::vector<std::byte> interactionTableBytes(const ts2::ttab::InteractionTable& table) {
    // The short header of version 84: count, version, one flag byte, then the interactions.
    if (table.interactions.size() > 0xFFFF) throw std::runtime_error("sample objects: too many interactions");
    std::vector<std::byte> out;
    appendFileName(out, table.name);
    appendU16(out, static_cast<std::uint16_t>(table.interactions.size()));
    appendU16(out, 84);
    appendU8(out, 0);
    for (const auto& it : table.interactions) {
        appendU16(out, it.actionTree);
        appendU16(out, it.testTree);
        for (auto w : {it.flags, it.index, it.attenuationCode, it.attenuationValue, it.autonomy, it.settingA})
            appendU32(out, w);
        appendU16(out, it.settingB);
        for (auto w : {it.settingC, it.memoryFactor, it.iconA, it.iconB}) appendU32(out, w);
        auto appendGroup = [&](const std::vector<ts2::ttab::Advertisement>& group) {
            appendU32(out, static_cast<std::uint32_t>(group.size()));
            for (const auto& a : group) {
                appendU16(out, a.personalityType);
                appendU16(out, a.first);
                appendU16(out, a.second);
            }
        };
        appendU32(out, static_cast<std::uint32_t>(it.advertisements.size()));
        for (const auto& group : it.advertisements) appendGroup(group);
        appendU32(out, static_cast<std::uint32_t>(it.advertisementTables.size()));
        for (const auto& t : it.advertisementTables) {
            appendU32(out, static_cast<std::uint32_t>(t.size()));
            for (const auto& group : t) appendGroup(group);
        }
    }
    return out;
}

std::vector<std::byte> constantTableBytes(const ts2::bcon::ConstantTable& table) {
    if (table.values.size() > 0x7FFF) throw std::runtime_error("sample objects: too many constants");
    std::vector<std::byte> out;
    appendFileName(out, table.name);
    appendU16(out, static_cast<std::uint16_t>(table.values.size() | (table.flag ? 0x8000u : 0u)));
    for (auto v : table.values) ts2::appendI16(out, v);
    return out;
}

std::vector<std::byte> functionTableBytes(std::string_view name, const std::vector<ts2::objf::FunctionEntry>& entries) {
    if (entries.size() > 1024) throw std::runtime_error("sample objects: too many functions");
    std::vector<std::byte> out;
    appendFileName(out, name);
    appendU32(out, 0);
    appendU32(out, 0);
    appendU32(out, 0x4F424A66); // "fJBO"
    appendU32(out, static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        appendU16(out, e.firstTree);
        appendU16(out, e.actionTree);
    }
    return out;
}

std::vector<std::byte> tuningConstantsBytes(const ts2::fcns::Constants& constants) {
    std::vector<std::byte> out;
    appendFileName(out, constants.name);
    appendU32(out, 0x46434E53); // "SNCF"
    appendU32(out, constants.version);
    appendU32(out, 0);
    appendU32(out, static_cast<std::uint32_t>(constants.constants.size()));
    for (const auto& [name, value] : constants.constants) {
        if (name.size() > 255) throw std::runtime_error("sample objects: a constant name is too long");
        appendU8(out, static_cast<std::uint8_t>(name.size()));
        ts2::appendBytes(out, name);
        appendU32(out, value);
        appendU8(out, 0);
    }
    return out;
}

std::vector<std::byte> semiGlobalBytes(const ts2::glob::SemiGlobalReference& reference) {
    if (reference.groupName.size() > 255) throw std::runtime_error("sample objects: a group name is too long");
    std::vector<std::byte> out;
    appendFileName(out, reference.name);
    appendU8(out, static_cast<std::uint8_t>(reference.groupName.size()));
    ts2::appendBytes(out, reference.groupName);
    return out;
}

namespace {

constexpr std::uint32_t kTextList = 0x53545223;         // STR#
constexpr std::uint32_t kCatalogText = 0x43545353;      // CTSS
constexpr std::uint32_t kPieMenuText = 0x54544173;      // TTAs
constexpr std::uint32_t kObjectDefinition = 0x4F424A44; // OBJD
constexpr std::uint32_t kBehavior = 0x42484156;         // BHAV
constexpr std::uint32_t kInteractionTable = 0x54544142; // TTAB
constexpr std::uint32_t kConstantTable = 0x42434F4E;    // BCON
constexpr std::uint32_t kFunctionTable = 0x4F424A66;    // OBJf
constexpr std::uint32_t kTuningConstants = 0x46434E53;  // FCNS
constexpr std::uint32_t kSemiGlobal = 0x474C4F42;       // GLOB

constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint32_t kInteractionTableInstance = 0x2000;
constexpr std::uint16_t kFirstTree = 0x1000;

struct SampleObject {
    const char* file;        // names the object's group
    const char* title;       // catalog name
    const char* description; // catalog description
    std::uint32_t guid;
    std::uint16_t price;
    const char* semiGlobal;
    std::vector<const char*> interactions; // one action tree and one test tree each
};

const std::vector<SampleObject>& sampleObjects() {
    static const std::vector<SampleObject> objects = {
        {"SampleDiningChair",
         "Sample Dining Chair",
         "A plain wooden chair for the dinner table.",
         0x5A3C0001,
         80,
         "ChairGlobals",
         {"Sit", "Move/Closer", "Move/Away", "Stand On"}},
        {"SampleFloorLamp",
         "Sample Floor Lamp",
         "Throws a warm light over a reading corner.",
         0x5A3C0002,
         45,
         "LampGlobals",
         {"Turn On", "Turn Off"}},
        {"SamplePottedFern",
         "Sample Potted Fern",
         "A fern that wants water now and then.",
         0x5A3C0003,
         30,
         "PlantGlobals",
         {"Water", "Throw Away"}},
    };
    return objects;
}

} // namespace

ts2::bhav::Instruction instruction(std::uint16_t opcode, std::uint16_t onTrue, std::uint16_t onFalse,
                                   std::initializer_list<std::uint8_t> operands) {
    ts2::bhav::Instruction in;
    in.opcode = opcode;
    in.trueTarget = onTrue;
    in.falseTarget = onFalse;
    in.nodeVersion = 1;
    std::size_t k = 0;
    for (auto b : operands) in.operands[k++] = b;
    return in;
}

namespace {

// An action tree: set a local from a constant, call the object's shared helper tree,
// then return what it returned.
ts2::bhav::Behavior actionTree(const std::string& name, std::uint16_t helper) {
    ts2::bhav::Behavior tree;
    tree.name = name;
    tree.format = 0x8009;
    tree.argumentCount = 0;
    tree.localCount = 1;
    tree.treeVersion = 0x8005;
    tree.instructions = {
        // Expression operands: left index, right index, flag, operation, left and right owner.
        instruction(2, 1, ts2::bhav::kErrorExit, {0, 0, 0, 0, 0, 5, 25, 26}),
        instruction(helper, ts2::bhav::kReturnTrue, ts2::bhav::kReturnFalse, {}),
    };
    return tree;
}

// A test tree: one comparison of an attribute with the object's constant 1.
ts2::bhav::Behavior testTree(const std::string& name) {
    ts2::bhav::Behavior tree;
    tree.name = name;
    tree.format = 0x8009;
    tree.treeVersion = 0x8005;
    tree.instructions = {
        instruction(2, ts2::bhav::kReturnTrue, ts2::bhav::kReturnFalse, {0, 0, 1, 0, 0, 1, 0, 26}),
    };
    return tree;
}

// A check tree that offers its entry greyed out: the action string 1 with the greyed state (flag
// 0x100), so the pie menu shows it and never lets it be chosen.
ts2::bhav::Behavior greyedTestTree(const std::string& name) {
    ts2::bhav::Behavior tree;
    tree.name = name;
    tree.format = 0x8009;
    tree.treeVersion = 0x8005;
    auto offer = instruction(50, ts2::bhav::kReturnTrue, ts2::bhav::kReturnFalse,
                             {0, 0, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    offer.nodeVersion = 4; // the action string's current operand layout
    tree.instructions = {offer};
    return tree;
}

ts2::bhav::Behavior helperTree() {
    ts2::bhav::Behavior tree;
    tree.name = "Sub - Play Effect";
    tree.format = 0x8009;
    tree.argumentCount = 1;
    tree.treeVersion = 0x8005;
    tree.instructions = {
        instruction(2, 1, ts2::bhav::kErrorExit, {0, 0, 0, 0, 0, 5, 9, 7}),
        instruction(2, ts2::bhav::kReturnTrue, ts2::bhav::kReturnFalse, {1, 0, 0, 0, 0, 0, 9, 26}),
    };
    return tree;
}

} // namespace

ts2::str::TextList textList(std::string name, std::vector<std::string> texts) {
    ts2::str::TextList list;
    list.name = std::move(name);
    list.format = ts2::str::kFormatLanguages;
    for (auto& t : texts) list.entries.push_back({1, std::move(t), {}});
    return list;
}

void writeObjectsPackage(const SampleInstall& s) {
    ts2::dbpf::PackageImage image;
    for (const auto& object : sampleObjects()) {
        const std::uint32_t group = ts2::dbpf::instanceOfName(object.file);

        const std::uint16_t count = static_cast<std::uint16_t>(object.interactions.size());
        const std::uint16_t helper = kFirstTree;
        ts2::ttab::InteractionTable table;
        table.name = std::string(object.file) + " - interactions";
        std::vector<std::string> menuTexts;
        for (std::uint16_t i = 0; i < count; ++i) {
            const std::string name = object.interactions[i];
            const std::uint16_t action = static_cast<std::uint16_t>(kFirstTree + 1 + 2 * i);
            const std::uint16_t test = static_cast<std::uint16_t>(action + 1);
            image.put({kBehavior, group, action, 0}, behaviorBytes(actionTree("Interaction - " + name, helper)));
            // The chair's last interaction is offered greyed by its check tree.
            const bool greyed = object.guid == 0x5A3C0001 && i + 1 == count;
            image.put({kBehavior, group, test, 0},
                      behaviorBytes(greyed ? greyedTestTree("Guardian - " + name) : testTree("Guardian - " + name)));
            ts2::ttab::Interaction it;
            it.actionTree = action;
            // The fern's last interaction has a check tree that refuses.
            it.testTree = object.guid == 0x5A3C0003 && i + 1 == count ? kRefusingCheckTree : test;
            it.flags = 0x0041; // adults (0x40); 0x1 alone offers nothing
            it.index = i;
            it.attenuationCode = 2;
            it.autonomy = 50;
            it.advertisements = {{{60, 100, 0}, {0, 0, 0}}, {}};
            // The chair's pie-menu extras are the player's alone: nothing advertises them.
            if (object.guid == 0x5A3C0001 && i > 0) {
                it.autonomy = 0;
                it.advertisements = {{{0, 0, 0}, {0, 0, 0}}, {}};
            }
            table.interactions.push_back(std::move(it));
            menuTexts.push_back(name);
        }
        image.put({kBehavior, group, helper, 0}, behaviorBytes(helperTree()));
        image.put({kInteractionTable, group, kInteractionTableInstance, 0}, interactionTableBytes(table));
        image.put({kPieMenuText, group, kInteractionTableInstance, 0},
                  ts2::str::writeTextList(textList(table.name, std::move(menuTexts))));

        auto definition = sampleDefinition(object.file, object.guid, 4); // a normal object
        definition.words[7] = kInteractionTableInstance;                 // interaction table id
        definition.words[18] = object.price;
        // Its placement defaults (words 3 to 6, taken when word 12 is set): it stands on floors and on
        // the ground (surface bits 0 and 1) and on a tile by itself (slot kind 1).
        definition.words[12] = 1;
        definition.words[4] = 0x3;
        definition.words[6] = 0x1;
        // The chair is sold in the buy catalog (words 39 and 40 set): among the seating (function
        // bit 1), alone in its second sub-category (bit 2, word 94), whose button shows it first.
        if (object.guid == 0x5A3C0001) {
            definition.words[39] = 0x1;
            definition.words[40] = 0x1;
            definition.words[94] = 0x2;
        }
        image.put({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition));

        image.put({kCatalogText, group, 0x85, 0},
                  ts2::str::writeTextList(textList("catalog", {object.title, object.description})));
        image.put({kTextList, group, 0x0100, 0},
                  ts2::str::writeTextList(textList("Dialog Strings", {"Nothing happens.", "It works."})));
        // The action strings a check tree offers its entries with.
        if (object.guid == 0x5A3C0001)
            image.put({kTextList, group, 302, 0},
                      ts2::str::writeTextList(textList("Action Strings", {object.interactions.back()})));

        ts2::bcon::ConstantTable constants;
        constants.name = "Tuning - Motives";
        constants.values = {10, 50, -5, static_cast<std::int16_t>(object.price)};
        image.put({kConstantTable, group, 0x1000, 0}, constantTableBytes(constants));

        std::vector<ts2::objf::FunctionEntry> functions(8);
        functions[0] = {0, kInitTree}; // init
        functions[1] = {0, kMainTree}; // main
        image.put({kFunctionTable, group, kDefinitionInstance, 0}, functionTableBytes("functions", functions));

        image.put({kSemiGlobal, group, 0x0001, 0}, semiGlobalBytes({"semiglobal", object.semiGlobal}));
    }

    ts2::fcns::Constants tuning;
    tuning.name = "Autonomy Tuning";
    tuning.version = 1;
    const auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    tuning.constants = {{"min autonomy score for family", bits(10.0f)},
                        {"random selection count", bits(3.0f)},
                        {"max check tree in fba count", bits(25.0f)}};
    image.put({kTuningConstants, 0x7FD46CD0, 0x0002, 0}, tuningConstantsBytes(tuning));

    std::vector<SampleObjectCode> code;
    for (const auto& object : sampleObjects())
        code.push_back({ts2::dbpf::instanceOfName(object.file), object.semiGlobal});
    addBehaviourContent(image, code);
    addAutonomyObjects(image);
    addSimOutputTexts(image, code);

    writePackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", image);
}

} // namespace sample
