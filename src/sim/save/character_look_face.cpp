/*
 * Gives a character file a newly named face material and rebuilds the file around it.
 * updateCharacterFace walks from the age data through the face parts to their models, shapes,
 * materials and textures, collects the keys it reaches, and at the end drops the character
 * resources it did not reach. The new name must be free both in the file itself and in a
 * MaterialNames set, which usedFaceMaterials gathers from the packages of a folder. Names are
 * compared as 64-bit instance numbers, not as text.
 */
#include "sim/save/character_look.hpp"

#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/reference_list.hpp"
#include "formats/scenegraph.hpp"
#include "formats/scenegraph_material.hpp"
#include "formats/scenegraph_record.hpp"
#include "formats/scenegraph_shape.hpp"
#include "platform/lowercase.hpp"
#include "platform/sorted_listing.hpp"
#include "sim/save/newborn_save.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace ts2::sim {

namespace sg = scenegraph;

namespace {

constexpr std::uint32_t kUnknownRecordA = 0xFC700D40;
constexpr std::uint32_t kUnknownRecordB = 0x65245517;
constexpr std::uint32_t kGeometryNodeType = 0x7BA3838C;
constexpr std::uint32_t kShapeType = 0xFC6EB1F7;

[[noreturn]] void fail(const char* what) { throw std::runtime_error(what); }

// Joins both instance halves: instanceHigh 1 with instance 2 gives 0x0000000100000002. Type and
// group are lost, so the numbers can only be compared among keys that share them.
std::uint64_t nameNumber(const dbpf::ResourceKey& key) {
    return (std::uint64_t(key.instanceHigh) << 32) | key.instance;
}

bool characterType(std::uint32_t type) {
    return std::find(characterResourceTypes.begin(), characterResourceTypes.end(), type) !=
           characterResourceTypes.end();
}

// Sorts by bytes from the lowest (a stable counting pass per byte, skipped where every value has
// the same byte): the names of a folder number tens of thousands, and a comparison sort of them
// costs as much as reading the folder's indexes.
void radixSort(std::vector<std::uint64_t>& values) {
    std::vector<std::uint64_t> scratch(values.size());
    // One pass fills all eight histograms, which works because reordering the values does not
    // change how often a byte occurs.
    std::array<std::array<std::uint32_t, 256>, 8> counts{};
    for (const std::uint64_t value : values)
        for (int b = 0; b < 8; ++b) ++counts[b][(value >> (8 * b)) & 0xFF];
    for (int b = 0; b < 8; ++b) {
        auto& count = counts[b];
        // A bucket that holds every value means this pass would move nothing. An empty list also
        // leaves here, as its zero counts equal its size.
        if (std::any_of(count.begin(), count.end(), [&](std::uint32_t n) { return n == values.size(); })) continue;
        std::uint32_t total = 0;
        // Turns counts into start places: 2, 0, 3 becomes 0, 2, 2. The next line advances a start
        // each time it places a value, which keeps equal bytes in their earlier order, as the
        // later passes need.
        for (auto& n : count) total += std::exchange(n, total);
        for (const std::uint64_t value : values) scratch[count[(value >> (8 * b)) & 0xFF]++] = value;
        // The newest order is back in values after each pass, so a skipped pass needs no copying.
        values.swap(scratch);
    }
}

} // namespace

// The names are sorted and free of duplicates from here on; contains and insert both use binary
// search and depend on it.
MaterialNames::MaterialNames(std::vector<std::uint64_t> names) : names_(std::move(names)) {
    radixSort(names_);
    names_.erase(std::unique(names_.begin(), names_.end()), names_.end());
}

bool MaterialNames::contains(std::uint64_t name) const {
    return std::binary_search(names_.begin(), names_.end(), name);
}

// Returns false and changes nothing when the name is already there. Otherwise the later names
// shift by one place, so large batches belong in the constructor, which sorts once.
bool MaterialNames::insert(std::uint64_t name) {
    const auto at = std::lower_bound(names_.begin(), names_.end(), name);
    if (at != names_.end() && *at == name) return false;
    names_.insert(at, name);
    return true;
}

// A name such as "#0x1!skin" is cut to "skin" before its instance pair is taken, and the key gets
// the local group whatever the prefix said. A '!' in a name without a leading '#' stays part of
// the name.
dbpf::ResourceKey localKeyOfName(std::uint32_t type, std::string_view name) {
    const auto bang = name.find('!');
    if (name.starts_with('#') && bang != std::string_view::npos) name.remove_prefix(bang + 1);
    const auto [instance, high] = dbpf::instancePairOfName(name);
    return {type, kCharacterLocalGroup, instance, high};
}

// A missing property and one without leading digits both give 0, so a caller can't tell them from
// a stored 0. Text after the digits is ignored: "16x" gives 16.
std::uint32_t materialPropertyNumber(const sg::MaterialDefinition& material, const std::string& name) {
    const auto it = material.properties.find(name);
    if (it == material.properties.end()) return 0;
    return static_cast<std::uint32_t>(std::strtoul(it->second.c_str(), nullptr, 10));
}

MaterialNames usedFaceMaterials(const std::filesystem::path& folder) {
    // Gathered in a flat list and sorted once: a set insert per material costs more than reading
    // the indexes.
    std::vector<std::uint64_t> found;
    for (const auto& path : platform::sortedChildren(folder)) {
        if (path.extension() != ".package") continue;
        // The try stands inside the loop, so that one unreadable package does not end the scan of
        // the folder.
        try {
            dbpf::Package package(path);
            for (const auto& entry : package.entries)
                if (entry.key.type == kMaterialType && entry.key.group == kCharacterLocalGroup)
                    found.push_back(nameNumber(entry.key));
        } catch (const std::exception& e) {
            log::warnOnce(std::string("face materials: a character file that can't be read is passed over: ") +
                              e.what(),
                          "src/sim/character_look", __LINE__);
        }
    }
    return MaterialNames(std::move(found));
}

// The input bytes and usedMaterials stay unchanged. The number of the new name is returned, and a
// caller that updates several characters has to insert it before the next call, or the same name
// could be picked twice.
CharacterFaceUpdate updateCharacterFace(std::span<const std::byte> characterFile, const FaceComposition& composition,
                                        int firstNumber, const MaterialNames& usedMaterials) {
    dbpf::PackageImage image(characterFile);
    dbpf::Package package(characterFile);
    std::map<dbpf::ResourceKey, std::vector<std::byte>> file;
    // Only the types in characterResourceTypes enter the map, so holds answers false for other
    // types even where the package has them.
    for (const auto& entry : package.entries) {
        if (entry.key.type == kUnknownRecordA || entry.key.type == kUnknownRecordB)
            fail("the character file holds records whose rebuild is not known yet");
        if (characterType(entry.key.type)) file[entry.key] = package.read(entry);
    }
    const auto holds = [&](const dbpf::ResourceKey& k) { return file.contains(k); };

    const auto ageData = file.find(kAgeDataKey);
    if (ageData == file.end()) fail("the character file has no age data");
    const std::uint32_t age = propertyset::uintValue(propertyset::textMap(ageData->second), "age");

    std::vector<std::uint32_t> parts;
    for (const auto& [key, bytes] : file)
        if (key.type == kFacePartType && key.group == kCharacterLocalGroup &&
            propertyset::uintValue(propertyset::textMap(bytes), "age") == age)
            parts.push_back(key.instance);
    std::sort(parts.begin(), parts.end());
    if (parts.empty()) fail("the character file has no face part of the Sim's age");
    // The parts must be numbered from 1 without a gap: {1, 2} passes, while {1, 3} fails at i = 1
    // because 3 is not 2. The face material is looked for in part 1 only.
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i] != i + 1) fail("the character file's face parts of the Sim's age aren't its first ones");

    // A resource of a character type whose key is not put in here is removed at the end, so each
    // link that keeps a resource alive has to be followed below.
    ResourceKeySet reached{kAgeDataKey};
    std::optional<std::string> faceMaterial;
    dbpf::ResourceKey faceShape;
    for (const std::uint32_t i : parts) {
        reached.insert(facePartKey(i));
        reached.insert(referenceListKey(i));
        const auto list = file.find(referenceListKey(i));
        // A part without a reference list is still kept; it just leads no further.
        if (list == file.end()) continue;
        for (const auto& model : scenegraph::readReferenceList(list->second)) {
            if (model.type != kFaceModelType || !holds(model)) continue;
            reached.insert(model);
            for (const auto& link : sg::readLinks(file.at(model)).links) {
                if (link.type != kShapeType || !holds(link)) continue;
                reached.insert(link);
                const sg::Shape shape = sg::readShape(file.at(link));
                // These keys go in without asking holds. One with no resource behind it has no
                // effect, since reached is only asked about keys the image has.
                for (const auto& name : shape.itemNames)
                    if (!name.empty()) reached.insert(localKeyOfName(kGeometryNodeType, name));
                for (const auto& part : shape.parts) {
                    const auto materialKey = localKeyOfName(kMaterialType, part.material + "_txmt");
                    if (!holds(materialKey)) continue;
                    reached.insert(materialKey);
                    const auto material = sg::readMaterialDefinition(file.at(materialKey));
                    for (const auto& texture : material.textureNames) {
                        const auto textureKey = localKeyOfName(kTextureType, texture + "_txtr");
                        if (holds(textureKey)) reached.insert(textureKey);
                    }
                    // The first entry of part 1 with the subset "face" decides. It comes after the
                    // holds checks, so the file.at calls below find both the material and the
                    // shape.
                    if (i == 1 && part.subset == "face" && !faceMaterial) {
                        faceMaterial = part.material;
                        faceShape = link;
                    }
                }
            }
        }
    }
    if (!faceMaterial) fail("the character file's face has no face material");

    const auto oldKey = localKeyOfName(kMaterialType, *faceMaterial + "_txmt");
    const auto& oldBytes = file.at(oldKey);
    const auto oldMaterial = sg::readMaterialDefinition(oldBytes);
    const auto paramAge = static_cast<std::int32_t>(materialPropertyNumber(oldMaterial, "paramAge"));
    const std::uint32_t paramGender = materialPropertyNumber(oldMaterial, "paramGender");

    auto counter = static_cast<std::uint32_t>(firstNumber);
    std::string name;
    dbpf::ResourceKey newKey;
    // With counter 26, paramAge 16 and paramGender 1 the name is "ss_customPart_0x1a_16_1_cmpm",
    // and a clash moves on to 0x1b. The search gives up after 0x100000 names.
    for (std::uint32_t tries = 0;; ++tries, ++counter) {
        if (tries > 0xFFFFF) fail("no free face material name");
        name = fmt::format("ss_customPart_0x{:x}_{}_{}_cmpm", counter, paramAge, paramGender);
        newKey = localKeyOfName(kMaterialType, name + "_txmt");
        if (!usedMaterials.contains(nameNumber(newKey)) && !holds(newKey)) break;
    }

    auto newMaterial = recomposedFaceMaterial(oldBytes, name, composition);
    sg::Record shape = sg::readRecord(file.at(faceShape));
    const std::string oldName = lowercase(*faceMaterial);
    // Every part of this shape that used the old material moves to the new one, not just the
    // "face" subset; case is ignored in the comparison.
    for (auto& block : shape.blocks)
        if (auto* s = std::get_if<sg::ShapeBlock>(&block))
            for (auto& part : s->parts)
                if (lowercase(part.material) == oldName) part.material = lowercase(name);
    auto newShape = sg::writeRecord(shape);

    // Replacing in place keeps each resource's position, so the indexes stored in the image stay
    // right.
    for (auto& resource : image.resources) {
        if (resource.key == oldKey) resource = dbpf::PackageImage::Resource(newKey, newMaterial);
        else if (resource.key == faceShape) resource = dbpf::PackageImage::Resource(faceShape, newShape);
    }
    // The directory keeps its own list of keys, which has to follow the rename.
    std::replace(image.directoryKeys.begin(), image.directoryKeys.end(), oldKey, newKey);
    // Without this exchange the new material would count as unreached and be removed just below.
    reached.erase(oldKey);
    reached.insert(newKey);
    removeUnreachedResources(image, reached);
    return {image.toBytes(), nameNumber(newKey)};
}

} // namespace ts2::sim
