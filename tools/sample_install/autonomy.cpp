// Objects for autonomy: a Sim whose main tree asks autonomy for something to do, three
// objects that advertise to different needs with different attenuation codes (one whose
// check tree adds two action strings and sets an icon), a multi-tile table of a master, a
// lead and a second part, and notification texts with tokens.

#include "sample_install.hpp"

#include "formats/behavior.hpp"
#include "formats/constants.hpp"
#include "formats/interaction_table.hpp"
#include "formats/object_archive.hpp"
#include "formats/object_data.hpp"
#include "formats/object_definition.hpp"
#include "formats/slot.hpp"
#include "formats/text_list.hpp"

#include <array>
#include <bit>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

namespace {

// Builds, as serialized resources, a small autonomy scene and one archived object. The helpers
// turn plain values into behaviour, text, definition and slot bytes. addAutonomyObjects puts them
// into the caller's image under one group, where matching instance numbers tie a definition to its
// tables and trees. The Sim's main tree lowers the same three motives that the advertisers' action
// trees raise, so the two must be kept in step. autonomyArchiveBytes touches no image and returns
// its bytes, linked to the scene by the snack bar's GUID.
constexpr std::uint32_t kObjd = 0x4F424A44;
constexpr std::uint32_t kBhav = 0x42484156;
constexpr std::uint32_t kTtab = 0x54544142;
constexpr std::uint32_t kTtas = 0x54544173;
constexpr std::uint32_t kStr = 0x53545223;
constexpr std::uint32_t kObjf = 0x4F424A66;
constexpr std::uint32_t kCtss = 0x43545353;
constexpr std::uint32_t kSlot = 0x534C4F54;
constexpr std::uint16_t T = ts2::bhav::kReturnTrue;
constexpr std::uint16_t F = ts2::bhav::kReturnFalse;

// Packs an opcode 2 instruction: both operand numbers low byte first, a zero, the operator, then
// the two owners. For example, expr(25, 0, 5, 7, 3, 1, 1) gives 0, 0, 3, 0, 0, 5, 25, 7. Owners
// come first in the arguments but last in the bytes.
ts2::bhav::Instruction expr(std::uint8_t lOwner, std::uint16_t l, std::uint8_t oper, std::uint8_t rOwner,
                            std::uint16_t r, std::uint16_t onTrue, std::uint16_t onFalse) {
    return instruction(2, onTrue, onFalse,
                       {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8), static_cast<std::uint8_t>(r),
                        static_cast<std::uint8_t>(r >> 8), 0, oper, lOwner, rOwner});
}

// An action-string instruction in the newest operand layout.
ts2::bhav::Instruction actionString(std::uint16_t onTrue, std::uint16_t onFalse,
                                    std::initializer_list<std::uint8_t> operands) {
    ts2::bhav::Instruction in = instruction(50, onTrue, onFalse, operands);
    in.nodeVersion = 4;
    return in;
}

// The counts must cover the parameters and locals the code uses, because nothing here derives them
// from the instructions.
ts2::bhav::Behavior tree(std::string name, std::vector<ts2::bhav::Instruction> code, std::uint8_t args = 0,
                         std::uint8_t locals = 0) {
    ts2::bhav::Behavior b;
    b.name = std::move(name);
    b.format = 0x8009;
    b.argumentCount = args;
    b.localCount = locals;
    b.instructions = std::move(code);
    return b;
}

// Entries keep the order of the values, and other resources refer to them by position, so
// inserting a text in the middle shifts the later ones.
std::vector<std::byte> textsBytes(std::string name, const std::vector<std::string>& values) {
    ts2::str::TextList list;
    list.name = std::move(name);
    list.format = ts2::str::kFormatLanguages;
    for (const auto& v : values) list.entries.push_back({1, v, ""});
    return ts2::str::writeTextList(list);
}

std::vector<std::byte> definitionBytes(std::string name, std::uint32_t guid, std::uint16_t type, std::uint16_t table,
                                       std::uint16_t price, std::uint16_t group = 0, std::uint16_t part = 0,
                                       bool lead = false) {
    auto d = sampleDefinition(std::move(name), guid, type);
    d.words[7] = table;
    d.words[10] = group;
    d.words[11] = part;
    d.words[18] = price;
    // Matches the instance of the catalog text list that addAutonomyObjects stores, so the
    // definitions built here share that one list.
    d.words[41] = 0x85;
    d.words[20] = table; // slots, when the object has any, share the table's instance
    // Word 63 is written only when the definition is long enough to have it; the lower indexes
    // above are written unchecked and need at least 42 words.
    if (lead && d.words.size() > 63) d.words[63] = 1;
    return objectDefinitionBytes(d);
}

// One row yields a definition, an interaction table, its texts and an action tree. The motive
// indexes a list of 16 advertisements, so it must stay within 0 to 15.
struct Advertiser {
    const char* name;
    std::uint32_t guid;
    std::uint16_t instance;
    int motive;
    std::uint32_t attenuation;
    bool offersStrings;
};
constexpr std::array<Advertiser, 3> kAdvertisers{{
    {"Snack Bar", kAutonomySnackGuid, 0x90, 0, 2, true},
    {"Armchair", kAutonomySnackGuid + 1, 0x91, 5, 3, false},
    {"Wash Basin", kAutonomySnackGuid + 2, 0x92, 8, 4, false},
}};

} // namespace

// Writes a 64-byte name field, a 16-byte header ending in the entry count, then 78 bytes per
// entry, with numbers low byte first. The armchair's two slots thus take 80 + 156 = 236 bytes.
std::vector<std::byte> slotBytes(std::string_view name, const std::vector<ts2::slot::Entry>& entries) {
    std::vector<std::byte> out(64, std::byte{0});
    // Stopping at 63 characters leaves the last byte of the field zero, so a longer name is cut
    // but still terminated.
    for (std::size_t i = 0; i < name.size() && i < 63; ++i) out[i] = static_cast<std::byte>(name[i]);
    auto u16 = [&](std::uint16_t v) {
        for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::byte>(v >> (8 * i)));
    };
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::byte>(v >> (8 * i)));
    };
    auto f32 = [&](float f) { u32(std::bit_cast<std::uint32_t>(f)); };
    u32(0x534C4F54);
    u32(71);
    u32(0);
    u32(static_cast<std::uint32_t>(entries.size()));
    // The order and width of these writes are the file layout: the kind takes two bytes and each
    // other field four, with no padding.
    for (const auto& e : entries) {
        u16(e.kind);
        f32(e.x);
        f32(e.y);
        f32(e.z);
        for (std::int32_t v : {e.int1, e.int2, e.int3}) u32(static_cast<std::uint32_t>(v));
        u32(e.flags);
        u32(static_cast<std::uint32_t>(e.int4));
        f32(e.float1);
        f32(e.float2);
        f32(e.float3);
        u32(e.int6);
        u32(e.int7);
        f32(e.float4);
        u32(e.heightKind);
        u32(static_cast<std::uint32_t>(e.int5));
        f32(e.float5);
        u32(static_cast<std::uint32_t>(e.int8));
        u32(static_cast<std::uint32_t>(e.int9));
    }
    return out;
}

void addAutonomyObjects(ts2::dbpf::PackageImage& image) {
    const std::uint32_t g = kAutonomyGroup;
    // The Sim: needs fall, autonomy picks, the Sim does it, waits ten ticks.
    image.put({kObjd, g, 0x80, 0}, definitionBytes("Autonomy Sim", kAutonomySimGuid, 2, 0, 0));
    // Entry 0 stays empty and entry 1, the main function, names tree 0x1200. The table shares
    // instance 0x80 with the definition.
    std::vector<ts2::objf::FunctionEntry> simFunctions(2);
    simFunctions[1] = {0, 0x1200};
    image.put({kObjf, g, 0x80, 0}, functionTableBytes("functions", simFunctions));
    // Steps 0 to 2 take 4, 3 and 2 from motives 0, 5 and 8. Step 3 asks for a choice; when it
    // fails, control skips the start at step 4 and goes straight to step 5, which sets parameter 0
    // to 10 for the sleep at step 6. That returns to step 0, so the loop never ends.
    image.put({kBhav, g, 0x1200, 0},
              behaviorBytes(tree("Autonomy Sim - Main",
                                 {expr(14, 0, 4, 7, 4, 1, 1), expr(14, 5, 4, 7, 3, 2, 2), expr(14, 8, 4, 7, 2, 3, 3),
                                  instruction(3, 4, 5, {0, 0, 0, 0}), instruction(30, 5, 5, {}),
                                  expr(9, 0, 5, 7, 10, 6, 6), instruction(0, 0, 0, {0, 0})},
                                 4)));
    // What a tool runs on any Sim to let autonomy pick and start something.
    image.put({kBhav, g, kAutonomyFindTree, 0},
              behaviorBytes(tree("Autonomy - Find Something To Do",
                                 {instruction(3, 1, F, {0, 0, 0, 0}), instruction(30, T, F, {})})));
    // Makes the object of the husband's (neighbor 1) second singular token again: the archived snack bar.
    ts2::bhav::Instruction takeOut = instruction(51, T, F, {3, 7, 1, 0, 17, 0, 0, 0, 0, 0, 7, 2, 0, 7, 0, 0});
    takeOut.nodeVersion = 2; // the newest operand layout
    image.put({kBhav, g, kAutonomyTokenTree, 0}, behaviorBytes(tree("Autonomy - Take Out The Snack Bar", {takeOut})));
    for (const Advertiser& a : kAdvertisers) {
        image.put({kObjd, g, a.instance, 0}, definitionBytes(a.name, a.guid, 4, a.instance, 120));
        // Motive 5 stands in for the armchair here, so giving that motive to another row would
        // give that object these slots too.
        if (a.motive == 5) {
            // The armchair holds one thing (a container slot) and is sat in from in front (a routing slot).
            ts2::slot::Entry container;
            container.kind = 0;
            container.z = 0.5f;
            ts2::slot::Entry front;
            front.kind = 3;
            front.y = -1.0f;
            front.int5 = -2; // facing the chair
            image.put({kSlot, g, a.instance, 0}, slotBytes("Armchair - slots", {container, front}));
        }
        ts2::ttab::InteractionTable table;
        table.name = std::string(a.name) + " - interactions";
        ts2::ttab::Interaction it;
        // Tree numbers derive from the instance: the snack bar at 0x90 gets action tree 0x1390 and
        // check tree 0x1490. Instances must therefore differ between rows.
        it.actionTree = static_cast<std::uint16_t>(0x1300 + a.instance);
        // Zero means no check tree, and for such rows none is stored below.
        it.testTree = a.offersStrings ? static_cast<std::uint16_t>(0x1400 + a.instance) : 0;
        it.flags = 0x0041;
        it.index = 0;
        it.attenuationCode = a.attenuation;
        it.advertisements.assign(1, std::vector<ts2::ttab::Advertisement>(16));
        // The other 15 advertisements keep their defaults, so the object advertises to this one
        // motive.
        it.advertisements[0][static_cast<std::size_t>(a.motive)] = {30000, 0, 0};
        table.interactions.push_back(it);
        image.put({kTtab, g, a.instance, 0}, interactionTableBytes(table));
        image.put({kTtas, g, a.instance, 0}, textsBytes(table.name, {std::string("Use ") + a.name}));
        // Adds 40 to the advertised motive and returns true on either exit. For the armchair that
        // offsets about 13 passes of the Sim's loop, which takes 3 each time.
        image.put({kBhav, g, it.actionTree, 0},
                  behaviorBytes(tree(std::string("Interaction - Use ") + a.name,
                                     {expr(14, static_cast<std::uint16_t>(a.motive), 3, 7, 40, T, T)})));
        if (a.offersStrings) {
            // Two action strings (STR# 302, one with a token) and an icon by GUID.
            const std::uint8_t icon = static_cast<std::uint8_t>(a.guid);
            // Local 0 is set to 3 first, because the first action string reads it: "Eat $Local:0
            // crackers" becomes "Eat 3 crackers". The string steps and the icon step run in turn,
            // and a failure in one ends the tree with false. The icon's GUID goes in low byte
            // first.
            image.put({kBhav, g, it.testTree, 0},
                      behaviorBytes(tree("Guardian - Snacks",
                                         {expr(25, 0, 5, 7, 3, 1, 1),
                                          actionString(2, F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}),
                                          actionString(3, F, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}),
                                          actionString(T, F,
                                                       {0, 0, 0x20, 0, 0, icon, std::uint8_t(a.guid >> 8),
                                                        std::uint8_t(a.guid >> 16), std::uint8_t(a.guid >> 24), 1, 2})},
                                         0, 1)));
        }
    }
    image.put({kCtss, g, 0x85, 0}, textsBytes("catalog", {"Sample objects for autonomy", ""}));
    // The snack bar's check tree picks these by position, 1 then 2, and the first text relies on
    // that tree's local 0.
    image.put({kStr, g, 302, 0}, textsBytes("Action Strings", {"Eat $Local:0 crackers", "Drink a soda"}));
    image.put({kStr, g, 301, 0},
              textsBytes("Notifications", {"$Me feels better after $NameLocal:0.", "That cost $Money:0 simoleons."}));
    // A long table: master, lead and second part of multi-tile group 1.
    image.put({kObjd, g, 0xA0, 0}, definitionBytes("Long Table", kAutonomyTableGuid, 4, 0, 300, 1, 0xFFFF));
    // All three definitions carry group 1. The master has part 0xFFFF and the price of 300, while
    // the parts are numbered 0 and 1 and cost nothing.
    image.put({kObjd, g, 0xA1, 0}, definitionBytes("Long Table - lead", kAutonomyTableGuid + 1, 4, 0, 0, 1, 0, true));
    image.put({kObjd, g, 0xA2, 0}, definitionBytes("Long Table - second", kAutonomyTableGuid + 2, 4, 0, 0, 1, 1));
}

// Fills one object with one part, serializes the archive and returns the bytes; storing them is
// left to the caller.
std::vector<std::byte> autonomyArchiveBytes() {
    // One snack bar kept off the lot: one part, its facing 2.
    ts2::archive::ObjectArchive archive;
    ts2::archive::ArchivedObject object;
    // The same GUID as the Snack Bar row, so the archived object refers to a definition that
    // addAutonomyObjects supplies.
    object.definitionId = kAutonomySnackGuid;
    object.number = 1;
    ts2::archive::ArchivedPart part;
    part.record.version = ts2::xobj::kWrittenVersion;
    part.record.number1 = 1;
    part.record.number2 = -1;
    // The optional part must exist before the next line writes through it.
    part.record.objectPart.emplace();
    part.record.objectPart->relationVersion = 2;
    part.record.objectData[ts2::xobj::od::direction] = 2;
    part.record.objectData[ts2::xobj::od::objectId] = 40;
    object.parts.push_back(std::move(part));
    object.closingRecord.object.name = "Snack Bar";
    archive.entries.push_back({1, 0, 0});
    archive.objects.push_back(std::move(object));
    auto bytes = ts2::archive::writeObjectArchive(archive);
    // Parses the fresh bytes only to see that the reader accepts them; the result is not compared
    // with the source. A refusal throws, so unreadable bytes are never returned.
    if (!ts2::archive::readObjectArchive(bytes))
        throw std::runtime_error("sample objects: the archive does not read back");
    return bytes;
}

} // namespace sample
