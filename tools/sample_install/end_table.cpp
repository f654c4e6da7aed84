// The sample end table: a plain object with two container slots on its top, something to put
// the potted fern on; added to the base game's object package.

#include "sample_install.hpp"

#include "formats/behavior.hpp"
#include "formats/byte_append.hpp"
#include "formats/object_definition.hpp"
#include "formats/package_append.hpp"
#include "formats/record_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <bit>
#include <string>
#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kEndTableGuid = 0x5A3C0004;
constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kSlotType = 0x534C4F54;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint16_t kSlotInstance = 0x41A7;
constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kConstantTable = 0x42434F4E;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint16_t kStillTree = 0x1000;

void appendFloat(std::vector<std::byte>& out, float v) { ts2::appendU32(out, std::bit_cast<std::uint32_t>(v)); }
void appendI32(std::vector<std::byte>& out, std::int32_t v) { ts2::appendU32(out, static_cast<std::uint32_t>(v)); }

// A container slot of a version-71 slot resource: an offset on the table top, any kind of
// small object (kind number 13), no bone, no name.
void appendContainerSlot(std::vector<std::byte>& out, float x, float y) {
    ts2::appendU16(out, 0); // kind 0: a container slot
    appendFloat(out, x);
    appendFloat(out, y);
    appendFloat(out, 0.55f); // height of the top
    appendI32(out, 13);      // the kinds of objects it takes: all
    appendI32(out, 0);
    appendI32(out, 0);
    ts2::appendU32(out, 0x10); // faces the table's way
    appendI32(out, -1);        // no slot name
    for (int i = 0; i < 3; ++i) appendFloat(out, 1.0f);
    ts2::appendU32(out, 0);    // int6
    ts2::appendU32(out, 0);    // int7
    appendFloat(out, 0.1875f); // float4
    ts2::appendU32(out, 5);    // height kind: its own height
    appendI32(out, -2);        // int5
    appendFloat(out, 1.0f);    // float5
    appendI32(out, -1);
    appendI32(out, -1);
}

std::vector<std::byte> slotBytes() {
    std::vector<std::byte> out(64, std::byte{0});
    const std::string name = "SampleEndTable - slots";
    for (std::size_t i = 0; i < name.size(); ++i) out[i] = static_cast<std::byte>(name[i]);
    ts2::appendU32(out, kSlotType);
    ts2::appendU32(out, 71);
    ts2::appendU32(out, 0);
    ts2::appendU32(out, 2);
    appendContainerSlot(out, -0.2f, 0.0f);
    appendContainerSlot(out, 0.2f, 0.0f);
    return out;
}

} // namespace

void writeEndTable(const SampleInstall& s) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleEndTable");
    auto definition = sampleDefinition("SampleEndTable", kEndTableGuid, 4); // a normal object
    definition.words[18] = 60;                                              // price
    definition.words[20] = kSlotInstance;
    ts2::str::TextList catalog;
    catalog.name = "catalog";
    catalog.format = ts2::str::kFormatLanguages;
    catalog.entries.push_back({1, "Sample End Table", {}});
    catalog.entries.push_back({1, "Room on top for a lamp and a plant.", {}});
    // Init and main: one comparison of an attribute with the table's constant, then done.
    ts2::bhav::Behavior still;
    still.name = "End Table - Still";
    still.format = 0x8009;
    still.treeVersion = 0x8005;
    still.instructions = {instruction(2, ts2::bhav::kReturnTrue, ts2::bhav::kReturnFalse, {0, 0, 1, 0, 0, 1, 0, 26})};
    std::vector<ts2::objf::FunctionEntry> functions(8);
    functions[0] = {0, kStillTree};
    functions[1] = {0, kStillTree};
    const std::vector<ts2::dbpf::PackageImage::Resource> resources{
        resourceOf({kBehavior, group, kStillTree, 0}, behaviorBytes(still)),
        resourceOf({kConstantTable, group, 0x1000, 0}, constantTableBytes({"Tuning", false, {1, 1}})),
        resourceOf({kFunctionTable, group, kDefinitionInstance, 0}, functionTableBytes("functions", functions)),
        resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)),
        resourceOf({kSlotType, group, kSlotInstance, 0}, slotBytes()),
        resourceOf({kCatalogText, group, 0x85, 0}, ts2::str::writeTextList(catalog)),
    };
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);
}

} // namespace sample
