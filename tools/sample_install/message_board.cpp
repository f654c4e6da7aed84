// The sample message board: an object without a model in lot 3's west room whose main thread asks
// the player a question that never closes by itself (a message of kind 4 with one button), then
// waits a thousand ticks and asks again.

#include "sample_install.hpp"

#include "formats/object_definition.hpp"
#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

namespace sample {

namespace {

constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kTextListType = 0x53545223;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint16_t kDialogTexts = 301;
constexpr std::uint16_t kStillTree = 0x1000;

} // namespace

void writeMessageBoard(const SampleInstall& s) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleMessageBoard");
    auto definition = sampleDefinition("SampleMessageBoard", kSampleMessageBoardGuid, 4); // a normal object
    definition.words[18] = 20;                                                            // price
    const auto T = ts2::bhav::kReturnTrue, F = ts2::bhav::kReturnFalse;
    const auto still = behaviourTree("Message Board - Still", {instruction(2, T, F, {0, 0, 1, 0, 0, 1, 0, 26})}, 0);
    // The question: kind 4, the button text 2, the caption text 3, the message text 1 of the
    // dialog texts; flag 0x02: about nobody.
    const auto ask = behaviourTree("Message Board - Main",
                                   {
                                       instruction(36, 1, 1, {0, 0, 0, 2, 0, 4, 3, 0x02, 0, 0, 0, 0, 0, 1, 0}),
                                       instruction(2, 2, 2, {0, 0, 0xE8, 0x03, 0, 5, 9, 7}), // param 0 := 1000
                                       instruction(0, 0, 0, {0, 0}),                         // sleep param 0 ticks
                                   },
                                   1);
    std::vector<ts2::objf::FunctionEntry> functions(8);
    functions[0] = {0, kStillTree};
    functions[1] = {0, kSampleMessageBoardMainTree};
    const std::vector<ts2::dbpf::PackageImage::Resource> resources{
        resourceOf({kBehavior, group, kStillTree, 0}, behaviorBytes(still)),
        resourceOf({kBehavior, group, kSampleMessageBoardMainTree, 0}, behaviorBytes(ask)),
        resourceOf({kFunctionTable, group, kDefinitionInstance, 0}, functionTableBytes("functions", functions)),
        resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)),
        resourceOf({kTextListType, group, kDialogTexts, 0},
                   ts2::str::writeTextList(
                       textList("Dialog Strings", {"The board asks: shall the day go on?", "Go on", "Message Board"}))),
        resourceOf({kCatalogText, group, 0x85, 0},
                   ts2::str::writeTextList(textList("catalog", {"Sample Message Board", "It asks, and waits."}))),
    };
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);
}

} // namespace sample
