/*
 * Builds the character file in memory as a list of keyed resources. The free functions each write
 * the bytes of one kind of record, and CharacterFile joins them into chains: a reference list
 * names a model, the model links a shape, the shape names a material and the material names its
 * textures. Names and keys have to agree along a chain, since the later links are found by name. A
 * test can change or add resources before bytes() packs them.
 */
#pragma once
// A character file of an adult with a face of its own (face parts, reference lists, face models,
// shapes, materials and textures of two ages, a picture), for the face and look updates.

#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/scenegraph_record_fixtures.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/newborn_save.hpp"

#include <string>
#include <utility>
#include <vector>

namespace ts2::test::characterfile {

namespace sgr = scenegraph;
using namespace ts2::test::sg;
using dbpf::ResourceKey;
using namespace ts2::sim;

inline constexpr std::uint32_t kGroup = 0x7F000001;

// The age is a bit and not an index: 8 is 1 << 3 and 16 is 1 << 4, matching the age3 and age4
// shapes below.
inline std::vector<std::byte> facePart(std::uint32_t age) {
    propertyset::PropertySet set;
    set.entries.push_back({propertyset::kAnyUint32, "age", age, {}, {}});
    return propertyset::writeBinary(set);
}

inline std::vector<std::byte> model(const ResourceKey& shape) {
    auto record = recordOf({{0x65246462, transformBlock("m", 0)}});
    record.links = {shape};
    return sgr::writeRecord(record);
}

inline std::vector<std::byte> material(const std::string& name, std::vector<std::string> textures) {
    auto m = materialBlock();
    // The name inside the record carries the group, while the key it is stored under is made from
    // the bare name.
    m.resource.name = groupedName(kGroup, name + "_txmt");
    m.properties = {{"paramAge", "3"}, {"paramGender", "1"}, {"stdMatBaseTextureName", "skin"}};
    m.textureNames = std::move(textures);
    return sgr::writeRecord(recordOf({{0x49596978, m}}));
}

inline ResourceKey key(std::uint32_t type, const std::string& name) { return localKeyOfName(type, name); }

inline const ResourceKey kShape1 = key(0xFC6EB1F7, "age3_00_shpe");
inline const ResourceKey kModel1 = faceModelKey(3, 0);
inline const ResourceKey kShape3 = key(0xFC6EB1F7, "age4_00_shpe");
inline const ResourceKey kModel3 = faceModelKey(4, 0);
inline const ResourceKey kObjd{0x4F424A44, 0xFFFFFFFF, 0x80, 0};

struct CharacterFile {
    std::vector<std::pair<ResourceKey, std::vector<std::byte>>> resources;
    std::string faceSubset = "face";

    CharacterFile() {
        add(kObjd, std::vector<std::byte>(10, std::byte{7}));
        add(kAgeDataKey, propertyset::writeBinary(ageDataEntries(0xFFFF, 8, 1, 1, "s1", "", "", 0)));
        add(facePartKey(1), facePart(8));
        // Unlike parts 1 and 3, this part gets no reference list, so it leads to no model.
        add(facePartKey(2), facePart(8));
        add(facePartKey(3), facePart(16)); // another age's face part
        add(referenceListKey(1), referenceListBytes({kModel1, {0, 0, 0, 0}}));
        add(referenceListKey(3), referenceListBytes({kModel3}));
        add(kModel1, model(kShape1));
        add(kShape1, newFaceShapeResource(3, kGroup, "facemat"));
        // Only skin_tex has a texture resource below; missing_tex is a name that leads nowhere in
        // this file.
        add(key(0x49596978, "facemat_txmt"), material("facemat", {"skin_tex", "missing_tex"}));
        add(key(0x1C4A276C, "skin_tex_txtr"), {std::byte{1}});
        add(kModel3, model(kShape3));
        add(kShape3, newFaceShapeResource(4, kGroup, "eldermat"));
        add(key(0x49596978, "eldermat_txmt"), material("eldermat", {"elder_tex"}));
        add(key(0x1C4A276C, "elder_tex_txtr"), {std::byte{1}});
        add({kPictureType, 0xFFFFFFFF, 8, 0}, {std::byte{3}});
    }
    void add(const ResourceKey& k, std::vector<std::byte> bytes) { resources.emplace_back(k, std::move(bytes)); }
    // The package is built afresh on each call, so resources added after an earlier call are
    // included.
    std::vector<std::byte> bytes() const {
        dbpf::PackageImage image;
        for (const auto& [k, b] : resources) image.put(k, b);
        return image.toBytes();
    }
};

} // namespace ts2::test::characterfile
