// The modular stairs of the build catalog: one stair kind whose five pieces (landing,
// placeholder, step, top step and bottom step) are objects of their own group in the objects
// package, standing on floors and bare ground as the stair piece of the buy objects does.

#include "models.hpp"
#include "sample_install.hpp"

#include "formats/behavior.hpp"
#include "formats/object_data.hpp"
#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint16_t kPieceInitTree = 0x1300;
constexpr std::uint8_t kMyData = 3, kLiteral = 7, kAssign = 5;
constexpr std::uint32_t kTextList = 0x53545223;
constexpr std::uint16_t kModelNames = 0x85;
// Definition word 72: the piece's model in the group's model names, 0 for none.
constexpr std::uint16_t kLandingModel = 1, kStepModel = 2;

struct StairObject {
    const char* name;
    std::uint32_t guid;
    std::uint16_t instance;
    std::uint16_t price; // definition word 18
    std::uint16_t model; // definition word 72
};

// The placeholder, which only holds the run's place on the levels it passes, draws nothing.
constexpr std::array<StairObject, 5> kStairObjects{{
    {"Sample Stair Landing", kSampleStairLandingGuid, 0x90, 0, kLandingModel},
    {"Sample Stair Placeholder", kSampleStairPlaceholderGuid, 0x91, 0, 0},
    {"Sample Stair Step", kSampleStairStepGuid, 0x92, kSampleStairStepPrice, kStepModel},
    {"Sample Stair Top Step", kSampleStairTopStepGuid, 0x93, kSampleStairStepPrice, kStepModel},
    {"Sample Stair Bottom Step", kSampleStairBottomStepGuid, 0x94, kSampleStairStepPrice, kStepModel},
}};

std::uint32_t group() { return ts2::dbpf::instanceOfName("SampleStairObjects"); }

std::string hex(std::uint32_t v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
    return s;
}

} // namespace

std::string modularStairsScript() {
    return "catalogtextresource StairText 6\nmodularstairs 7\n\tobjectid landing " + hex(kSampleStairLandingGuid) +
           "\n\tobjectid placeholder " + hex(kSampleStairPlaceholderGuid) + "\n\tobjectid step " +
           hex(kSampleStairStepGuid) + "\n\tobjectid topstep " + hex(kSampleStairTopStepGuid) +
           "\n\tobjectid bottomstep " + hex(kSampleStairBottomStepGuid) + "\n\tcatalogtextindex 0\n";
}

void writeStairObjects(const SampleInstall& s) {
    const std::uint32_t g = group();
    std::vector<ts2::dbpf::PackageImage::Resource> out;
    // Every piece fits slot kind 1 (the floor) and may be lifted.
    using namespace ts2::xobj::dataWord;
    const auto at = [](int word) { return static_cast<std::uint16_t>(ts2::xobj::objectDataIndex(word)); };
    out.push_back(
        resourceOf({kBehavior, g, kPieceInitTree, 0},
                   behaviorBytes(behaviourTree("Sample Stair Piece - Init",
                                               {expression(kMyData, at(slotKinds), kAssign, kLiteral, 0x1, 1, 1),
                                                expression(kMyData, at(handFlags), kAssign, kLiteral, 0x2,
                                                           ts2::bhav::kReturnTrue, ts2::bhav::kReturnTrue)}))));
    std::vector<ts2::objf::FunctionEntry> functions(51);
    functions[0] = {0, kPieceInitTree};
    for (const StairObject& o : kStairObjects) {
        auto definition = sampleDefinition(o.name, o.guid, 4);
        definition.words[18] = o.price;
        // Stands on floors (0x1), a deck's top among them, and on bare ground (0x2); the ground
        // under it may be cut (0x100); the top step and the placeholders stand past the floor they
        // go down from, carried by the run, not by a floor under them (0x200).
        definition.words[106] = 0x303;
        definition.words[72] = o.model;
        out.push_back(resourceOf({kObjectDefinition, g, o.instance, 0}, objectDefinitionBytes(definition)));
        out.push_back(resourceOf({kFunctionTable, g, o.instance, 0}, functionTableBytes("functions", functions)));
    }
    out.push_back(resourceOf(
        {kTextList, g, kModelNames, 0},
        ts2::str::writeTextList(textList("models", {"", "samplestairlanding_cres", "samplestairstep_cres"}))));
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", out);

    // A landing is a thin oak board on its floor, clear of the steps beside it; a step a block a
    // quarter tile deep along the run (the model's y, the way it faces) under its tread, which
    // stands at the step's height, so that the pieces' footprints meet without overlapping.
    ts2::dbpf::PackageImage models;
    putPlainModel(models, "samplestairlanding", {{"board", "samplestair_oak"}},
                  boxesGeometry("samplestairlanding", {{"board", {{{-0.37f, -0.37f, 0}, {0.37f, 0.37f, 0.03f}}}}}));
    putPlainModel(models, "samplestairstep", {{"tread", "samplestair_oak"}},
                  boxesGeometry("samplestairstep", {{"tread", {{{-0.45f, -0.125f, -0.1875f}, {0.45f, 0.125f, 0}}}}}));
    putMaterial(models, "samplestair_oak", {176, 120, 64, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleStairs.package", models);
}

void writeStairTexts(const SampleInstall& s) {
    // The catalog entry's price, name and description; the price is paid for each step laid.
    constexpr std::uint32_t kTextListType = 0x53545223;
    const std::vector<ts2::dbpf::PackageImage::Resource> texts = {
        {{kTextListType, ts2::dbpf::instanceOfName("StairText"), 6, 0},
         ts2::str::writeTextList(
             textList("StairText", {std::to_string(kSampleStairStepPrice), "Sample Staircase", "Steps of oak."}))}};
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Text" / "SampleCatalogTexts.package", texts);
}

} // namespace sample
