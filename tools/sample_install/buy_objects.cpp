// What the build and buy tools deal in, in one group of the objects package: buyable, but on no
// saved lot, so that the lots' pictures and roads stay as they were. The counter's Slot
// Redirection names its own third slot; the mug fits the counter's slots; the table is a master
// with a lead and a second part a tile beside it, whose object data halves the group's value;
// the other mug is listed and sold under the first mug's GUID; the heirloom is not for sale; the
// floor tile is bought again and again; the memory is of buying the counter. The counter and the
// table's lead are drawn, and the counter's body has a flat-colour recolour.

#include "models.hpp"
#include "sample_install.hpp"

#include "content/recolour_catalog.hpp"
#include "formats/behavior.hpp"
#include "formats/object_data.hpp"
#include "formats/package_append.hpp"
#include "formats/property_set.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kSlotType = 0x534C4F54;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint16_t kModelNames = 0x85;
constexpr std::uint16_t kCounterModelIndex = 1, kTableModelIndex = 2; // definition word 72
constexpr std::uint16_t kTurnTrees = 0x1200;                          // + the entry
constexpr std::uint16_t kSlotRedirectionTree = 0x1240;
constexpr std::uint16_t kCounterInitTree = 0x1241;
constexpr std::uint16_t kMugInitTree = 0x1242;
constexpr std::uint16_t kTablePartInitTree = 0x1243;
constexpr std::uint16_t kCounterSlots = 0x100;
constexpr std::uint16_t kTableGroupId = 2; // the autonomy objects' long table is group 1
constexpr std::uint16_t T = ts2::bhav::kReturnTrue;
constexpr std::uint16_t F = ts2::bhav::kReturnFalse;
// Expression owners and operators.
constexpr std::uint8_t kAttribute = 0, kMyData = 3, kGlobal = 6, kLiteral = 7, kTemp = 8;
constexpr std::uint8_t kAdd = 3, kAssign = 5, kTimes = 6;

std::uint32_t group() { return ts2::dbpf::instanceOfName("SampleBuyObjects"); }

constexpr std::uint16_t dataIndex(int word) { return static_cast<std::uint16_t>(ts2::xobj::objectDataIndex(word)); }

// Entry N: global 100 += 1; attribute(N) = attribute(N) * 32 + global 100, so that the attribute
// holds every turn the entry ran at, the latest lowest.
ts2::bhav::Behavior turnTree(int entry, std::uint16_t attribute) {
    return behaviourTree("Buy Object - entry " + std::to_string(entry),
                         {expression(kGlobal, kBuyTurnGlobal, kAdd, kLiteral, 1, 1, 1),
                          expression(kAttribute, attribute, kTimes, kLiteral, 32, 2, 2),
                          expression(kAttribute, attribute, kAdd, kGlobal, kBuyTurnGlobal, T, T)});
}

// Four container slots of kind 1 along the counter's top.
std::vector<std::byte> counterSlots() {
    std::vector<ts2::slot::Entry> entries(4);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        auto& e = entries[i];
        e.x = 0.1f * static_cast<float>(i);
        e.z = 0.9f;
        e.int1 = 1; // the slot kind
        e.flags = 0x10;
        e.heightKind = 5;
    }
    return slotBytes("Sample Counter - slots", entries);
}

struct BuyObject {
    std::string name;
    std::uint32_t guid = 0;
    std::uint16_t instance = 0;
    std::uint16_t type = 4; // a normal object
    std::vector<std::pair<int, std::uint16_t>> words;
    std::uint16_t initTree = 0;
    std::vector<std::string> catalog; // its name and description
};

std::vector<BuyObject> buyObjects() {
    const auto lo = [](std::uint32_t guid) { return static_cast<std::uint16_t>(guid & 0xFFFF); };
    const auto hi = [](std::uint32_t guid) { return static_cast<std::uint16_t>(guid >> 16); };
    return {
        {"Sample Counter",
         kSampleCounterGuid,
         0x80,
         4,
         {{18, 300}, {20, kCounterSlots}, {72, kCounterModelIndex}},
         kCounterInitTree,
         {"Sample Counter", "Four places for cups along its top."}},
        {"Sample Mug", kSampleMugGuid, 0x81, 4, {{18, 20}}, kMugInitTree, {"Sample Mug", "It fits on a counter."}},
        {"Sample Table",
         kSampleTableMasterGuid,
         0x82,
         4,
         {{10, kTableGroupId}, {11, 0xFFFF}, {18, 400}, {69, 4}},
         0,
         {}},
        {"Sample Table - lead",
         kSampleTableMasterGuid + 1,
         0x83,
         4,
         {{10, kTableGroupId}, {11, 0}, {63, 1}, {72, kTableModelIndex}},
         0,
         {}},
        // The second part stands a tile along the lead's y.
        {"Sample Table - second",
         kSampleTableMasterGuid + 2,
         0x84,
         4,
         {{10, kTableGroupId}, {11, 0x0001}},
         kTablePartInitTree,
         {}},
        // The stair piece stands on the floor as the mug does (slot kind 1 is the floor), on bare
        // ground too (bit 1 of its surface flags).
        {"Sample Stair Piece", kSampleStairGuid, 0x85, 4, {{18, 50}, {106, 0x2}}, kMugInitTree, {}},
        {"Sample Column", kSampleColumnGuid, 0x86, 4, {{18, 80}}, 0, {}},
        {"Sample Other Mug",
         kSampleOtherMugGuid,
         0x87,
         4,
         {{18, 25},
          {21, lo(kSampleMugGuid)},
          {22, hi(kSampleMugGuid)},
          {23, lo(kSampleMugGuid)},
          {24, hi(kSampleMugGuid)}},
         kMugInitTree,
         {}},
        {"Sample Heirloom", kSampleHeirloomGuid, 0x88, 4, {{18, 900}, {40, 0x400}}, 0, {}},
        {"Sample Floor Tile", kSampleFloorTileGuid, 0x89, 4, {{18, 5}, {96, 1}}, 0, {}},
        {"Sample Memory",
         kSampleMemoryGuid,
         0x8A,
         15,
         {},
         0,
         {"Bought $Subject", "The new $Subject stands in the kitchen; $Subject!"}},
    };
}

// The counter's body in oak, as it is bought, and in the flat cyan the Design Tool offers.
std::vector<std::byte> counterRecolour(const char* material, const char* family, bool asBought) {
    namespace ps = ts2::propertyset;
    ps::PropertySet set;
    set.entries = {textEntry("modelName", kSampleCounterModel),
                   textEntry("subsetName", "body"),
                   textEntry("name", material),
                   textEntry("family", family),
                   numberEntry(ps::kAnyUint32, "materialStateFlags", 0),
                   numberEntry(ps::kAnyBoolean, "defaultMaterial", asBought ? 1 : 0),
                   numberEntry(ps::kAnyUint32, "objectGUID", kSampleCounterGuid)};
    return ps::writeBinary(set);
}

// The drawn objects' models and the counter's recolours. The table's lead is a post at its middle,
// so that from above the placement icons show around it.
void writeDrawnBuyObjects(const SampleInstall& s, ts2::dbpf::PackageImage& models,
                          std::vector<ts2::dbpf::PackageImage::Resource>& objects) {
    objects.push_back(
        resourceOf({kTextList, group(), kModelNames, 0},
                   ts2::str::writeTextList(textList("models", {"", kSampleCounterModel, "sampletable_cres"}))));
    putPlainModel(models, "samplecounter", {{"body", kSampleCounterOak}},
                  boxesGeometry("samplecounter", {{"body", {{{-0.45f, -0.45f, 0}, {0.45f, 0.45f, 0.9f}}}}}));
    putMaterial(models, kSampleCounterOak, kSampleCounterOakColour);
    putMaterial(models, kSampleCounterCyan, kSampleCounterCyanColour);
    putPlainModel(models, "sampletable", {{"body", "sampletable_pine"}},
                  boxesGeometry("sampletable", {{"body", {{{-0.2f, -0.2f, 0}, {0.2f, 0.2f, 0.75f}}}}}));
    putMaterial(models, "sampletable_pine", {210, 180, 120, 255});
    ts2::dbpf::PackageImage recolours;
    recolours.put({ts2::content::kMaterialOverrideType, group(), 0x5101, 0},
                  counterRecolour(kSampleCounterOak, "Oak", true));
    recolours.put({ts2::content::kMaterialOverrideType, group(), 0x5102, 0},
                  counterRecolour(kSampleCounterCyan, "Cyan", false));
    writePackage(s.install / "TSData" / "Res" / "Catalog" / "Materials" / "sample_buy_recolours.package", recolours);
}

} // namespace

ts2::InventoryToken sampleMemoryToken() {
    ts2::InventoryToken t;
    t.guid = kSampleMemoryGuid;
    t.flags = 3;
    t.properties.assign(12, 0);
    t.properties[0] = 1;
    t.properties[5] = static_cast<std::int16_t>(kSampleCounterGuid & 0xFFFF);
    t.properties[6] = static_cast<std::int16_t>(kSampleCounterGuid >> 16);
    return t;
}

void writeBuyObjects(const SampleInstall& s) {
    const std::uint32_t g = group();
    std::vector<ts2::dbpf::PackageImage::Resource> out;
    std::vector<ts2::objf::FunctionEntry> functions(51);
    for (std::size_t a = 0; a < kBuyTurnEntries.size(); ++a) {
        const int entry = kBuyTurnEntries[a];
        const auto tree = static_cast<std::uint16_t>(kTurnTrees + entry);
        out.push_back(
            resourceOf({kBehavior, g, tree, 0}, behaviorBytes(turnTree(entry, static_cast<std::uint16_t>(a)))));
        functions[static_cast<std::size_t>(entry)] = {0, tree};
    }
    // Slot Redirection: temp 0 the counter itself, temp 1 its third slot.
    out.push_back(resourceOf(
        {kBehavior, g, kSlotRedirectionTree, 0},
        behaviorBytes(behaviourTree(
            "Slot Redirection",
            {expression(kTemp, 0, kAssign, kMyData, ts2::xobj::od::objectId, 1, 1),
             expression(kTemp, 1, kAssign, kLiteral, static_cast<std::uint16_t>(kCounterRedirectSlot), T, T)}))));
    using namespace ts2::xobj::dataWord;
    const auto init = [&](std::uint16_t id, const char* name, std::vector<std::pair<int, std::uint16_t>> data) {
        std::vector<ts2::bhav::Instruction> code;
        for (std::size_t i = 0; i < data.size(); ++i) {
            const auto next = static_cast<std::uint16_t>(i + 1 < data.size() ? i + 1 : T);
            code.push_back(
                expression(kMyData, dataIndex(data[i].first), kAssign, kLiteral, data[i].second, next, next));
        }
        out.push_back(resourceOf({kBehavior, g, id, 0}, behaviorBytes(behaviourTree(name, std::move(code)))));
    };
    // The counter answers Slot Redirection and may be lifted; the mug fits slot kind 1.
    init(kCounterInitTree, "Sample Counter - Init", {{slotFlags, 0x4}, {handFlags, 0x2}});
    init(kMugInitTree, "Sample Mug - Init", {{slotKinds, 0x1}, {handFlags, 0x2}});
    init(kTablePartInitTree, "Sample Table - second - Init", {{halvesValue, 1}, {handFlags, 0x2}});
    out.push_back(resourceOf({kSlotType, g, kCounterSlots, 0}, counterSlots()));
    std::uint16_t catalogList = 0x90;
    for (const auto& o : buyObjects()) {
        auto definition = sampleDefinition(o.name, o.guid, o.type);
        definition.words[58] = 8; // attributes, where the function entries note their turns
        for (const auto& [word, value] : o.words) definition.words[static_cast<std::size_t>(word)] = value;
        for (const auto& [word, value] : buyCatalogWords(o.guid))
            definition.words[static_cast<std::size_t>(word)] = value;
        if (!o.catalog.empty()) {
            definition.words[41] = catalogList;
            out.push_back(
                resourceOf({kCatalogText, g, catalogList, 0}, ts2::str::writeTextList(textList("catalog", o.catalog))));
            ++catalogList;
        }
        auto table = functions;
        table[0] = {0, o.initTree};
        out.push_back(resourceOf({kObjectDefinition, g, o.instance, 0}, objectDefinitionBytes(definition)));
        out.push_back(resourceOf({kFunctionTable, g, o.instance, 0}, functionTableBytes("functions", table)));
    }
    ts2::dbpf::PackageImage models;
    writeDrawnBuyObjects(s, models, out);
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", out);

    // The buy hand's placement icons, a flat square under each tile of the held object: green
    // where it fits, red where it doesn't.
    for (const auto& [icon, paint, colour] : {std::tuple{"objectPlacementIconGood", "sampleplacementicon_good",
                                                         std::array<std::uint8_t, 4>{40, 220, 60, 255}},
                                              std::tuple{"objectPlacementIconBad", "sampleplacementicon_bad",
                                                         std::array<std::uint8_t, 4>{230, 40, 40, 255}}}) {
        putPlainModel(models, icon, {{"icon", paint}},
                      boxesGeometry(icon, {{"icon", {{{-0.45f, -0.45f, 0}, {0.45f, 0.45f, 0.02f}}}}}));
        putMaterial(models, paint, colour);
    }
    // The stairs tool's markers: a pale step where the run would start and a green square on the
    // tile it leads to.
    putPlainModel(models, "modularStairsPreview", {{"step", "samplestairspreview"}},
                  boxesGeometry("modularStairsPreview", {{"step", {{{-0.45f, -0.45f, 0}, {0.45f, 0.45f, 0.25f}}}}}));
    putMaterial(models, "samplestairspreview", {235, 235, 200, 255});
    putPlainModel(
        models, "modularStairsTargetIconGood", {{"icon", "samplestairstarget_good"}},
        boxesGeometry("modularStairsTargetIconGood", {{"icon", {{{-0.45f, -0.45f, 0}, {0.45f, 0.45f, 0.02f}}}}}));
    putMaterial(models, "samplestairstarget_good", {40, 200, 120, 255});
    // The column: a pillar with its top at its "post_trans" bone, which the platform tool moves to
    // the storey above.
    putBonedModel(models, "samplecolumn", {{"post_trans", {0, 0, 1.0f}}}, std::nullopt,
                  {{"pillar", "samplecolumn_stone"}},
                  boxesGeometry("samplecolumn", {{"pillar", {{{-0.15f, -0.15f, 0}, {0.15f, 0.15f, 1.0f}}}}}));
    putMaterial(models, "samplecolumn_stone", {200, 196, 188, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleBuyObjects.package", models);
}

} // namespace sample
