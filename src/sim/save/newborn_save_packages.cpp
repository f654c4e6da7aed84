// The whole character package of a Sim made or born on the lot: the template resources, the look
// records and face shape, then one face set per age the Sim can show.

#include "sim/save/newborn_save.hpp"

#include "content/face_ages.hpp"

#include <fmt/format.h>

#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace ts2::sim {

namespace {

// These types go with resource names ending in _gmnd, _gmdc and _shpe; kGeometryType also picks
// the mesh among a base node's links.
constexpr std::uint32_t kGeometryNodeType = 0x7BA3838C;
constexpr std::uint32_t kGeometryType = 0xAC4F8687;
constexpr std::uint32_t kShapeType = 0xFC6EB1F7;
constexpr std::uint32_t kFirstCounterTries = 0x100000;

// Being noreturn, it lets callers use the value they just tested and lets baseFaceMesh end without
// a return.
[[noreturn]] void missing(std::string_view what, int ageIndex) {
    throw std::runtime_error(fmt::format("newborn character file: no {} for age {}", what, ageIndex));
}

// The high half goes in the upper 32 bits. A set of used names must be filled with the same
// layout, or lookups in it find nothing.
std::uint64_t nameNumber(std::string_view name) {
    const auto [instance, high] = dbpf::instancePairOfName(name);
    return (std::uint64_t{high} << 32) | instance;
}

std::string lowercased(std::string text) {
    // The cast matters because tolower is undefined for negative char values.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The first readable mesh that the base face node links.
std::vector<std::byte> baseFaceMesh(CharacterAssets& assets, std::span<const std::byte> node, int ageIndex) {
    // A geometry link that can't be read is passed over for the next one; the error comes only
    // when none is left.
    for (const auto& link : scenegraph::readRecord(node).links)
        if (link.type == kGeometryType)
            if (auto bytes = assets.read(link)) return std::move(*bytes);
    missing("base face mesh", ageIndex);
}

} // namespace

std::uint32_t faceAgeFlag(int ageIndex) {
    const auto flag = content::ageFlagOfIndex(ageIndex);
    // A flag of 0 stands for an unknown index, so callers never carry on with it.
    if (flag == 0) throw std::runtime_error(fmt::format("character file: a face age that isn't known: {}", ageIndex));
    return flag;
}

std::string_view faceSkeletonName(int ageIndex) {
    switch (ageIndex) {
    case 0: return "puSkel_cres";
    case 1: return "cuSkel_cres";
    case 5: return "buSkel_cres";
    // The call is made only for its exception: an unknown index throws, and the other known ages
    // share this skeleton.
    default: faceAgeFlag(ageIndex); return "auSkel_cres";
    }
}

std::string faceMaterialName(std::uint32_t counter, int ageIndex, int female) {
    // Counter 26, age index 3 and female 1 give "ss_customPart_0x1a_3_1_cmpm".
    return fmt::format("ss_customPart_0x{:x}_{}_{}_cmpm", counter, ageIndex, female ? 1 : 0);
}

// Searches upward from counter and leaves it on the number it returns, not the one after. The set
// isn't updated here, so a caller must advance the counter itself before asking for another name.
std::string freeFaceMaterialName(std::uint32_t& counter, int ageIndex, int female, const MaterialNames& used) {
    for (std::uint32_t tries = 0; tries < kFirstCounterTries; ++tries, ++counter) {
        auto name = faceMaterialName(counter, ageIndex, female);
        // Tested with the suffix because the material resource is stored under the name plus
        // "_txmt".
        if (!used.contains(nameNumber(name + "_txmt"))) return name;
    }
    // Every name tried is taken: a name used twice would give two Sims one face.
    throw std::runtime_error("no free face material name");
}

void putNamedResource(dbpf::PackageImage& image, std::uint32_t type, std::string_view name,
                      std::vector<std::byte> bytes) {
    // The key is derived from the name alone, so the names given for one type within a package
    // must differ.
    const auto [instance, high] = dbpf::instancePairOfName(name);
    image.setResource({type, kCharacterLocalGroup, instance, high}, std::move(bytes));
}

std::string guidText(const std::string& text) {
    // Only a bare run of 32 hex digits is rewritten: "0123456789ABCDEF0123456789ABCDEF" becomes
    // "01234567-89ab-cdef-0123-456789abcdef". Text that already has dashes, or is empty, comes
    // back unchanged.
    if (text.size() != 32 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return text;
    const auto lower = lowercased(text);
    return lower.substr(0, 8) + "-" + lower.substr(8, 4) + "-" + lower.substr(12, 4) + "-" + lower.substr(16, 4) + "-" +
           lower.substr(20);
}

// Gives 0 for a missing key and for text that doesn't start with a digit, so callers must treat 0
// as no value.
std::uint32_t propertyNumber(const std::map<std::string, std::string>& properties, const std::string& key) {
    const auto it = properties.find(key);
    if (it == properties.end()) return 0;
    const auto& text = it->second;
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return 0;
    // Base 0 reads the prefix: "16" and "0x10" both give 16, while "010" is octal and gives 8.
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// Adds one age's complete face to the image: nodes and meshes at two detail levels, shape, model,
// material, then each mesh overlay. A required piece that is missing throws with the image partly
// filled. On return materialCounter holds the last number used, so a caller adding another age has
// to step past it.
void addFaceForAge(dbpf::PackageImage& image, CharacterAssets& assets, const NewFaceRequest& request, int ageIndex,
                   std::uint32_t& materialCounter) {
    const std::uint32_t flag = faceAgeFlag(ageIndex);
    const int female = request.gender == 1 ? 1 : 0;
    // Stands in when the request has no set of used names, so that no name counts as taken.
    static const MaterialNames kNone;
    const MaterialNames& used = request.usedMaterialNames ? *request.usedMaterialNames : kNone;
    const std::string material = freeFaceMaterialName(materialCounter, ageIndex, female, used);

    std::vector<std::string> morphNames;
    std::vector<std::byte> baseMesh, newFaceMesh;
    // The plain level runs first, and only it supplies the morph names and the meshes kept for the
    // overlays.
    for (const bool lod15 : {false, true}) {
        const auto node = assets.baseFaceNode(flag, request.gender, lod15, request.skinColor);
        if (!node) missing("base face node", ageIndex);
        putNamedResource(image, kGeometryNodeType, faceResourceName(ageIndex, lod15 ? "LOD15" : "", "_gmnd"),
                         newFaceGeometryNode(*node, ageIndex, lod15, request.group));
        const auto mesh = baseFaceMesh(assets, *node, ageIndex);
        if (!lod15) morphNames = meshMorphNames(scenegraph::readMesh(mesh));
        // Age index 7 asks for the face vertices of index 3, while its node, mesh and resource
        // names stay with 7.
        const auto vertices = request.faceVertices
                                  ? request.faceVertices(static_cast<std::uint8_t>(ageIndex == 7 ? 3 : ageIndex),
                                                         static_cast<std::uint8_t>(female), lod15)
                                  : std::nullopt;
        if (!vertices) missing("new face", ageIndex);
        auto newMesh = newFaceGeometry(mesh, ageIndex, lod15, request.group, vertices->positions, vertices->normals);
        // Overlays are fitted later from the old and new face meshes. The copy has to be made
        // before newMesh is moved into the image below.
        if (!lod15 && !request.meshOverlays.empty()) {
            baseMesh = mesh;
            newFaceMesh = newMesh;
        }
        putNamedResource(image, kGeometryType, faceResourceName(ageIndex, lod15 ? "LOD15" : "", "_gmdc"),
                         std::move(newMesh));
    }
    // The shape refers to the material in lowercase, while the resource itself is stored under the
    // name as built.
    putNamedResource(image, kShapeType, fmt::format("age{}_00_shpe", ageIndex),
                     newFaceShapeResource(ageIndex, request.group, lowercased(material)));

    const std::string skeletonName(faceSkeletonName(ageIndex));
    const auto skeleton = assets.readNamed(kFaceModelType, skeletonName);
    if (!skeleton) missing("skeleton model", ageIndex);
    std::vector<GripAdjust> grips;
    if (request.faceGrips)
        for (const auto& grip : request.faceGrips(ageIndex, skeletonName))
            grips.push_back({grip.name, grip.translation, grip.rotation});
    // The final 0 is the face's own number; overlays count from 1.
    putNamedResource(image, kFaceModelType, fmt::format("age{}_0_cres", ageIndex),
                     newFaceModel(*skeleton, ageIndex, request.group, grips, morphNames, 0));

    // Age index 4 uses the elder tone whatever the Sim's hair colour. The same tone goes into both
    // the asset lookup and the material request, so the two agree.
    const std::string hairTone = ageIndex == 4 ? std::string(kElderHairTone) : request.hairColor;
    const auto parts = assets.faceMaterial({flag, request.gender, request.skinColor, request.eyeColor, hairTone,
                                            request.browFamily, request.textureOverlayFamilies});
    if (!parts) missing("base face material", ageIndex);
    NewFaceMaterialRequest materialRequest;
    materialRequest.name = material;
    materialRequest.firstOverlay = {parts->firstOverlay.textureName, parts->firstOverlay.layer,
                                    parts->firstOverlay.materialName};
    materialRequest.secondOverlay = {parts->secondOverlay.textureName, parts->secondOverlay.layer,
                                     parts->secondOverlay.materialName};
    for (const auto& hair : parts->facialHair) {
        // Facial hair without a texture stops the build instead of being left out.
        if (hair.textureName.empty()) missing("facial hair overlay", ageIndex);
        materialRequest.facialHair.push_back({hair.textureName, hair.layer, hair.materialName});
    }
    materialRequest.eyeColor = request.eyeColor;
    materialRequest.browFamily = request.browFamily;
    materialRequest.hairColor = hairTone;
    materialRequest.skinColor = request.skinColor;
    materialRequest.textureOverlayFamilies = request.textureOverlayFamilies;
    for (const auto& overlay : request.meshOverlays) materialRequest.meshOverlayFamilies.push_back(overlay.family);
    materialRequest.ageIndex = ageIndex;
    materialRequest.female = female;
    materialRequest.made = request.made;
    putNamedResource(image, kMaterialType, material + "_txmt",
                     newFaceMaterial(parts->material, request.group, materialRequest));

    int number = 0;
    for (const auto& overlay : request.meshOverlays) {
        // Raised before use because 0 belongs to the face. The second overlay at age index 3 gets
        // age3_2_gmnd, age3_2_gmdc, age3_20_shpe and age3_2_cres.
        ++number;
        std::string reason;
        const auto references = assets.meshOverlay({overlay.partKey, overlay.family, overlay.category}, reason);
        if (!references) throw std::runtime_error("character file: " + reason);
        const auto fitted = assets.fitMeshOverlay(*references, baseMesh, newFaceMesh);
        if (fitted.empty()) throw std::runtime_error("character file: a mesh overlay that can't be fitted to the face");
        putNamedResource(image, kGeometryNodeType, fmt::format("age{}_{}_gmnd", ageIndex, number),
                         newOverlayGeometryNode(references->node, ageIndex, number, request.group));
        putNamedResource(image, kGeometryType, fmt::format("age{}_{}_gmdc", ageIndex, number),
                         newOverlayGeometry(references->mesh, ageIndex, number, request.group, fitted));
        std::vector<std::pair<std::string, std::string>> subsets;
        for (const auto& [subset, bytes] : references->materials) {
            // The counter still rests on the last name given out, so it moves on first: if the
            // face took 0x10, the first subset tries 0x11.
            ++materialCounter;
            const auto name = freeFaceMaterialName(materialCounter, ageIndex, female, used);
            putNamedResource(image, kMaterialType, name + "_txmt", newOverlayMaterial(bytes, request.group, name, 0));
            // The subsets are collected in the loop because the shape below lists each one with
            // its lowercase material name.
            subsets.emplace_back(subset, lowercased(name));
        }
        putNamedResource(image, kShapeType, fmt::format("age{}_{}0_shpe", ageIndex, number),
                         newOverlayShapeResource(ageIndex, number, request.group, subsets));
        // An overlay reuses the face's skeleton, but takes its morph names from its own mesh and
        // has no grip changes.
        putNamedResource(image, kFaceModelType, fmt::format("age{}_{}_cres", ageIndex, number),
                         newFaceModel(*skeleton, ageIndex, request.group, {},
                                      meshMorphNames(scenegraph::readMesh(references->mesh)), number));
    }
}

// Builds a package with a face for the one age named in the properties. Age and gender are checked
// before the image is started, and later failures throw, so the caller never gets a partial
// package.
dbpf::PackageImage madeCharacterPackage(CharacterAssets& assets, std::span<const TemplateResource> templates,
                                        const NewCharacter& character, std::span<const std::byte> installedPacks,
                                        const MadeLookParts& look) {
    const auto ageFlag = propertyNumber(look.properties, "age");
    const auto gender = propertyNumber(look.properties, "gender");
    static constexpr std::pair<std::uint32_t, int> kAges[] = {{1, 0}, {2, 1}, {4, 2}, {8, 3}, {16, 4}, {64, 7}};
    int ageIndex = -1;
    for (const auto& [flag, index] : kAges)
        if (flag == ageFlag) ageIndex = index;
    // A missing age property reads as 0, which matches no row and ends here as well.
    if (ageIndex < 0)
        throw std::runtime_error(fmt::format("made character file: an age that isn't known: {}", ageFlag));
    // Stretch is 1 when the property is absent; text that strtof can't read gives 0.
    float stretch = 1.0f;
    if (const auto it = look.properties.find("stretch"); it != look.properties.end())
        stretch = std::strtof(it->second.c_str(), nullptr);
    const auto text = [&](const char* key) {
        const auto it = look.properties.find(key);
        return guidText(it == look.properties.end() ? std::string() : it->second);
    };
    const auto skin = text("skincolor"), hair = text("haircolor"), eyes = text("eyecolor");
    if (gender != 1 && gender != 2) throw std::runtime_error("made character file: a gender that isn't known");

    MadeAgeData data;
    data.age = ageFlag;
    data.gender = gender;
    data.ageIndex = static_cast<std::uint32_t>(ageIndex);
    data.stretch = stretch;
    data.skinColor = skin;
    data.hairColor = hair;
    data.eyeColor = eyes;
    // Uses the same skeleton name that addFaceForAge later reads for this age, so the look record
    // and the model agree.
    const auto [instance, high] = dbpf::instancePairOfName(faceSkeletonName(ageIndex));
    data.skeleton = {kFaceModelType, kSkeletonGroup, instance, high};
    data.lists = look.lists;
    for (const auto& overlay : look.meshOverlays) data.overlayCategories.push_back(overlay.category);

    auto image = characterPackageFromTemplates(templates, character, installedPacks);
    putMadeLook(image, data);
    const auto shape = assets.madeFaceShape(look.faceTemplate, skin);
    if (!shape) throw std::runtime_error("made character file: its face shape can't be made");
    putFaceShape(image, faceshape::writeFaceShape(*shape));

    NewFaceRequest request;
    request.gender = gender;
    request.skinColor = skin;
    request.hairColor = hair;
    request.eyeColor = eyes;
    request.browFamily = look.browFamily;
    request.textureOverlayFamilies = look.textureOverlayFamilies;
    request.meshOverlays = look.meshOverlays;
    request.made = true;
    request.group = look.group;
    request.usedMaterialNames = &look.usedMaterialNames;
    // These callbacks capture by reference, which holds because the request is used only before
    // this function returns.
    request.faceVertices = [&](std::uint8_t age, std::uint8_t female, bool lod15) {
        return assets.madeFaceVertices(look.faceTemplate, skin, age, female, lod15);
    };
    request.faceGrips = [&](int age, const std::string& skeleton) {
        return assets.madeFaceGrips(look.faceTemplate, skin, age, gender, skeleton);
    };
    // A local copy: the numbers used up here are not reported back through look or the result.
    std::uint32_t counter = look.materialCounter;
    addFaceForAge(image, assets, request, ageIndex, counter);
    return image;
}

// Works like madeCharacterPackage, but blends the face from two parents and adds one for each
// entry of newbornAges instead of a single age.
dbpf::PackageImage newbornCharacterPackage(CharacterAssets& assets, std::span<const TemplateResource> templates,
                                           const NewCharacter& character, std::span<const std::byte> installedPacks,
                                           const NewbornLookParts& look) {
    auto image = characterPackageFromTemplates(templates, character, installedPacks);
    putNewbornLook(image, look);
    // Holds pointers into look and is captured by both callbacks below, so look must stay in place
    // until the last face is added.
    const ParentFaces parents{&look.parentA, &look.parentB, &look.regionSources};
    const auto shape = assets.newbornFaceShape(parents, look.skinColor);
    if (!shape) throw std::runtime_error("newborn character file: its face shape can't be blended from its parents'");
    putFaceShape(image, faceshape::writeFaceShape(*shape));

    NewFaceRequest request;
    request.gender = look.gender;
    request.skinColor = look.skinColor;
    request.hairColor = look.hairColor;
    request.eyeColor = look.eyeColor;
    request.browFamily = look.browFamily;
    request.group = look.group;
    request.usedMaterialNames = &look.usedMaterialNames;
    request.faceVertices = [&](std::uint8_t age, std::uint8_t female, bool lod15) {
        return assets.newbornFaceVertices(parents, look.skinColor, age, female, lod15);
    };
    request.faceGrips = [&](int age, const std::string& skeleton) {
        return assets.newbornFaceGrips(parents, look.skinColor, age, look.gender, skeleton);
    };
    std::uint32_t counter = look.materialCounter;
    for (const auto& [ageIndex, flag] : newbornAges) {
        addFaceForAge(image, assets, request, static_cast<int>(ageIndex), counter);
        // Steps past the number this age's face used. Starting at 0x20 with all names free, the
        // ages get 0x20, 0x21 and so on.
        ++counter;
    }
    return image;
}

} // namespace ts2::sim
