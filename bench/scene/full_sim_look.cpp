// A made Sim's full look from warm assets: its outfit's parts, the skin's face with the face
// template's edit, makeup and a beard fitted from the base face onto the template's face.

#include "scene/assets.hpp"
#include "scene/sims.hpp"

#include "../../tests/scene/sim_body_fixture.hpp"
#include "../../tests/sim/face_assets_fixture.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ts2;
namespace ff = test::facefixture;

// All of the kit is put together in memory and written to disk before the timed loop, so the loop
// measures only the look's making. The result is checked in every pass, so a look that lacks a
// part or an edit ends the run with an error instead of giving a time.
void BM_FullSimLook(benchmark::State& state) {
    test::TempFolder folder;
    auto kit = ff::makeKit(test::faceKitOptions(1500));
    scene::OutfitCatalog catalog;
    // Only the kit's records of the template set type become face templates; the catalog is filled
    // by hand here.
    for (const auto& [key, bytes] : kit.catalog)
        if (key.type == ff::kTemplateSet)
            catalog.faceTemplates.push_back(scene::readCatalogPart(key, propertyset::textMap(bytes)));
    for (const auto& model : {"hair", "body", "face"}) simbody::putModel(kit.models, model, {{"all", "mat"}});
    simbody::putSimMaterial(kit.models, "mat");
    // Stores one outfit part under the key its instance gives, with kind and category as decimal
    // text: part(3, 2, 128, "face") writes parts "2" and category "128" under partKey(3), the key
    // that the look's lists name below.
    const auto part = [&](std::uint32_t instance, std::uint32_t kind, std::uint32_t category, const char* model) {
        simbody::putPart(
            kit.skins, simbody::partKey(instance),
            {{"age", "8"}, {"gender", "3"}, {"parts", std::to_string(kind)}, {"category", std::to_string(category)}},
            model, {{"mat", "all"}});
    };
    part(1, 1, 1, "hair");
    part(2, 8, 1, "body");
    part(3, 2, 128, "face");
    const dbpf::ResourceKey makeup{0x2C1FD8A1, ff::kShared, 0x50, 0}, beard{0x0C1FE246, ff::kShared, 0x51, 0};
    // The index counts into the reference list stored under the same group and instance:
    // materialkeyidx 0 is that list's first and only key, the brows material.
    const auto makeupSet = ff::propertySetBytes(
        {{"family", std::string("00000050")}, {"age", 8u}, {"gender", 3u}, {"layer", 3u}, {"materialkeyidx", 0u}});
    kit.skins.put(makeup, makeupSet);
    kit.skins.put({simbody::kRefs, makeup.group, makeup.instance, 0},
                  simbody::referenceList({ff::sharedKey(ff::kMaterial, "kit_brows_txmt")}));
    // The beard: a model of its own and a mask shape of the same six vertices.
    simbody::putModel(kit.models, "beard", {{"beard", "mat"}});
    const auto beardBox = scenetest::box("beard", "mat");
    // The mask takes the box's own positions, normals, texture coordinates and indices; its extra
    // bytes, all 255, must stay one to a vertex.
    kit.models.put(ff::sharedKey(ff::kMesh, "kit_beardmask_gmdc"),
                   ff::meshBytes("kit_beardmask_gmdc", beardBox.positions, beardBox.normals, beardBox.uvs,
                                 std::vector<std::uint8_t>(6, 255), beardBox.indices));
    kit.models.put(ff::sharedKey(ff::kNode, "kit_beardmask_gmnd"), ff::faceNodeBytes("kit_beardmask_gmdc"));
    kit.models.put(ff::sharedKey(ff::kShape, "kit_beardmask_shpe"),
                   ff::shapeBytes("kit_beardmask_shpe", {{0, "kit_beardmask_gmnd"}}));
    // The four index properties follow the order of the reference list below: 0 the beard's shape,
    // 1 the mask's shape, 2 the material, 3 the model. Reordering that list means renumbering
    // these.
    const auto beardSet = ff::propertySetBytes({{"family", std::string("00000051")},
                                                {"age", 8u},
                                                {"gender", 3u},
                                                {"subtype", 0u},
                                                {"category", 0u},
                                                {"shapekeyidx", 0u},
                                                {"maskshapekeyidx", 1u},
                                                {"materialkeyidx", 2u},
                                                {"resourcekeyidx", 3u}});
    kit.skins.put(beard, beardSet);
    kit.skins.put({simbody::kRefs, beard.group, beard.instance, 0},
                  simbody::referenceList({scenetest::keyOf(scenetest::kShpe, "beard_shpe"),
                                          ff::sharedKey(ff::kShape, "kit_beardmask_shpe"), simbody::materialKey("mat"),
                                          simbody::modelKey("beard")}));
    // The catalog's entries are read from the same bytes as were put into the package, so the two
    // can't disagree.
    catalog.overlays = {scene::readCatalogPart(beard, propertyset::textMap(beardSet)),
                        scene::readCatalogPart(makeup, propertyset::textMap(makeupSet))};
    // Must come before the assets are made over this folder, and after the last addition to the
    // kit.
    test::writeFaceKit(folder.path(), kit);
    scene::Assets assets(folder.path());

    scene::MadeLook made;
    made.properties = {{"age", "8"}, {"gender", "2"}, {"species", "1"}, {"skincolor", "tone"}};
    // Each list's key holds the category above the low 16 bits and the kind in them: the face's
    // 128 and 2 give (128 << 16) | 2 = 0x800002.
    made.lists = {
        {0x010001, {simbody::partKey(1)}}, {0x010008, {simbody::partKey(2)}}, {0x800002, {simbody::partKey(3)}}};
    made.faceTemplate = ff::kTemplateFamily;
    made.overlays = {makeup, beard};
    (void)scene::fullSimLook(assets, catalog, made, 1); // warms the assets' indexes
    for (auto _ : state) {
        auto look = scene::fullSimLook(assets, catalog, made, 1);
        // The count is tested first, so that indexing parts 2 and 3 is valid. Four parts are the
        // three listed ones and a further one of kind 32.
        if (look.parts.size() != 4 || look.overlayTextures.size() != 1 || !look.parts[2].edit ||
            look.parts[3].kind != 32 || !look.parts[3].edit) {
            std::string notes;
            for (const auto& note : look.notes) notes += note + "; ";
            // SkipWithError doesn't leave a range-based loop by itself, hence the break after it.
            state.SkipWithError(("not the look asked for: " + notes).c_str());
            break;
        }
        benchmark::DoNotOptimize(look);
    }
}
BENCHMARK(BM_FullSimLook)->Unit(benchmark::kMillisecond);

} // namespace
