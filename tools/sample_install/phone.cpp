// The sample phone: an object without a model in lot 1's second room whose main thread, after a
// while of the lot running (a paused lot's objects still tick), asks the player once which Sim of
// the household to call (a Dialog of kind 6 over its first object array, which the saved lot fills
// with the couple), keeps the answer in that array and in its tree's second parameter, and sleeps.
// Before that it posts the lot's two notifications.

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

void writePhone(const SampleInstall& s) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SamplePhone");
    auto definition = sampleDefinition("SamplePhone", kSamplePhoneGuid, 4); // a normal object
    definition.words[18] = 50;                                              // price
    definition.words[59] = 1; // one object array: the Sims it may call, then the one called
    const auto T = ts2::bhav::kReturnTrue, F = ts2::bhav::kReturnFalse;
    const auto still = behaviourTree("Phone - Still", {instruction(2, T, F, {0, 0, 1, 0, 0, 1, 0, 26})}, 0);
    // First two notifications in the lot's first tick: a text box (style 0) that stays until the
    // player closes it, and a small one (style 1) that goes after 2 s of the running lot. Then the
    // phone book: the stack object is the phone itself, whose array lists the Sims; its title is
    // the dialog text 2, its caption the text 1; flags 0: the answer waits for the player.
    const auto ask = behaviourTree("Phone - Main",
                                   {
                                       instruction(36, 1, 1, {0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 3, 0}),
                                       instruction(36, 2, 2, {0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 2, 0, 1, 4, 0}),
                                       expression(9, 1, 5, 7, 120, 3, 3), // param 1 := 120, 5 s of a running lot
                                       instruction(0, 4, 4, {1, 0}),      // sleep param 1 ticks
                                       expression(6, 17, 2, 7, 0, 5, 3),  // while the lot is paused, again
                                       expression(10, 0, 5, 3, 11, 6, 6), // stack object := me
                                       instruction(36, 7, 8, {0, 0, 0, 0, 0, 6, 2, 0, 0, 0, 0, 0, 0, 1, 0}),
                                       expression(9, 1, 5, 43, 0, 8, 8),      // param 1 := the Sim called
                                       expression(10, 0, 5, 7, 0, 9, 9),      // none again, as a reload has it
                                       expression(9, 0, 5, 7, 30000, 10, 10), // param 0 := 30000
                                       instruction(0, 10, 10, {0, 0}),        // sleep param 0 ticks, again and again
                                   },
                                   2);
    std::vector<ts2::objf::FunctionEntry> functions(8);
    functions[0] = {0, kStillTree};
    functions[1] = {0, kSamplePhoneMainTree};
    const std::vector<ts2::dbpf::PackageImage::Resource> resources{
        resourceOf({kBehavior, group, kStillTree, 0}, behaviorBytes(still)),
        resourceOf({kBehavior, group, kSamplePhoneMainTree, 0}, behaviorBytes(ask)),
        resourceOf({kFunctionTable, group, kDefinitionInstance, 0}, functionTableBytes("functions", functions)),
        resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)),
        resourceOf({kTextListType, group, kDialogTexts, 0},
                   ts2::str::writeTextList(textList("Dialog Strings", {"Call %s?", "Whom shall the phone call?",
                                                                       "The phone line is open.", "No messages."}))),
        resourceOf({kCatalogText, group, 0x85, 0},
                   ts2::str::writeTextList(textList("catalog", {"Sample Phone", "It asks whom to call."}))),
    };
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);
}

} // namespace sample
