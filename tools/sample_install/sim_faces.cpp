// The Sims' faces, found the game's way: base faces of every age, gender and level of detail behind
// skin part sets (category 128, outfit 2) and their shapes with "_untagged" level-of-detail-15
// twins, the face regions "eyes", "mouth", "hairneck" and "normals" as masked meshes, the face
// record (two pairs and the baby boy's range), the other ages' skeletons with the glasses and mouth
// grips (the adult's is the posing's "auskel") and the adult face skeletons, eyes overlays of the couple's eye colours
// and the baby's brows with their materials; in the base game's catalog a face template, a makeup overlay and a beard
// with its mask shape; and face shapes of the couple that fit the base faces, so that their child's face is blended
// from theirs.

#include "sample_install.hpp"

#include "formats/package_append.hpp"
#include "sim/save/character_look.hpp"

#include "../../tests/sim/face_assets_fixture.hpp"

namespace sample {

namespace {

namespace ff = ts2::test::facefixture;
using Bytes = std::vector<std::byte>;
using Key = ts2::dbpf::ResourceKey;

constexpr std::uint32_t kMeshOverlaySetType = 0x0C1FE246;
// The eye colours of the couple's genes.
constexpr std::string_view kHusbandEyes = "32dee745-b6ce-419f-9e86-ae93802d2682";
constexpr std::string_view kWifeEyes = "51c4a750-c9f4-4cfe-801c-898efc360cb7";

// The kit of the sample: base faces of 4 × 4 vertices (3 × 3 at level of detail 15).
ff::Options sampleFaceOptions() {
    auto options = ts2::test::faceKitOptions(16);
    options.eyeFamilies = {std::string(kHusbandEyes), std::string(kWifeEyes)};
    options.browFamily = "sample-baby-brows";
    // The adult skeleton is the posing's own "auskel", which carries the grips too.
    options.skeletons = {"puSkel_cres", "cuSkel_cres", "buSkel_cres"};
    return options;
}

ts2::dbpf::PackageImage::Resource resource(const Key& key, Bytes bytes) { return {key, std::move(bytes)}; }

// A beard: its model and material (a patch of four vertices over the mouth, with the Sims' bodies)
// and its mask shape of the same vertices.
void putBeard(ts2::dbpf::PackageImage& models, std::vector<ts2::dbpf::PackageImage::Resource>& catalog) {
    const std::vector<float> positions{-0.05f, -0.07f, 1.36f, 0.05f,  -0.07f, 1.36f,
                                       0.05f,  -0.07f, 1.42f, -0.05f, -0.07f, 1.42f};
    const std::vector<float> uvs{0, 0, 1, 0, 1, 1, 0, 1};
    const std::vector<std::uint16_t> corners{0, 1, 2, 0, 2, 3};
    const std::vector<std::uint8_t> mask{255, 255, 128, 128};
    const std::string name = "sample_beardmask";
    models.put(ff::sharedKey(ff::kMesh, name + "_gmdc"),
               ff::meshBytes(name + "_gmdc", positions, ff::flatNormals(4), uvs, mask, corners));
    models.put(ff::sharedKey(ff::kNode, name + "_gmnd"), ff::faceNodeBytes(name + "_gmdc"));
    models.put(ff::sharedKey(ff::kShape, name + "_shpe"), ff::shapeBytes(name + "_shpe", {{0, name + "_gmnd"}}));
    const Key key{kMeshOverlaySetType, ff::kShared, 0x4401, 0};
    catalog.push_back(resource(key, ff::propertySetBytes({{"family", std::string("sample-beard")},
                                                          {"age", 0x38u},
                                                          {"gender", 2u},
                                                          {"species", 1u},
                                                          {"subtype", 0u},
                                                          {"category", 0u},
                                                          {"shapekeyidx", 0u},
                                                          {"maskshapekeyidx", 1u},
                                                          {"materialkeyidx", 2u},
                                                          {"resourcekeyidx", 3u}})));
    const std::vector<Key> references{
        ff::sharedKey(ff::kShape, "sample_beard_shpe"), ff::sharedKey(ff::kShape, "sample_beardmask_shpe"),
        ff::sharedKey(ff::kMaterial, "sample_beard_txmt"), ff::sharedKey(0xE519C933, "sample_beard_cres")};
    catalog.push_back(resource({ff::kReferences, key.group, key.instance, 0}, ff::referenceListBytes(references)));
}

// A makeup overlay of every age and gender, drawn above the eyes and the brows.
void putMakeup(ts2::dbpf::PackageImage& models, std::vector<ts2::dbpf::PackageImage::Resource>& catalog) {
    models.put(ff::sharedKey(ff::kMaterial, "sample_makeup_txmt"),
               ff::faceMaterialBytes("sample_makeup_txmt", "sample_makeup"));
    const Key key{ff::kOverlaySet, ff::kShared, 0x4402, 0};
    catalog.push_back(resource(key, ff::propertySetBytes({{"family", std::string("sample-makeup")},
                                                          {"age", 0x3Fu},
                                                          {"gender", 3u},
                                                          {"species", 1u},
                                                          {"subtype", 0u},
                                                          {"layer", 3u},
                                                          {"bin", 16u},
                                                          {"materialkeyidx", 0u}})));
    catalog.push_back(
        resource({ff::kReferences, key.group, key.instance, 0},
                 ff::referenceListBytes(std::vector<Key>{ff::sharedKey(ff::kMaterial, "sample_makeup_txmt")})));
}

} // namespace

void writeSimFaces(const SampleInstall& s) {
    const auto options = sampleFaceOptions();
    auto kit = ff::makeKit(options);

    // The catalog's entries (the face template and its references) go into the base game's
    // Skins.package, where the outfit catalog reads them; the rest of the face data stays in a
    // skins package of its own.
    std::vector<ts2::dbpf::PackageImage::Resource> catalog;
    for (auto& [key, bytes] : kit.catalog) catalog.push_back(resource(key, std::move(bytes)));
    putMakeup(kit.models, catalog);
    putBeard(kit.models, catalog);

    const auto res = s.install / "TSData" / "Res";
    writePackage(res / "Sims3D" / "SimFaces.package", kit.models);
    writePackage(res / "Catalog" / "Skins" / "SkinsFaces.package", kit.skins);
    ts2::dbpf::appendToPackage(res / "Catalog" / "Skins" / "Skins.package", catalog);

    // The couple's own faces: the husband's eyes higher and mouth lower than the base face's, the
    // wife's the other way.
    const auto folder = s.saveFolder / "Neighborhoods" / "N001" / "Characters";
    for (const auto& [file, husband] : {std::pair{"N001_User00001.package", true}, {"N001_User00002.package", false}}) {
        ts2::dbpf::PackageImage image(fileBytesOf(folder / file));
        const auto shape = husband ? ff::firstParentShape(options) : ff::secondParentShape(options);
        image.setResource(ts2::sim::kFaceShapeKey, ts2::faceshape::writeFaceShape(shape));
        writePackage(folder / file, image);
    }
}

} // namespace sample
