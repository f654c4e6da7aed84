// A made Sim's face in its full look: the face part of its skin, the face template's edit, texture
// overlays in layer order, mesh overlays and the face overlays of worn families.

#include "scene/sims.hpp"

#include "scene/assets.hpp"
#include "sim/face_assets_fixture.hpp"
#include "sim_body_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ts2::scene {
namespace {

namespace ff = test::facefixture;
using simbody::partKey;

// The two types tell texture overlays from mesh overlays. Their keys share one group, so with
// equal instances the type alone would keep them apart.
constexpr std::uint32_t kOverlay = 0x2C1FD8A1, kMeshOverlay = 0x0C1FE246;

dbpf::ResourceKey overlayKey(std::uint32_t instance, std::uint32_t type = kOverlay) {
    return {type, scenetest::kGroup, instance, 0};
}

// Faces of two categories, texture overlays of their own layers and bins with materials, mesh
// overlays of the subtypes 0, 3 and 5, and the kit's face template.
struct FaceLookInstall : simbody::BodyInstall {
    // Filled by hand next to the packages and passed to the functions under test separately from
    // Assets. That lets an entry stand here whose property set is in no package, as the "bb"
    // template needs.
    OutfitCatalog catalog;

    FaceLookInstall() {
        // All three faces share one subset and one material, so a test can tell which part was
        // chosen only by its model name.
        for (const auto& model : {"face", "skinface", "lastskinface"})
            simbody::putModel(models, model, {{"face", "face_mat"}});
        simbody::putSimMaterial(models, "face_mat");
        // "parts" is 2 for each of these, the value that kinds() later reads back as the part's
        // kind. Only the category and the model differ between them.
        const auto part = [&](std::uint32_t instance, std::uint32_t category, const std::string& model) {
            simbody::putPart(skins, partKey(instance),
                             {{"age", "8"}, {"gender", "3"}, {"parts", "2"}, {"category", std::to_string(category)}},
                             model);
        };
        part(1, 1, "face");
        part(2, 128, "skinface");
        part(3, 128, "lastskinface");
        // Texture overlays: (instance, family, layer, bin, age).
        for (const auto& [instance, family, layer, bin, age] :
             {std::tuple{10u, "00000010", 5u, 1u, 8u}, std::tuple{11u, "00000011", 2u, 2u, 8u},
              std::tuple{12u, "00000012", 2u, 3u, 8u}, std::tuple{13u, "00000013", 1u, 2u, 8u},
              std::tuple{14u, "00000014", 1u, 4u, 4u}}) {
            // The instance number goes into the material's name, so an expected "overlay_13"
            // points straight back to the row of instance 13.
            const std::string material = "overlay_" + std::to_string(instance);
            ff::Property keys[] = {{"family", std::string(family)},
                                   {"age", age},
                                   {"gender", 3u},
                                   {"layer", layer},
                                   {"bin", bin},
                                   {"subtype", 0u},
                                   {"materialkeyidx", 0u}};
            const auto key = overlayKey(instance);
            const auto set = ff::propertySetBytes({std::begin(keys), std::end(keys)});
            skins.put(key, set);
            // The reference list has the group and instance of its property set and differs in
            // type. It holds a single key, which is what "materialkeyidx" 0 picks.
            skins.put({simbody::kRefs, key.group, key.instance, 0},
                      simbody::referenceList({simbody::materialKey(material)}));
            models.put(simbody::materialKey(material), ff::faceMaterialBytes(material + "_txmt", material));
            // The catalog entry is read from the same bytes that went into the package, so the two
            // can't disagree about layer, bin or age.
            catalog.overlays.push_back(readCatalogPart(key, propertyset::textMap(set)));
        }
        // Mesh overlays: a beard (0), a hat (3), glasses (5) of category 8.
        for (const auto& [instance, subtype, category] :
             {std::tuple{20u, 0u, 0u}, std::tuple{21u, 3u, 0u}, std::tuple{22u, 5u, 8u}}) {
            const auto key = overlayKey(instance, kMeshOverlay);
            const auto set = ff::propertySetBytes({{"family", std::string("000000aa")},
                                                   {"age", 8u},
                                                   {"gender", 3u},
                                                   {"subtype", subtype},
                                                   {"category", category}});
            skins.put(key, set);
            catalog.overlays.push_back(readCatalogPart(key, propertyset::textMap(set)));
        }
        // The loops append all texture overlays before the mesh overlays, in table order. The sort
        // brings both types into the one order that catalogOrder defines, so rows can be added to
        // the tables anywhere.
        std::sort(catalog.overlays.begin(), catalog.overlays.end(),
                  [](const CatalogPart& a, const CatalogPart& b) { return catalogOrder(a.key, b.key); });
        // The kit's face template and its mesh.
        const auto kit = ff::makeKit();
        // The template's mesh is reached by name in three steps: the shape names the node and the
        // node names the mesh. Renaming one resource means changing the name held by the one
        // before it.
        models.put(ff::sharedKey(ff::kShape, "kit_facetemplate_shpe"),
                   ff::shapeBytes("kit_facetemplate_shpe", {{0, "kit_facetemplate_gmnd"}}));
        models.put(ff::sharedKey(ff::kNode, "kit_facetemplate_gmnd"), ff::faceNodeBytes("kit_facetemplate_gmdc"));
        models.put(ff::sharedKey(ff::kMesh, "kit_facetemplate_gmdc"),
                   ff::templateMeshBytes("kit_facetemplate_gmdc", 4));
        // Everything from the kit goes into the package, but only its template sets become catalog
        // entries. The rest is there to be reached by key.
        for (const auto& [key, bytes] : kit.catalog) {
            skins.put(key, bytes);
            if (key.type == ff::kTemplateSet)
                catalog.faceTemplates.push_back(readCatalogPart(key, propertyset::textMap(bytes)));
        }
        // A template of another family whose set is missing, and one without a shape.
        catalog.faceTemplates.push_back(
            readCatalogPart({ff::kTemplateSet, 1, 1, 0}, {{"family", "bb"}, {"age", "8"}, {"gender", "3"}}));
        // The "cc" set exists with an empty reference list, so its lookup gets past the set and
        // stops for want of a mesh. "bb" has only its catalog entry and stops one step earlier,
        // which gives a different note.
        skins.put({ff::kTemplateSet, 1, 2, 0}, ff::propertySetBytes({{"family", std::string("cc")}}));
        skins.put({simbody::kRefs, 1, 2, 0}, simbody::referenceList({}));
        catalog.faceTemplates.push_back(
            readCatalogPart({ff::kTemplateSet, 1, 2, 0}, {{"family", "cc"}, {"age", "8"}, {"gender", "3"}}));
        // Has to follow the last put, and a test builds its Assets only after this constructor is
        // done.
        finish();
    }

    // A list key holds the category in its upper 16 bits and the kind in the lower ones: 0x010002
    // is category 1, kind 2, and 0x800002 is category 128, kind 2.
    MadeLook look(std::vector<std::pair<std::uint32_t, std::vector<dbpf::ResourceKey>>> lists = {}) const {
        MadeLook made;
        made.properties = {{"age", "8"}, {"gender", "2"}, {"species", "1"}, {"skincolor", "tone"}};
        made.lists = {lists.begin(), lists.end()};
        return made;
    }
};

// Keeps order and repeats, so comparing with {2} also proves that there is no second face.
std::vector<std::uint32_t> kinds(const SimLook& look) {
    std::vector<std::uint32_t> out;
    for (const auto& p : look.parts) out.push_back(p.kind);
    return out;
}

TEST(FullSimLook, TheSkinsFaceWhenTheOutfitHasNone) {
    FaceLookInstall install;
    Assets assets(install.install());
    // No face in outfit 1: the last entry of the category-128 face list.
    auto made = install.look({{0x800002, {partKey(2), partKey(3)}}});
    made.notes = {"made note"};
    auto look = fullSimLook(assets, install.catalog, made, 1);
    ASSERT_EQ(kinds(look), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(look.parts[0].model, "lastskinface");
    // The look can hold notes of its own beside those it takes over from the made look, so the
    // note is searched for instead of comparing the whole list.
    EXPECT_NE(std::find(look.notes.begin(), look.notes.end(), "made note"), look.notes.end());
    // A face of the outfit keeps the skin's away.
    look = fullSimLook(assets, install.catalog, install.look({{0x010002, {partKey(1)}}, {0x800002, {partKey(2)}}}), 1);
    ASSERT_EQ(kinds(look), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(look.parts[0].model, "face");
}

TEST(FullSimLook, TheFaceTemplatesEditOnEveryFacePart) {
    FaceLookInstall install;
    Assets assets(install.install());
    auto made = install.look({{0x010002, {partKey(1)}}});
    made.faceTemplate = ff::kTemplateFamily;
    const auto look = fullSimLook(assets, install.catalog, made, 1);
    ASSERT_EQ(look.parts.size(), 1u);
    ASSERT_TRUE(look.parts[0].edit);
    EXPECT_EQ(look.parts[0].edit->name, std::string("facetemplate_") + ff::kTemplateFamily + "_8_2");
    // A young adult takes the adult's template and edit.
    made.properties["age"] = "64";
    // With age 64 the name still ends in "_8_2", so the age is turned into 8 before the edit is
    // named, not just for the template lookup.
    EXPECT_EQ(fullSimLook(assets, install.catalog, made, 1).parts[0].edit->name, look.parts[0].edit->name);

    struct Case {
        std::string family;
        std::string note;
    };
    for (const auto& c :
         {Case{"dd", ""}, Case{"bb", "a face template can't be found"}, Case{"cc", "a face template has no mesh"}}) {
        // The age is still 64 from the step above, so these families too are looked up among
        // templates of age 8.
        made.faceTemplate = c.family;
        const auto other = fullSimLook(assets, install.catalog, made, 1);
        EXPECT_FALSE(other.parts[0].edit) << c.family;
        EXPECT_EQ(std::count(other.notes.begin(), other.notes.end(), c.note), c.note.empty() ? 0 : 1) << c.family;
    }
}

TEST(FullSimLook, TextureOverlaysFromTheBottomLayerUp) {
    FaceLookInstall install;
    Assets assets(install.install());
    auto made = install.look();
    // Layers 5, 2, 2, 1 and a key that isn't there.
    made.overlays = {overlayKey(10), overlayKey(11), overlayKey(12), overlayKey(13), overlayKey(99)};
    const auto look = fullSimLook(assets, install.catalog, made, 1);
    // Layers 1, 2, 2, 5. The two overlays of layer 2 keep the order in which they were listed, and
    // the unknown key 99 adds nothing. Bins play no part here: 11 and 13 share bin 2 and both
    // stay, unlike in faceOverlays.
    EXPECT_EQ(look.overlayTextures, (std::vector<std::string>{"overlay_13", "overlay_11", "overlay_12", "overlay_10"}));
}

TEST(FullSimLook, MeshOverlaysOfBeardsAndGlassesInTheirCategory) {
    FaceLookInstall install;
    Assets assets(install.install());
    struct Case {
        // The glasses have category 8. Outfit 1 shares no bit with it, so they are left out
        // without a note; outfit 8 matches. 0x401 has no bit 8 either, but its 0x400 lifts the
        // category check. The beard's category 0 fits any outfit.
        std::uint32_t instance, outfit;
        std::string note;
    };
    // These overlays have no reference lists: a beard or glasses that would be fitted stops there
    // with that note.
    for (const auto& c : {Case{21, 1, "a mesh overlay that isn't a beard or glasses isn't drawn yet"},
                          Case{99, 1, "a mesh overlay that isn't a beard or glasses isn't drawn yet"}, Case{22, 1, ""},
                          Case{22, 8, "a mesh overlay's reference list isn't in the catalog"},
                          Case{22, 0x401, "a mesh overlay's reference list isn't in the catalog"},
                          Case{20, 1, "a mesh overlay's reference list isn't in the catalog"}}) {
        auto made = install.look();
        made.overlays = {overlayKey(c.instance, kMeshOverlay)};
        const auto look = fullSimLook(assets, install.catalog, made, c.outfit);
        EXPECT_TRUE(look.parts.empty());
        EXPECT_EQ(std::count(look.notes.begin(), look.notes.end(), c.note), c.note.empty() ? 0 : 1)
            << c.instance << " " << c.outfit;
    }
}

TEST(FullSimLook, FittedPositionsOnlyWhenEveryFloatHasItsPlace) {
    // A mesh of one position element of 10 vertices (set 0), one of another set, and normals.
    const auto meshWith = [] {
        scenegraph::Mesh mesh;
        scenegraph::MeshElement positions;
        positions.identity = scenegraph::kPositionElement;
        positions.number = 10;
        // 10 vertices of three 4-byte floats make 120 bytes, all zero at first, so a written value
        // shows up.
        positions.data.resize(120);
        auto other = positions;
        // Same identity and size as the first element, so only the repeat count can keep the
        // fitted positions out of it.
        other.repeatCount = 1;
        auto normals = positions;
        normals.identity = scenegraph::kNormalElement;
        mesh.elements = {positions, other, normals};
        return mesh;
    };
    // 10 vertices need exactly 30 floats. One too few and one too many are both refused, and the
    // mesh must then stay unchanged.
    for (const auto& [count, applied] : {std::pair{29u, false}, std::pair{30u, true}, std::pair{31u, false}}) {
        auto mesh = meshWith();
        std::vector<float> fitted(count);
        for (std::size_t i = 0; i < fitted.size(); ++i) fitted[i] = static_cast<float>(i + 1);
        EXPECT_EQ(sims_detail::applyFittedPositions(mesh, fitted), applied) << count;
        float first = 0;
        // Byte 116 is 29 * 4, the start of the last float of the element. The values count up from
        // 1, so it holds 30 once all of them are written and 0 if none were.
        std::memcpy(&first, mesh.elements[0].data.data() + 116, 4);
        EXPECT_EQ(first, applied ? 30.0f : 0.0f) << count;
        EXPECT_EQ(mesh.elements[1].data, std::vector<std::byte>(120)) << count;
    }
    // An element whose bytes aren't three floats a vertex leaves the mesh as it is.
    auto mesh = meshWith();
    // The vertex count still says 10 and the 30 floats fit it, so the refusal comes from the
    // element's 119 bytes alone.
    mesh.elements[0].data.resize(119);
    EXPECT_FALSE(sims_detail::applyFittedPositions(mesh, std::vector<float>(30, 1.0f)));
}

TEST(FaceOverlays, OneOverlayABinInLayerOrder) {
    FaceLookInstall install;
    Assets assets(install.install());
    // Bins 1 (layer 5), 2 (11 at layer 2, then 13 at layer 1 in its place), 3 (layer 2); the
    // teen's overlay is of another age; an unknown family is passed over.
    const std::vector<std::string> worn{"00000010", "00000011-", "00000012", "0000-0013", "00000014", "ffff"};
    // Within a bin the family worn later wins, whatever its layer: 13 replaces 11 in bin 2. Only
    // then are the remaining ones sorted by layer, 1, 2 and 5, which gives 13, 12, 10.
    const auto overlays = faceOverlays(assets, install.catalog, 8, 2, 1, worn);
    EXPECT_EQ(overlays, (std::vector<std::pair<std::string, std::string>>{
                            {"overlay_13", "overlay_13"}, {"overlay_12", "overlay_12"}, {"overlay_10", "overlay_10"}}));
    EXPECT_EQ(faceOverlayTextures(assets, install.catalog, 8, 2, 1, worn),
              (std::vector<std::string>{"overlay_13", "overlay_12", "overlay_10"}));
    // Only the species differs from the calls above, so it alone empties the result.
    EXPECT_TRUE(faceOverlays(assets, install.catalog, 8, 2, 2, worn).empty()); // a dog's
}

} // namespace
} // namespace ts2::scene
