/*
 * Works out which material each override of a look should use, and has the SceneBuilder make the
 * layered ones. skinComposites runs CompositeGroup over the body kinds, stacking skin, body layers
 * and clothing per subset; hairMaterial and faceMaterial layer textures around a single material.
 * Made names are joined from the names of their ingredients, so different stacks get different
 * names. When nothing can be made, the override keeps its original material: the composite map has
 * no entry for it, or the input name is returned.
 */
#include "scene/sim_materials.hpp"

#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "scene/assets.hpp"
#include "scene/builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>

namespace ts2::scene {

namespace {

// A missing material gives nullopt, but a parse error is thrown on to the caller.
std::optional<scenegraph::MaterialDefinition> definitionOf(Assets& assets, const std::string& material) {
    const auto bytes = assets.readNamed(kMaterialDefinitionType, material + "_txmt");
    if (!bytes) return std::nullopt;
    return scenegraph::readMaterialDefinition(*bytes);
}

// Every override of the look's parts of the group's kinds, by subset name (a bottom goes with the
// top), in look order.
using SubsetOverrides = std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>>;

SubsetOverrides gatherSubsets(const SimLook& look, std::initializer_list<std::uint32_t> kinds) {
    SubsetOverrides out;
    // Kinds form the outer loop, so with {4, 16} the overrides of kind 4 come before those of kind
    // 16 in a subset, whatever their order in the look. That order becomes the layer order of the
    // clothing.
    for (const std::uint32_t kind : kinds)
        for (std::uint64_t p = 0; p < look.parts.size(); ++p) {
            const auto& part = look.parts[p];
            if (part.kind != kind) continue;
            for (std::uint64_t o = 0; o < part.overrides.size(); ++o) {
                const std::string& subset = part.overrides[o].subset;
                // The comparison is case-sensitive, and so are the map's keys.
                out[subset == "bottom" ? std::string("top") : subset].push_back({p, o});
            }
        }
    return out;
}

// Holds references to the caller's objects, so it must not outlive the skinComposites call that
// creates it. The result gathers over several calls of make.
struct CompositeGroup {
    SceneBuilder& builder;
    Assets& assets;
    const SimLook& look;
    const DefaultSkinSource& source;
    std::optional<std::vector<MaterialOverride>> defaults;
    SkinComposites result;

    // Loaded when a subset first lacks a skin of its own, then kept. The optional also remembers
    // an empty list, so a failed load is not repeated for the next subset.
    const std::vector<MaterialOverride>& defaultSkinList() {
        if (!defaults)
            defaults =
                source ? source() : defaultSkin(assets, assets.outfitCatalog(), look.age, look.gender, look.species);
        return *defaults;
    }

    void make(std::initializer_list<std::uint32_t> kinds, std::uint32_t skinKind) {
        const auto skins = skinMaterials(look, skinKind);
        for (const auto& [subset, entries] : gatherSubsets(look, kinds)) {
            std::vector<std::string> clothing;
            for (const auto& [p, o] : entries) {
                const auto& entry = look.parts[p].overrides[o];
                // Overrides of other material types add no layer, yet they still receive the
                // composite at the end if their subset has at least one skin-type material.
                if (isSkinMaterial(assets, entry)) clothing.push_back(entry.material);
            }
            if (clothing.empty()) continue;
            std::string name;
            std::vector<std::string> textures;
            // Counts the textures that lie below the clothing. With skin s, one body layer b and
            // clothing c, all with textures, the name is "_s_b_c", there are three textures and
            // baseLayers is 2.
            std::size_t baseLayers = 0;
            std::string skin = materialForSubset(skins, subset);
            if (skin.empty()) skin = materialForSubset(defaultSkinList(), subset);
            if (!skin.empty()) {
                // The name takes in the material even if its texture turns out to be unusable; the
                // texture list and the count do not.
                name += "_" + skin;
                if (auto t = compositeTexture(assets, skin); !t.empty()) {
                    textures.push_back(std::move(t));
                    baseLayers = 1;
                }
            }
            for (const auto& layer : look.category2048Overrides) {
                const std::string m = materialForSubset(layer, subset);
                if (m.empty()) continue;
                name += "_" + m;
                if (auto t = compositeTexture(assets, m); !t.empty()) {
                    textures.push_back(std::move(t));
                    ++baseLayers;
                }
            }
            for (const auto& c : clothing) {
                if (c.empty()) continue;
                name += "_" + c;
                if (auto t = compositeTexture(assets, c); !t.empty()) textures.push_back(std::move(t));
            }
            if (textures.empty()) continue;
            // The first clothing material is passed along as the one to build on. A negative
            // result means no material was made, so no entry is written for the subset.
            if (builder.compositeMaterial(name, clothing.front(), textures, baseLayers) < 0) continue;
            // All overrides of the subset share the one composite, so a top and a bottom from
            // different parts end up with the same material.
            for (const auto& key : entries) result[key] = name;
        }
    }
};

} // namespace

bool sameIgnoringCase(std::string_view a, std::string_view b) { return lowercase(a) == lowercase(b); }

bool hasMarkedSkin(std::string_view skinColor) {
    return sameIgnoringCase(skinColor, "6baf064a-85ad-4e37-8d81-a987e9f8da46");
}

std::string materialForSubset(const std::vector<MaterialOverride>& list, std::string_view subset) {
    if (list.empty()) return {};
    // A list with one entry answers for any subset, whatever its own subset name. skinMaterials
    // depends on this when it returns a single material with an empty subset.
    if (list.size() == 1) return list.front().material;
    const std::string wanted = lowercase(subset);
    for (const auto& entry : list)
        if (lowercase(entry.subset) == wanted) return entry.material;
    return {};
}

std::vector<MaterialOverride> skinMaterials(const SimLook& look, std::uint32_t kind) {
    // The wanted kind is tried first, then 4, 16 and 8 in that order, so for kind 8 the list of
    // kind 4 is taken before that of 16 if 8 has none.
    for (const std::uint32_t k : {kind, 4u, 16u, 8u})
        if (const auto it = look.category128Overrides.find(k); it != look.category128Overrides.end()) return it->second;
    // Without override lists a single material stands in: slot 2 for kind 16, otherwise slot 3, or
    // slot 1 when slot 3 is empty.
    const std::string& name = kind == 16                              ? look.category128Materials[2]
                              : !look.category128Materials[3].empty() ? look.category128Materials[3]
                                                                      : look.category128Materials[1];
    if (name.empty()) return {};
    return {{name, ""}};
}

bool isSkinMaterial(Assets& assets, const MaterialOverride& entry) {
    const auto definition = definitionOf(assets, entry.material);
    return definition && lowercase(definition->materialType) == "simskin";
}

// Gives the texture's name without checking that the image exists, unlike compositeTexture.
std::string baseTexture(Assets& assets, const std::string& material) {
    try {
        const auto definition = definitionOf(assets, material);
        return definition ? materialProperty(*definition, "stdMatBaseTextureName") : std::string();
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("Sims: a material that can't be read gives no texture: {}", e.what()), __FILE__,
                      __LINE__);
        return {};
    }
}

std::string compositeTexture(Assets& assets, const std::string& material) {
    try {
        const auto definition = definitionOf(assets, material);
        if (!definition) return {};
        const std::string base = materialProperty(*definition, "stdMatBaseTextureName");
        // The image size serves as the test that the texture can be found.
        if (base.empty() || !assets.imageSize(base)) return {};
        // A material whose named mask or normal map is missing adds nothing.
        for (const char* key : {"stdMatSpecMaskTextureName", "stdMatNormalMapTextureName"}) {
            const std::string named = materialProperty(*definition, key);
            if (!named.empty() && !assets.imageSize(named)) return {};
        }
        return base;
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("Sims: a material that can't be read is left out of a composite: {}", e.what()),
                      __FILE__, __LINE__);
        return {};
    }
}

const CatalogPart* defaultSkinPart(const OutfitCatalog& catalog, std::uint32_t age, std::uint32_t gender,
                                   std::uint32_t species) {
    PartFilter filter;
    // Age 64 uses the parts of age 8.
    filter.age = age == 64 ? 8 : age;
    filter.gender = gender;
    filter.species = species;
    filter.category = 128;
    filter.skinTone = guidKey("00000002-0000-0000-0000-000000000000");
    // The first kind with any match decides, so a part of kind 8 is preferred to one of 16, and
    // that to one of 4.
    for (const std::uint32_t kind : {8u, 16u, 4u}) {
        filter.kinds = kind;
        const auto found = filterParts(catalog.parts, filter);
        if (!found.empty()) return found.front();
    }
    return nullptr;
}

std::vector<MaterialOverride> defaultSkin(Assets& assets, const OutfitCatalog& catalog, std::uint32_t age,
                                          std::uint32_t gender, std::uint32_t species) {
    try {
        const CatalogPart* part = defaultSkinPart(catalog, age, gender, species);
        if (!part) return {};
        std::vector<std::string> notes;
        // The part is read as kind 8 whichever kind it was found under; its overrides are all that
        // is kept, and the notes are dropped.
        auto made = partFromPropertySet(assets, part->key, 8, notes, 0);
        return made ? std::move(made->overrides) : std::vector<MaterialOverride>{};
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("Sims: the default skin can't be read: {}", e.what()), __FILE__, __LINE__);
        return {};
    }
}

OverlayMaterial overlayMaterial(Assets& assets, const dbpf::ResourceKey& key,
                                const std::map<std::string, std::string>& properties) {
    try {
        // The reference list shares the overlay's group and instance and differs in type. The
        // property materialkeyidx then picks the material from it.
        const auto list = assets.readSkin({kReferenceListType, key.group, key.instance, key.instanceHigh});
        const auto references = list ? scenegraph::readReferenceList(*list) : std::vector<dbpf::ResourceKey>{};
        const std::uint32_t index = propertyset::uintValue(properties, "materialkeyidx");
        // A missing list counts as an empty one, so any index is out of range and the result has
        // two empty names.
        if (index >= references.size()) return {};
        const auto bytes = assets.read(references[index]);
        if (!bytes) return {};
        const auto definition = scenegraph::readMaterialDefinition(*bytes);
        return {materialProperty(definition, "stdMatBaseTextureName"), withoutSuffix(definition.name, "_txmt")};
    } catch (const std::exception& e) {
        log::warnOnce(fmt::format("Sims: a face overlay's material can't be read: {}", e.what()), __FILE__, __LINE__);
        return {};
    }
}

SkinComposites skinComposites(SceneBuilder& builder, Assets& assets, const SimLook& look,
                              const DefaultSkinSource& defaultSource) {
    CompositeGroup group{builder, assets, look, defaultSource, std::nullopt, {}};
    const auto hasKind = [&](std::uint32_t kind) {
        return std::any_of(look.parts.begin(), look.parts.end(), [&](const SimPart& p) { return p.kind == kind; });
    };
    // Kinds 4 and 16 are composited together, since a subset such as "top" can draw on both, and
    // they use the skin of kind 16. Kind 8 is made separately with its own skin. A part has one
    // kind, so the two runs write different keys.
    if (hasKind(4) || hasKind(16)) group.make({4, 16}, 16);
    if (hasKind(8)) group.make({8}, 8);
    // A member is not moved implicitly on return, so without std::move the whole map would be
    // copied.
    return std::move(group.result);
}

std::string hairMaterial(SceneBuilder& builder, Assets& assets, const SimLook& look, const std::string& hair) {
    const std::string& a = look.category128Materials[0];
    const std::string& b = look.category2048Materials[0];
    const std::string t1 = a.empty() ? std::string() : baseTexture(assets, a);
    // The first hair layer is required: without its texture the hair stays as it is, even if the
    // second layer has one.
    if (t1.empty()) return hair;
    std::vector<std::string> layers{t1};
    std::string prefix = "_" + a;
    if (!b.empty())
        if (const std::string t2 = baseTexture(assets, b); !t2.empty()) {
            layers.push_back(t2);
            prefix += "_" + b;
        }
    const std::string name = prefix + "_" + hair;
    return builder.layeredMaterialAround(name, hair, layers, {}, layers.size()) < 0 ? hair : name;
}

std::string faceMaterial(SceneBuilder& builder, const SimLook& look, const std::string& face) {
    if (look.overlayTextures.empty()) return face;
    std::string name = "_" + face;
    // The overlay textures are part of the name in their order, so face f with t1 and t2 gives
    // "_f_t1_t2", and the same face with other overlays gets another material.
    for (const auto& texture : look.overlayTextures) name += "_" + texture;
    // The overlays go in the second texture list, where hairMaterial passes an empty one, and the
    // count is 0 because nothing is placed in the first.
    return builder.layeredMaterialAround(name, face, {}, look.overlayTextures, 0) < 0 ? face : name;
}

} // namespace ts2::scene
