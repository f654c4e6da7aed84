#pragma once
// A small install for the Sim body tests: part property sets with their reference lists in the
// base game's Skins.package, the parts' models, materials and textures in its Sims3D folder, and
// character packages of age data and reference lists.

#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"
#include "scene_fixture.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace simbody {

using Bytes = std::vector<std::byte>;
using Key = ts2::dbpf::ResourceKey;
using Texts = std::vector<std::pair<std::string, std::string>>;

inline constexpr std::uint32_t kPart = 0xEBCF3E27;
inline constexpr std::uint32_t kRefs = 0xAC506764;
inline constexpr std::uint32_t kLocal = 0xFFFFFFFF;

// A property set of texts (numbers are read from their texts).
inline Bytes propertySet(const Texts& texts) {
    ts2::propertyset::PropertySet set;
    for (const auto& [key, value] : texts) {
        ts2::propertyset::Entry e;
        e.type = ts2::propertyset::kAnyString;
        e.key = key;
        e.text = value;
        set.entries.push_back(std::move(e));
    }
    return ts2::propertyset::writeBinary(set);
}

inline Bytes referenceList(const std::vector<Key>& keys) {
    Bytes out;
    for (const std::uint32_t w : {0xDEADBEEFu, 2u, static_cast<std::uint32_t>(keys.size())}) ts2::appendU32(out, w);
    for (const auto& k : keys)
        for (const std::uint32_t w : {k.type, k.group, k.instance, k.instanceHigh}) ts2::appendU32(out, w);
    return out;
}

inline Key partKey(std::uint32_t instance, std::uint32_t group = scenetest::kGroup) {
    return {kPart, group, instance, 0};
}
inline Key modelKey(const std::string& model) { return scenetest::keyOf(scenetest::kCres, model + "_cres"); }
inline Key materialKey(const std::string& material) { return scenetest::keyOf(scenetest::kTxmt, material + "_txmt"); }

// A part set and its reference list: the model, then each override's material on its subset.
inline void putPart(ts2::dbpf::PackageImage& image, const Key& key, Texts texts, const std::string& model,
                    const std::vector<std::pair<std::string, std::string>>& overrides = {}) {
    std::vector<Key> references{modelKey(model)};
    texts.emplace_back("resourcekeyidx", "0");
    texts.emplace_back("numoverrides", std::to_string(overrides.size()));
    for (std::size_t i = 0; i < overrides.size(); ++i) {
        const std::string o = "override" + std::to_string(i);
        references.push_back(materialKey(overrides[i].first));
        texts.emplace_back(o + "resourcekeyidx", std::to_string(i + 1));
        texts.emplace_back(o + "subset", overrides[i].second);
    }
    image.put(key, propertySet(texts));
    image.put({kRefs, key.group, key.instance, key.instanceHigh}, referenceList(references));
}

// A model of one box per subset and a Sim material of a flat texture per override.
inline void putModel(ts2::dbpf::PackageImage& image, const std::string& model,
                     const std::vector<std::pair<std::string, std::string>>& subsets) {
    std::vector<scenetest::Group> groups;
    for (const auto& [subset, material] : subsets) groups.push_back(scenetest::box(subset, material));
    scenetest::putModel(image, model, groups);
}
inline void putMaterial(ts2::dbpf::PackageImage& image, const std::string& name, const std::string& type,
                        Texts properties) {
    image.put(materialKey(name), scenetest::material(name, type, std::move(properties)));
}
inline void putSimMaterial(ts2::dbpf::PackageImage& image, const std::string& name,
                           std::array<std::uint8_t, 4> colour = {200, 100, 100, 255},
                           const std::string& type = "SimSkin") {
    putMaterial(image, name, type, {{"stdMatBaseTextureEnabled", "true"}, {"stdMatBaseTextureName", name}});
    scenetest::putTexture(image, name, 8, colour);
}

// A character package: its age data and reference list, and whatever else is given.
inline void writeCharacter(const std::filesystem::path& path, const Texts& ageData, const std::vector<Key>& references,
                           ts2::dbpf::PackageImage image = {}) {
    image.put({0xAC598EAC, kLocal, 1, 0}, propertySet(ageData));
    image.put({kRefs, kLocal, 1, 0}, referenceList(references));
    scenetest::writeImage(path, image);
}

struct BodyInstall : scenetest::FixtureInstall {
    ts2::dbpf::PackageImage models, objects, skins;

    std::filesystem::path skinsPackage() const { return res() / "Catalog" / "Skins" / "Skins.package"; }
    // Writes the packages; the assets are made after this.
    void finish() {
        write(models, objects);
        scenetest::writeImage(skinsPackage(), skins);
    }
};

} // namespace simbody
