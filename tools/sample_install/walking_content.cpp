// What Sims need to walk, added to the objects package: the person template's route start, end and
// approach trees (its function-table entries 37 to 39), a walk style to push, and an interaction
// tree that walks a Sim to a chair's routing slot and turns it towards the chair; the global
// route-failure, waiting and make-way trees and "CT - Route Blocked"; and the make-way
// destination object whose interaction 3 steps a Sim aside. Then the walk clips.

#include "sample_install.hpp"

#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <string>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kInteractionTable = 0x54544142;
constexpr std::uint32_t kPieMenuText = 0x54544173;
constexpr std::uint32_t kGlobalGroup = 0x7FD46CD0;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint16_t kTableInstance = 0x2000;
constexpr std::uint16_t T = ts2::bhav::kReturnTrue;
constexpr std::uint16_t F = ts2::bhav::kReturnFalse;
constexpr std::uint32_t kMakeWayGuid = 0x000007C4;

std::vector<std::byte> texts(std::string name, std::vector<std::string> values) {
    ts2::str::TextList list;
    list.name = std::move(name);
    list.format = ts2::str::kFormatLanguages;
    for (auto& v : values) list.entries.push_back({1, std::move(v), {}});
    return ts2::str::writeTextList(list);
}

// The Sim's route trees keep what they were told in the thread's temps (owner 8): temp 0 counts
// the walks begun, temp 1 the whole tiles walked, temp 2 holds the last goal's tag.
void addPersonTrees(std::vector<ts2::dbpf::PackageImage::Resource>& out) {
    const std::uint32_t person = ts2::dbpf::instanceOfName("SamplePersonTemplate");
    const auto put = [&](std::uint16_t id, const ts2::bhav::Behavior& b) {
        out.push_back(resourceOf({kBehavior, person, id, 0}, behaviorBytes(b)));
    };
    put(kRouteStartTree, behaviourTree("Sim - Route Start", {expression(8, 0, 3, 7, 1, T, T)}, 9));
    put(kRouteEndTree, behaviourTree("Sim - Route End", {expression(8, 2, 5, 9, 0, T, T)}, 9));
    put(kRouteApproachTree, behaviourTree("Sim - Route Approach", {expression(8, 1, 3, 7, 1, T, T)}, 9));
    // Walk with the pushed style to the stack object's first routing slot and face the object;
    // when no route is found, go to a spot in front of it instead. The style comes off either way.
    put(kGoToChairTree, goToChairTree());
    out.push_back(resourceOf({kTextList, person, 132, 0}, walkStyleTexts()));
    std::vector<ts2::objf::FunctionEntry> functions(40);
    functions[0] = {0, kInitTree};
    functions[1] = {0, kMainTree};
    functions[37] = {0, kRouteStartTree};
    functions[38] = {0, kRouteEndTree};
    functions[39] = {0, kRouteApproachTree};
    out.push_back(
        resourceOf({kFunctionTable, person, kDefinitionInstance, 0}, functionTableBytes("functions", functions)));
}

// The global trees blocked and failed routes call. Each counts its calls in temp 3 and returns
// true; the failure tree keeps the failure code (its parameter 0) in temp 4.
void addGlobalTrees(std::vector<ts2::dbpf::PackageImage::Resource>& out) {
    const auto put = [&](std::uint16_t id, const ts2::bhav::Behavior& b) {
        out.push_back(resourceOf({kBehavior, kGlobalGroup, id, 0}, behaviorBytes(b)));
    };
    const auto count = [] { return expression(8, 3, 3, 7, 1, T, T); };
    put(0x018E, behaviourTree("Route Failure", {expression(8, 4, 5, 9, 0, T, T)}, 2));
    put(0x01BB, behaviourTree("Route - Wait For Sim", {count()}, 1));
    put(0x01BC, behaviourTree("Route - Ask To Make Way", {count()}, 1));
    put(0x01BD, behaviourTree("Route - Still Waiting", {count()}, 2));
    // Another way round is worth trying.
    put(0x01BE, behaviourTree("CT - Route Blocked", {count()}, 4));
}

// The make-way destination: a Sim asked to make way takes its interaction 3 and steps in front of it.
void addMakeWayObject(std::vector<ts2::dbpf::PackageImage::Resource>& out) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleMakeWay");
    auto definition = sampleDefinition("SampleMakeWay", kMakeWayGuid, 4);
    definition.words[7] = kTableInstance;
    out.push_back(resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)));
    out.push_back(resourceOf(
        {kBehavior, group, 0x1000, 0},
        behaviorBytes(behaviourTree("Make Way - Step Aside", {instruction(27, T, F, {0, 0, 0, 0, 0, 0, 2})}))));
    ts2::ttab::InteractionTable table;
    table.name = "SampleMakeWay - interactions";
    ts2::ttab::Interaction stepAside;
    stepAside.actionTree = 0x1000;
    stepAside.flags = 0x0041;
    stepAside.index = 3;
    table.interactions.push_back(stepAside);
    out.push_back(resourceOf({kInteractionTable, group, kTableInstance, 0}, interactionTableBytes(table)));
    out.push_back(resourceOf({kPieMenuText, group, kTableInstance, 0}, texts(table.name, {"Step Aside"})));
}

} // namespace

ts2::bhav::Behavior goToChairTree() {
    return behaviourTree("Sim - Go To Chair",
                         {
                             instruction(114, 1, 1, {2, 0, 0}),      // push walk style 2 of this group
                             instruction(45, 2, 4, {0, 0, 1, 0, 0}), // Go To Routing Slot 0, failure tree wanted
                             instruction(22, 3, 3, {2, 0}),          // Turn Body Towards the stack object
                             instruction(114, T, T, {1, 0}),         // take the style off
                             instruction(27, 5, 5, {0, 0, 0, 0xFF, 0, 0, 2}), // in front of it, facing it
                             instruction(114, F, F, {1, 0}),
                         });
}

// The walk style: the pose, the plain walk cycles, and the turns and steps.
std::vector<std::byte> walkStyleTexts() {
    return texts("walk styles", {"walkPose", "walkShort-alt0-normal,walk-alt0-normal",
                                 "turnAndGo-alt,turnAndStop-alt,TurnInPlace,step,stepInPlace", "", "", ""});
}

void writeWalkingContent(const SampleInstall& s) {
    std::vector<ts2::dbpf::PackageImage::Resource> resources;
    addPersonTrees(resources);
    addGlobalTrees(resources);
    addMakeWayObject(resources);
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);
    writeWalkClips(s);
}

} // namespace sample
