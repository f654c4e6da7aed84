// The sample television: a cabinet whose screen shows the sports station. Its main thread puts the
// station's material on the screen at its start and again every thousand ticks; the screen's own material is the
// commercial screen's, which the game copies for every screen a station shows on. It stands in lot 1's room.

#include "models.hpp"
#include "sample_install.hpp"

#include "formats/cobject.hpp"
#include "formats/object_definition.hpp"
#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <bit>

namespace sample {

namespace {

constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kTextListType = 0x53545223;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kBehavior = 0x42484156;
constexpr std::uint32_t kFunctionTable = 0x4F424A66;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr std::uint32_t kLocal = 0xFFFFFFFF;
constexpr std::uint16_t kMeshGroupNames = 135;
constexpr std::uint16_t kMaterialNames = 136;
constexpr std::uint16_t kStillTree = 0x1000;
constexpr std::uint16_t kWatchTree = kSampleTelevisionMainTree;
constexpr const char* kModel = "sampletelevision";
constexpr const char* kScreen = "tvscreenanimations_screen_simscommercial";
constexpr const char* kCase = "sampletelevision_case";

} // namespace

void writeTelevision(const SampleInstall& s) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleTelevision");
    auto definition = sampleDefinition("SampleTelevision", kSampleTelevisionGuid, 4); // a normal object
    definition.words[18] = 300;                                                       // price
    const auto T = ts2::bhav::kReturnTrue, F = ts2::bhav::kReturnFalse;
    // Init: one comparison of an attribute with a constant. Main: the station's material on the
    // screen (material 0 on mesh group 0, on the object whose id is its own data word 11), then
    // a thousand ticks of sleep, for ever: a long sleep is saved with the lot as it is.
    const auto still = behaviourTree("Television - Still", {instruction(2, T, F, {0, 0, 1, 0, 0, 1, 0, 26})}, 0);
    auto changeMaterial = instruction(109, 1, 1, {0, 0, 0, 0, 0, 3, 11, 0, 0, 0, 0, 0, 0, 1});
    changeMaterial.nodeVersion = 3; // the newest layout of its operands
    const auto watch =
        behaviourTree("Television - Main",
                      {
                          changeMaterial, instruction(2, 2, 2, {0, 0, 0xE8, 0x03, 0, 5, 9, 7}), // param 0 := 1000
                          instruction(0, 0, 0, {0, 0}),                                         // sleep param 0 ticks
                      },
                      1);
    std::vector<ts2::objf::FunctionEntry> functions(8);
    functions[0] = {0, kStillTree};
    functions[1] = {0, kWatchTree};
    const std::vector<ts2::dbpf::PackageImage::Resource> resources{
        resourceOf({kBehavior, group, kStillTree, 0}, behaviorBytes(still)),
        resourceOf({kBehavior, group, kWatchTree, 0}, behaviorBytes(watch)),
        resourceOf({kFunctionTable, group, kDefinitionInstance, 0}, functionTableBytes("functions", functions)),
        resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)),
        resourceOf({kTextListType, group, kMeshGroupNames, 0},
                   ts2::str::writeTextList(textList("Mesh Groups", {"screen"}))),
        resourceOf({kTextListType, group, kMaterialNames, 0},
                   ts2::str::writeTextList(textList("Materials", {"Sports"}))),
        resourceOf({kCatalogText, group, 0x85, 0},
                   ts2::str::writeTextList(textList("catalog", {"Sample Television", "The sports station, all day."}))),
    };
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);

    // Its model: a cabinet with the screen on its -y face.
    ts2::dbpf::PackageImage image;
    putPlainModel(image, kModel, {{"case", kCase}, {"screen", kScreen}},
                  boxesGeometry(kModel, {{"case", {{{-0.4f, -0.3f, 0}, {0.4f, 0.3f, 0.9f}}}},
                                         {"screen", {{{-0.3f, -0.32f, 0.35f}, {0.3f, -0.3f, 0.8f}}}}}));
    putMaterial(image, kCase, {40, 40, 44, 255});
    putMaterial(image, kScreen, {20, 24, 30, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "Television.package", image);
}

void writeLotTelevision(const SampleInstall& s) {
    ts2::cobject::Record record;
    record.kind = 0;
    record.object.name = "SampleTelevision";
    record.object.placement = {std::bit_cast<std::uint32_t>(kSampleTelevisionX),
                               std::bit_cast<std::uint32_t>(kSampleTelevisionY),
                               std::bit_cast<std::uint32_t>(kSampleLotGround),
                               std::bit_cast<std::uint32_t>(0.0f),
                               std::bit_cast<std::uint32_t>(0.0f),
                               std::bit_cast<std::uint32_t>(0.0f),
                               std::bit_cast<std::uint32_t>(1.0f)};
    const auto resource =
        resourceOf({ts2::cobject::kObjectClassId, kLocal, kSampleTelevisionId, 0}, ts2::cobject::writeRecord(record));
    ts2::dbpf::appendToPackage(s.saveFolder / "Neighborhoods" / "N001" / "Lots" / "N001_Lot1.package",
                               std::span(&resource, 1));
}

} // namespace sample
