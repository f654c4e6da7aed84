/*
 * Makes face and overlay materials by loading a catalog or existing material, editing its
 * properties through a sorted map and writing the whole list back. The face builders also derive a
 * composite texture name from the base name and the overlay materials, and store it both as a
 * property and first in the texture list. Numbered property runs and their count properties are
 * written together, so a change to one must keep the other in step. A record that isn't exactly
 * one material throws.
 */
#include "sim/save/newborn_save.hpp"

#include "platform/lowercase.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace ts2::sim {

namespace sg = scenegraph;

namespace {

using Properties = std::map<std::string, std::string>;

// The reference points into the record, so the record must outlive it and its blocks must not be
// moved before writing.
sg::MaterialBlock& onlyMaterial(sg::Record& record, const char* failure) {
    auto* material = record.blocks.size() == 1 ? std::get_if<sg::MaterialBlock>(&record.blocks[0]) : nullptr;
    if (!material) throw std::runtime_error(failure);
    return *material;
}

// Properties by name, in ascending byte order of the name when written back.
Properties firstValues(const sg::MaterialBlock& material) {
    Properties map;
    for (const auto& [name, value] : material.properties) map.emplace(name, value);
    return map;
}

// Replaces the entire list, so a property missing from the map is dropped and the rest come out in
// map order. In that order "baseTexture10" stands before "baseTexture2".
void writeBack(sg::MaterialBlock& material, const Properties& map) {
    material.properties.assign(map.begin(), map.end());
}

// "baseTexture" or "cafOverlay" followed by digits only: the numbered entries a recomposition
// writes anew.
bool numbered(const std::string& name, std::string_view stem) {
    if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0) return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(stem.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Base "face" with materials "brow" and "eye" gives "_face_brow_eye-diffuse". The order of the
// materials is part of the name, so callers pass them in the same order as the textures.
std::string compositeName(const std::string& baseName, const std::vector<std::string>& materialNames) {
    std::string composite = "_" + baseName;
    for (const auto& m : materialNames) composite += "_" + m;
    return composite + "-diffuse";
}

} // namespace

std::vector<std::byte> newFaceMaterial(std::span<const std::byte> catalogMaterial, std::uint32_t group,
                                       const NewFaceMaterialRequest& request) {
    sg::Record record = sg::readRecord(catalogMaterial);
    auto& material = onlyMaterial(record, "a catalog face material that isn't one material");
    Properties map = firstValues(material);
    // operator[] adds the property with an empty value when the catalog lacks it, and that entry
    // is then written back too.
    const std::string base = map["stdMatBaseTextureName"];

    std::vector<FaceOverlayLayer> layers;
    // A layer without a texture is left out of everything that follows: texture entries, count and
    // composite name.
    const auto add = [&](const FaceOverlayLayer& layer) {
        if (!layer.textureName.empty()) layers.push_back(layer);
    };
    // The order of these calls matters only between layers of equal number, because the sort below
    // is stable. With both overlays on the same layer, a made Sim gets the second one underneath
    // in the list and a newborn the first.
    add(request.made ? request.secondOverlay : request.firstOverlay);
    add(request.made ? request.firstOverlay : request.secondOverlay);
    for (const auto& hair : request.facialHair) add(hair);
    std::stable_sort(layers.begin(), layers.end(),
                     [](const FaceOverlayLayer& a, const FaceOverlayLayer& b) { return a.layer < b.layer; });

    std::string baseName = material.resource.name;
    if (baseName.size() >= 5 && baseName.ends_with("_txmt")) baseName.resize(baseName.size() - 5);
    std::vector<std::string> materialNames;
    for (const auto& layer : layers) {
        // An empty name would silently leave a bare "_" in the composite name, so a textured layer
        // has to bring its material's name.
        if (layer.materialName.empty()) throw std::runtime_error("a face overlay without its material's name");
        materialNames.push_back(layer.materialName);
    }
    const std::string composite = compositeName(baseName, materialNames);

    std::vector<std::string> families;
    // Each family is stored with a trailing comma, so "abc" becomes "abc,". Empty brow or eye
    // values are skipped here, whereas the request's overlay families are added as they come.
    const auto family = [&](const std::string& text) {
        if (!text.empty()) families.push_back(text + ",");
    };
    family(request.made ? request.browFamily : request.eyeColor);
    family(request.made ? request.eyeColor : request.browFamily);
    for (const auto& f : request.textureOverlayFamilies) families.push_back(f + ",");
    for (const auto& f : request.meshOverlayFamilies) families.push_back(f + ",");

    map["baseTexture0"] = base;
    // Slot 0 is the base texture, so layer i goes to slot i + 1. Two layers fill baseTexture0 to
    // baseTexture2, and numTexturesToComposite becomes 3.
    for (std::size_t i = 0; i < layers.size(); ++i) map["baseTexture" + std::to_string(i + 1)] = layers[i].textureName;
    map["cafHairTone"] = request.hairColor;
    // Counts families, not texture layers; the two lists are independent and may differ in length.
    map["cafNumOverlays"] = std::to_string(families.size());
    for (std::size_t i = 0; i < families.size(); ++i) map["cafOverlay" + std::to_string(i)] = families[i];
    map["cafSkinTone"] = request.skinColor;
    map["compositeBaseTextureName"] = composite;
    map["eyeGizmoEnable"] = "true";
    map["numTexturesToComposite"] = std::to_string(layers.size() + 1);
    map["paramAge"] = std::to_string(request.ageIndex);
    map["paramGender"] = std::to_string(request.female);
    map["paramSpecies"] = "0";
    writeBack(material, map);

    material.description = lowercase(request.name);
    material.materialType = "SimSkin";
    material.resource.name = groupedName(group, request.name + "_txmt");
    material.textureNames = {composite, base};
    return sg::writeRecord(record);
}

// Unlike the face builders, this leaves the textures and their names as the catalog has them and
// sets just the species, hair flag, blend mode, description and resource name.
std::vector<std::byte> newOverlayMaterial(std::span<const std::byte> catalogMaterial, std::uint32_t group,
                                          const std::string& name, int species) {
    sg::Record record = sg::readRecord(catalogMaterial);
    auto& material = onlyMaterial(record, "a catalog mesh overlay material that isn't one material");
    Properties map = firstValues(material);
    map["paramSpecies"] = std::to_string(species);
    map["simHairFlag"] = "true";
    map["stdMatAlphaBlendMode"] = "blend";
    writeBack(material, map);
    material.description = lowercase(name);
    material.resource.name = groupedName(group, name + "_txmt");
    return sg::writeRecord(record);
}

std::vector<std::byte> recomposedFaceMaterial(std::span<const std::byte> faceMaterial, const std::string& name,
                                              const FaceComposition& composition) {
    sg::Record record = sg::readRecord(faceMaterial);
    auto& material = onlyMaterial(record, "a face material that isn't one material");
    Properties map;
    // The old numbered entries must go first: a face that had three overlays and now has one would
    // otherwise keep its baseTexture2 and baseTexture3. For a repeated property the last value
    // wins here.
    for (const auto& [key, value] : material.properties)
        if (!numbered(key, "baseTexture") && !numbered(key, "cafOverlay")) map[key] = value;
    const std::string base = map["stdMatBaseTextureName"];
    std::vector<std::string> materialNames;
    // In each overlay pair, first is the texture and second the material name.
    for (const auto& overlay : composition.overlays) materialNames.push_back(overlay.second);
    const std::string composite = compositeName(composition.baseName, materialNames);

    map["baseTexture0"] = base;
    for (std::size_t i = 0; i < composition.overlays.size(); ++i)
        map["baseTexture" + std::to_string(i + 1)] = composition.overlays[i].first;
    map["cafNumOverlays"] = std::to_string(composition.overlayFamilies.size());
    for (std::size_t j = 0; j < composition.overlayFamilies.size(); ++j)
        map["cafOverlay" + std::to_string(j)] = composition.overlayFamilies[j] + ",";
    map["compositeBaseTextureName"] = composite;
    map["numTexturesToComposite"] = std::to_string(composition.overlays.size() + 1);
    map["paramSpecies"] = "0";
    writeBack(material, map);

    // Keeps the group prefix of the old name, since this function is given no group:
    // "#0x00000010!old_txmt" yields "#0x00000010!". A name without a leading '#' gets no prefix.
    std::string prefix;
    const auto bang = material.resource.name.find('!');
    if (material.resource.name.starts_with('#') && bang != std::string::npos)
        prefix = material.resource.name.substr(0, bang + 1);
    material.resource.name = prefix + name + "_txmt";
    material.description = lowercase(name);
    material.textureNames = {composite, base};
    return sg::writeRecord(record);
}

} // namespace ts2::sim
