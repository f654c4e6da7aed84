// The sample outfit: an outfit object whose one age data dresses an adult man in the everyday
// dress. Lot 2's Sim takes it as his default outfit (his own files hold no dress), a Sim
// made on the lot is made in it, and the person template has two trees that use it: one puts the
// Sim in the outfit with Change Outfit and then asks RayTrace whether he sees the object in param
// 1 (the answer in temp 0), the other makes a new neighbor in the outfit with Make New Character.
// The Sims offer both as interactions: the selected Sim dresses and looks at the Sim clicked, or
// makes a neighbor.

#include "models.hpp"
#include "sample_install.hpp"

#include "formats/interaction_table.hpp"
#include "formats/object_data.hpp"
#include "formats/package_append.hpp"
#include "formats/property_set.hpp"
#include "formats/resource_key.hpp"
#include "sim/save/character_look.hpp"

#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kAgeData = 0xAC598EAC;
constexpr std::uint32_t kReferences = 0xAC506764;
constexpr std::uint32_t kPartSet = 0xEBCF3E27;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint32_t kDressPart = 0x610C;     // the wife's everyday dress in the base game's skins
constexpr std::uint32_t kEverydayBody = 0x10008; // list key: everyday (1), body (8)
constexpr std::uint32_t kClothingParts = 0x20;   // the outfit puts on clothing only
constexpr std::uint32_t kAdult = 8, kMale = 2;   // age and gender bits
constexpr std::uint8_t kParam = 9, kLocal = 25, kLiteral = 7;
constexpr std::uint8_t kAssign = 5;

// The outfit's age data: an adult man (exactly, as a made look takes only a template of its own age
// and gender), one list of one entry.
std::vector<std::byte> outfitAgeData() {
    ts2::propertyset::PropertySet set;
    const auto number = [](const char* key, std::uint32_t value) {
        return numberEntry(ts2::propertyset::kAnyUint32, key, value);
    };
    set.entries = {number("age", kAdult),
                   number("gender", kMale),
                   number("validparts", kClothingParts),
                   number("listcnt", 1),
                   number("lk0", kEverydayBody),
                   number("ls0", 1),
                   number("le0_0", 0),
                   textEntry("name", "sample everyday dress outfit")};
    return ts2::propertyset::writeBinary(set);
}

// Change Outfit (121) of the Sim in param 0 into the sample outfit as his everyday outfit (index
// 0), then RayTrace (120) from him to the object in param 1, the first thing hit left in temp 0;
// the tree returns whether the ray reached the object.
ts2::bhav::Behavior dressAndLookTree() {
    const auto T = ts2::bhav::kReturnTrue, F = ts2::bhav::kReturnFalse;
    const std::uint32_t g = kSampleOutfitGuid;
    const auto byte = [g](int shift) { return static_cast<std::uint8_t>(g >> shift); };
    constexpr std::uint8_t kSourceInOperands = 0x02;
    return behaviourTree(
        "Sim - Dress And Look",
        {instruction(121, 1, 1, {kSourceInOperands, 0, 0, 0, byte(0), byte(8), byte(16), byte(24), 0, kParam, 0, 0}),
         instruction(120, T, F, {0, kParam, 0, 0, 0, 0, 0, 0, kParam, 1, 0, 0, 0, 0, 0, 0})},
        2);
}

// Make New Character (19) from the person template: an adult man (age flag 8, sex 2) of skin tone
// 3, human, made in the sample outfit; the new neighbor's id is left in the stack object's object
// array 0.
ts2::bhav::Behavior makeNeighborTree() {
    const auto T = ts2::bhav::kReturnTrue, F = ts2::bhav::kReturnFalse;
    const std::uint32_t g = kSampleOutfitGuid;
    const auto byte = [g](int shift) { return static_cast<std::uint8_t>(g >> shift); };
    constexpr std::uint8_t kExtraInOperands = 0x40;
    const auto set = [](std::uint16_t local, std::uint16_t value, std::uint16_t next) {
        return expression(kLocal, local, kAssign, kLiteral, value, next, next);
    };
    return behaviourTree(
        "Sim - Make Neighbor",
        {set(0, 3, 1), set(1, 8, 2), set(2, 2, 3), set(3, 0, 4),
         instruction(19, T, F, {0, 1, 2, 0, 0, 0, 0, 0, 0, kExtraInOperands, byte(0), byte(8), byte(16), byte(24), 3})},
        0, 4);
}

// The interactions' action trees: the Sim (me) dresses and looks at the Sim clicked (the stack
// object); the Sim makes a neighbor, kept in the clicked Sim's object array.
ts2::bhav::Behavior dressUpInteraction() {
    const auto T = ts2::bhav::kReturnTrue, F = ts2::bhav::kReturnFalse;
    constexpr std::uint8_t kMe = 3, kStackObject = 10, kParamsFromOperands = 1;
    constexpr std::uint8_t kIdWord = ts2::xobj::od::objectId;
    return behaviourTree("Interaction - Dress Up And Look",
                         {instruction(kDressAndLookTree, T, F,
                                      {kMe, kIdWord, 0, kStackObject, 0, 0, 0, 0, 0, 0, 0, 0, kParamsFromOperands})});
}

ts2::bhav::Behavior makeNeighborInteraction() {
    const auto T = ts2::bhav::kReturnTrue, F = ts2::bhav::kReturnFalse;
    return behaviourTree("Interaction - Make A Neighbor", {instruction(kMakeNeighborTree, T, F, {})});
}

} // namespace

// The table: both are the player's alone, offered to adults (0x40), advertising nothing. A Sim's
// interaction table is looked up in its own group, so each of the couple's files holds it.
std::vector<ts2::dbpf::PackageImage::Resource> simInteractionTable() {
    ts2::ttab::InteractionTable table;
    table.name = "Sim - interactions";
    std::uint32_t index = 0;
    for (const std::uint16_t action : {kDressUpInteractionTree, kMakeNeighborInteractionTree}) {
        ts2::ttab::Interaction it;
        it.actionTree = action;
        it.flags = 0x0041;
        it.index = index++;
        it.advertisements = {{{0, 0, 0}, {0, 0, 0}}, {}};
        table.interactions.push_back(std::move(it));
    }
    constexpr std::uint32_t kInteractionTable = 0x54544142, kPieMenuText = 0x54544173, kLocalGroup = 0xFFFFFFFF;
    return {
        resourceOf({kInteractionTable, kLocalGroup, kSimInteractionTable, 0}, interactionTableBytes(table)),
        resourceOf({kPieMenuText, kLocalGroup, kSimInteractionTable, 0},
                   ts2::str::writeTextList(textList(table.name, {"Dress Up And Look", "Make A Neighbor"}))),
    };
}

void writeSampleOutfit(const SampleInstall& s) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleOutfit");
    auto definition = sampleDefinition("SampleOutfit", kSampleOutfitGuid, 4); // a normal object
    std::vector<ts2::dbpf::PackageImage::Resource> out;
    out.push_back(resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)));
    out.push_back(resourceOf({kAgeData, group, 1, 0}, outfitAgeData()));
    out.push_back(
        resourceOf({kReferences, group, 1, 0}, ts2::sim::referenceListBytes({{kPartSet, kModelGroup, kDressPart, 0}})));
    out.push_back(resourceOf({kCatalogText, group, 0x85, 0},
                             ts2::str::writeTextList(textList("catalog", {"Sample Dress", "An everyday dress."}))));
    const std::uint32_t person = ts2::dbpf::instanceOfName("SamplePersonTemplate");
    out.push_back(resourceOf({kBehavior, person, kDressAndLookTree, 0}, behaviorBytes(dressAndLookTree())));
    out.push_back(resourceOf({kBehavior, person, kMakeNeighborTree, 0}, behaviorBytes(makeNeighborTree())));
    out.push_back(resourceOf({kBehavior, person, kDressUpInteractionTree, 0}, behaviorBytes(dressUpInteraction())));
    out.push_back(
        resourceOf({kBehavior, person, kMakeNeighborInteractionTree, 0}, behaviorBytes(makeNeighborInteraction())));
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", out);
}

} // namespace sample
