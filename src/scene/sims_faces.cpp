// A made Sim's face in its look: the face part of its skin, the face template's reshaping of it,
// the texture overlays drawn over the face texture, and mesh overlays (beards, glasses) fitted to
// the face's shape.

#include "scene/sims.hpp"

#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "scene/assets.hpp"
#include "scene/newborn_face.hpp"
#include "scene/newborn_face_shape.hpp"
#include "scene/sim_faces.hpp"
#include "scene/sim_materials.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>

namespace ts2::scene {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kFaceListKey = 0x800002; // category 128, kind 2
// An outfit with this bit accepts mesh overlays of any category, as the filter of
// partFromPropertySet does.
constexpr std::uint32_t kAnyOutfit = 0x400;

// Looks of the young adult age take the adult's faces.
std::uint32_t faceAge(std::uint32_t age) { return age == 64 ? 8 : age; }

// The face age index of an age flag; any age the table doesn't name is an adult's.
int faceAgeCode(std::uint32_t age) {
    // Age 64 needs no faceAge first: it falls to the default 3, the same as age 8.
    switch (age) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 16: return 4;
    case 32: return 5;
    default: return 3;
    }
}

// Takes the first catalog template of the family whose species includes bit 1 and whose age and
// gender flags share a bit with the Sim's. The mesh and masks are loaded here, once; the returned
// edit applies them when it is run on a face mesh.
std::optional<MeshEdit> faceTemplateEdit(Assets& assets, const OutfitCatalog& catalog, const std::string& family,
                                         std::uint32_t age, std::uint32_t gender, std::vector<std::string>& notes) {
    const auto entry =
        std::find_if(catalog.faceTemplates.begin(), catalog.faceTemplates.end(), [&](const CatalogPart& part) {
            return part.family == family && (part.species & 1) != 0 && (part.age & age) != 0 &&
                   (part.gender & gender) != 0;
        });
    // A family without a fitting template leaves the face unshaped, without a note.
    if (entry == catalog.faceTemplates.end()) return std::nullopt;
    const auto& key = entry->key;
    const auto set = assets.readSkin(key);
    const auto list = assets.readSkin({kReferenceListType, key.group, key.instance, key.instanceHigh});
    if (!set || !list) {
        notes.emplace_back("a face template can't be found");
        return std::nullopt;
    }
    try {
        const auto properties = propertyset::textMap(*set);
        const auto references = sg::readReferenceList(*list);
        const std::uint32_t index = propertyset::uintValue(properties, "shapekeyidx");
        std::optional<sg::Mesh> mesh;
        // The property must be present as well as in range, so that a missing one isn't mistaken
        // for a reference.
        if (properties.contains("shapekeyidx") && index < references.size())
            mesh = shapeMesh(assets, references[index]);
        if (!mesh) {
            notes.emplace_back("a face template has no mesh");
            return std::nullopt;
        }
        // Mesh and masks are held by shared pointers, so the edit can run long after this call and
        // its copies don't duplicate them.
        auto shared = std::make_shared<const sg::Mesh>(std::move(*mesh));
        auto masks =
            std::make_shared<const std::map<std::string, std::vector<MaskPoint>>>(faceRegionMasks(assets, age));
        return MeshEdit{fmt::format("facetemplate_{}_{}_{}", family, age, gender),
                        [shared, masks](sg::Mesh& face) { applyFaceTemplate(face, *shared, *masks); }};
    } catch (const std::exception& e) {
        // Damaged template data costs only the reshaping; the note says so and the rest of the Sim
        // is still made.
        notes.push_back(std::string("a face template can't be read: ") + e.what());
        return std::nullopt;
    }
}

// The first readable geometry that the base face's node links.
std::optional<std::vector<std::byte>> baseFaceMesh(Assets& assets, const SimLook& look) {
    const auto node = faceModel(assets, faceAge(look.age), look.gender, false, look.skinColor);
    if (!node) return std::nullopt;
    // Links are tried in order, and a geometry link that can't be read gives way to the next one.
    for (const auto& link : sg::readLinks(*node).links)
        if (link.type == kGeometryType)
            if (auto bytes = assets.read(link)) return bytes;
    return std::nullopt;
}

// Fits the overlay from two faces: the plain base face and the same Sim's face after its template.
// The overlay's own mesh and mask mesh are passed along with them, and the resulting positions are
// kept in an edit on an ordinary part, so the shared overlay resource stays as it is.
std::optional<SimPart> fittedMeshOverlay(Assets& assets, const OutfitCatalog& catalog, const MadeLook& made,
                                         SimLook& look, const dbpf::ResourceKey& key, std::uint32_t outfit) {
    const auto* overlay = findPart(catalog, key);
    // Only subtypes 0 and 5 are fitted; an overlay missing from the catalog ends here too, with
    // the same note.
    if (!overlay || (overlay->subtype != 0 && overlay->subtype != 5)) {
        look.notes.emplace_back("a mesh overlay that isn't a beard or glasses isn't drawn yet");
        return std::nullopt;
    }
    // An overlay not meant for this outfit is dropped quietly, before any mesh is read.
    if (overlay->category != 0 && (outfit & kAnyOutfit) == 0 && (outfit & overlay->category) == 0) return std::nullopt;
    std::string reason;
    const auto references = outfitPartReferences(assets, key, reason);
    if (!references) {
        look.notes.push_back(std::move(reason));
        return std::nullopt;
    }
    const auto base = baseFaceMesh(assets, look);
    const auto face = madeFaceMesh(assets, catalog.faceTemplates, made.faceTemplate, look.skinColor,
                                   faceAgeCode(look.age), look.gender == 1 ? 1 : 0, false);
    // Stays empty when either face is missing, so one test below covers that and a failed fit.
    std::vector<float> fitted;
    if (base && face)
        fitted = fitOverlayVertices(meshPositions(references->mesh), meshPositions(references->maskMesh),
                                    meshMaskBytes(references->maskMesh), meshPositions(*base), face->positions);
    if (fitted.empty()) {
        look.notes.emplace_back("a mesh overlay can't be fitted to the face");
        return std::nullopt;
    }
    // The filter is 0 because the category was already checked against the outfit above.
    auto part = partFromPropertySet(assets, key, 32, look.notes, 0);
    if (!part) return std::nullopt;
    auto positions = std::make_shared<const std::vector<float>>(std::move(fitted));
    // The positions are computed for one overlay on one face, so the name carries the overlay's
    // group and instance with the template, skin colour, age and gender. When the mesh doesn't
    // match the positions, the edit leaves it unchanged.
    part->edit = std::make_shared<const MeshEdit>(
        MeshEdit{fmt::format("fittedoverlay_{}_{}_{}_{}_{}_{}", key.group, key.instance, made.faceTemplate,
                             look.skinColor, look.age, look.gender),
                 [positions](sg::Mesh& mesh) { sims_detail::applyFittedPositions(mesh, *positions); }});
    return part;
}

} // namespace

// Works in two passes: the first checks the elements and counts their floats, the second writes.
// Nothing is written before all checks have passed, which is what keeps the mesh unchanged on
// false.
bool sims_detail::applyFittedPositions(sg::Mesh& mesh, std::span<const float> fitted) {
    std::vector<sg::MeshElement*> elements;
    std::size_t floats = 0;
    for (auto& element : mesh.elements) {
        // Repeated position sets and empty elements take no part in the count, so `fitted` must
        // not hold floats for them.
        if (element.identity != sg::kPositionElement || element.repeatCount != 0 || element.number == 0) continue;
        // A vertex position is three floats of four bytes. Any other size is refused, as the copy
        // below relies on it.
        if (element.data.size() != std::size_t{element.number} * 12) return false;
        floats += 3 * std::size_t{element.number};
        elements.push_back(&element);
    }
    // Elements of 10 and 5 vertices need exactly 45 floats.
    if (floats != fitted.size()) return false;
    std::size_t at = 0;
    for (auto* element : elements) {
        // The element data is raw bytes, hence the copy by size. After an element of 10 vertices
        // the next one reads from float 30.
        std::memcpy(element->data.data(), fitted.data() + at, element->data.size());
        at += 3 * std::size_t{element->number};
    }
    return true;
}

// The order of steps matters: simLook supplies the parts, age, gender and skin colour that the
// later steps use, the face part is added before the template's edit is handed out, and the
// overlays come last.
SimLook fullSimLook(Assets& assets, const OutfitCatalog& catalog, const MadeLook& made, std::uint32_t outfit) {
    SimLook look = simLook(assets, made, outfit);
    look.notes.insert(look.notes.end(), made.notes.begin(), made.notes.end());

    const auto face = made.lists.find(kFaceListKey);
    const bool hasFace =
        std::any_of(look.parts.begin(), look.parts.end(), [](const SimPart& part) { return part.kind == 2; });
    // The last entry of the list is the one used, as for worn lists of a single kind. The filter
    // of 0 takes it whatever the outfit.
    if (face != made.lists.end() && !face->second.empty() && !hasFace)
        if (auto part = partFromPropertySet(assets, face->second.back(), 2, look.notes, 0))
            look.parts.push_back(std::move(*part));

    if (!made.faceTemplate.empty())
        if (auto edit =
                faceTemplateEdit(assets, catalog, made.faceTemplate, faceAge(look.age), look.gender, look.notes)) {
            // One edit object serves all face parts. Mesh overlays are added later as kind 32 and
            // carry their own edit, so the template isn't applied to them.
            const auto shared = std::make_shared<const MeshEdit>(std::move(*edit));
            for (auto& part : look.parts)
                if (part.kind == 2) part.edit = shared;
        }

    std::vector<std::pair<std::uint32_t, std::string>> textures;
    for (const auto& key : made.overlays) {
        // Mesh overlays become parts of their own; the other overlays only contribute a texture.
        if (key.type == kMeshOverlaySetType) {
            if (auto part = fittedMeshOverlay(assets, catalog, made, look, key, outfit))
                look.parts.push_back(std::move(*part));
            continue;
        }
        const auto bytes = assets.readSkin(key);
        if (!bytes) continue;
        try {
            const auto properties = propertyset::textMap(*bytes);
            const auto material = overlayMaterial(assets, key, properties);
            textures.emplace_back(propertyset::uintValue(properties, "layer"), material.texture);
        } catch (const std::exception& e) {
            // One unreadable overlay is noted and left out, and the loop goes on with the next.
            look.notes.push_back(std::string("a face overlay can't be read: ") + e.what());
        }
    }
    // Stable, so overlays of equal layer keep the order they are worn in: layers 5, 2, 5 become 2,
    // then the first 5, then the second.
    std::stable_sort(textures.begin(), textures.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [layer, texture] : textures)
        if (!texture.empty()) look.overlayTextures.push_back(std::move(texture));
    return look;
}

std::vector<std::pair<std::string, std::string>> faceOverlays(Assets& assets, const OutfitCatalog& catalog,
                                                              std::uint32_t age, std::uint32_t gender,
                                                              std::uint32_t species,
                                                              std::span<const std::string> overlays) {
    struct Entry {
        std::uint32_t layer = 0;
        std::string texture;
        std::string material;
    };
    // `bins` remembers the order in which bins are first met, while `byBin` holds the entry that a
    // later overlay of the same bin replaces.
    std::vector<std::uint32_t> bins;
    std::map<std::uint32_t, Entry> byBin;
    for (const auto& guid : overlays) {
        const std::string family = guidKey(guid);
        // The worn GUID is compared in the form guidKey gives it. The first texture overlay of
        // that family fitting age, gender and species is taken, and a GUID without one is skipped.
        const auto found = std::find_if(catalog.overlays.begin(), catalog.overlays.end(), [&](const CatalogPart& p) {
            return p.key.type == kTextureOverlaySetType && p.family == family && (p.age & age) != 0 &&
                   (p.gender & gender) != 0 && (p.species & species) != 0;
        });
        if (found == catalog.overlays.end()) continue;
        const auto bytes = assets.readSkin(found->key);
        if (!bytes) continue;
        try {
            const auto properties = propertyset::textMap(*bytes);
            if (!byBin.contains(found->bin)) bins.push_back(found->bin);
            const auto material = overlayMaterial(assets, found->key, properties);
            byBin[found->bin] = {found->layer, material.texture, material.material};
        } catch (const std::exception& e) {
            // There is no look here to take a note, so the message goes to the log.
            log::warnOnce(std::string("Sims: a face overlay can't be read: ") + e.what(), __FILE__, __LINE__);
        }
    }
    // Bins of equal layer stay in the order they were first met, even when a later overlay has
    // replaced the entry of one.
    std::stable_sort(bins.begin(), bins.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return byBin.at(a).layer < byBin.at(b).layer; });
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto bin : bins) {
        const auto& entry = byBin.at(bin);
        // An overlay without a texture still replaces an earlier one in its bin, so the bin then
        // yields nothing.
        if (!entry.texture.empty()) out.emplace_back(entry.texture, entry.material);
    }
    return out;
}

std::vector<std::string> faceOverlayTextures(Assets& assets, const OutfitCatalog& catalog, std::uint32_t age,
                                             std::uint32_t gender, std::uint32_t species,
                                             std::span<const std::string> overlays) {
    std::vector<std::string> out;
    // The pairs belong to a temporary that lives as long as the loop, so their textures can be
    // moved out; the order from the lowest layer up is kept.
    for (auto& [texture, material] : faceOverlays(assets, catalog, age, gender, species, overlays))
        out.push_back(std::move(texture));
    return out;
}

} // namespace ts2::scene
