// A newborn's whole character file: seven ages of a 1,024-vertex face blended from its parents'
// over the install's base faces, region masks, face record, skeletons and face materials.

#include "app/lot/scene_character_assets.hpp"
#include "scene/assets.hpp"
#include "sim/save/newborn_save.hpp"

#include "../../../tests/sim/face_assets_fixture.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ts2;

std::vector<std::byte> templateDefinition() {
    std::vector<std::byte> bytes(284, std::byte{0});
    // Offset 146 is the only byte that is not zero.
    bytes[64 + 82] = std::byte{0x81};
    return bytes;
}

void BM_NewbornCharacterPackage(benchmark::State& state) {
    test::TempFolder folder;
    const auto options = test::faceKitOptions(1000);
    // The install has to be on disk before Assets is opened on the folder. Because folder is
    // declared first it is destroyed last, after assets and faces.
    test::writeFaceInstall(folder.path(), options);
    scene::Assets assets(folder.path());
    app::SceneCharacterAssets faces(assets, nullptr, nullptr);
    const std::vector<sim::TemplateResource> templates{
        {{sim::kObjectDefinitionType, 0x7F000001, 0x80, 0}, templateDefinition()}};
    const std::vector<std::byte> packs{std::byte{1}};
    sim::NewCharacter character;
    character.fileStem = "N001_User00001";
    character.firstName = "Tilly";
    sim::NewbornLookParts look;
    // Both parents are made from the options that also wrote the install, so that their shapes and
    // the base faces come from one description.
    look.parentA = test::facefixture::firstParentShape(options);
    look.parentB = test::facefixture::secondParentShape(options);
    look.regionSources = {{"eyes", false}, {"mouth", true}};
    look.materialCounter = 0x6F000001;
    look.group = 0x7F001234;
    // The inputs are set up once and stay outside the timing; each iteration covers building the
    // package and turning it into bytes.
    for (auto _ : state) {
        auto image = sim::newbornCharacterPackage(faces, templates, character, packs, look);
        benchmark::DoNotOptimize(image.toBytes());
    }
}
BENCHMARK(BM_NewbornCharacterPackage)->Unit(benchmark::kMillisecond);

} // namespace
