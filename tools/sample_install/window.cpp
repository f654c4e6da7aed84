// The sample window of lot 1's second room: an object of type 9 with its definition and catalog
// texts in the base game's objects package, and its model in a package of its own: a pane in the
// wall along the model's +y side and, at the pane's middle, the light that the daylight comes in
// by, shining along the model's -y into the room.

#include "sample_install.hpp"

#include "models.hpp"

#include "formats/package_append.hpp"
#include "formats/resource_key.hpp"
#include "formats/text_list.hpp"

#include <vector>

namespace sample {

namespace {

constexpr std::uint32_t kObjectDefinition = 0x4F424A44;
constexpr std::uint32_t kCatalogText = 0x43545353;
constexpr std::uint32_t kDefinitionInstance = 0x41A7;
constexpr const char* kWindowModel = "samplewindow";

} // namespace

void writeSampleWindow(const SampleInstall& s) {
    const std::uint32_t group = ts2::dbpf::instanceOfName("SampleWindow");
    auto definition = sampleDefinition("SampleWindow", kSampleWindowGuid, 9); // a window
    definition.words[18] = 90;                                                // price
    definition.words[20] = kDefinitionInstance;
    const std::vector<ts2::dbpf::PackageImage::Resource> resources{
        resourceOf({kObjectDefinition, group, kDefinitionInstance, 0}, objectDefinitionBytes(definition)),
        resourceOf({kCatalogText, group, 0x85, 0},
                   ts2::str::writeTextList(textList("catalog", {"Sample Window", "A single pane to let the day in."}))),
    };
    ts2::dbpf::appendToPackage(s.install / "TSData" / "Res" / "Objects" / "objects.package", resources);

    ts2::scenegraph::Light light;
    light.lightClass = "cPointLight";
    light.tag = "samplewindow_light";
    light.intensity = 1.0f;
    light.color = {1.0f, 1.0f, 1.0f};
    light.falloffRate = 1.0f;
    ts2::dbpf::PackageImage models;
    putBonedModel(models, kWindowModel, {}, std::nullopt, {{"frame", "samplewindow_frame"}},
                  boxesGeometry(kWindowModel, {{"frame", {{{-0.45f, 0.44f, 0.9f}, {0.45f, 0.56f, 2.0f}}}}}),
                  {{light, {0, 0, 1.5f}, kShineAlongMinusY}});
    putMaterial(models, "samplewindow_frame", {236, 236, 228, 255});
    writePackage(s.install / "TSData" / "Res" / "Sims3D" / "SampleWindow.package", models);
}

} // namespace sample
