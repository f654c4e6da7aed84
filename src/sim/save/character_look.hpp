#pragma once
// The records of a character file that say what its Sim looks like: the age data property set,
// resource reference lists, face part property sets and the face shape. They name the face
// models, meshes and materials by key only, so they can be written before those exist.

#include "formats/package_writer.hpp"
#include "formats/property_set.hpp"
#include "formats/resource_key.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ts2::content {
struct MadeLook;
}
namespace ts2::scenegraph {
struct MaterialDefinition;
}

namespace ts2::sim {

// Material names as (instance-high << 32) | instance, ordered and each once. A folder's character
// files use tens of thousands; kept in one sorted block, they are gathered at the cost of reading
// the folder's indexes, where a node per name would cost half as much again.
class MaterialNames {
public:
    MaterialNames() = default;
    MaterialNames(std::initializer_list<std::uint64_t> names) : MaterialNames(std::vector<std::uint64_t>(names)) {}
    // Takes any values in any order.
    explicit MaterialNames(std::vector<std::uint64_t> names);
    bool contains(std::uint64_t name) const;
    // True when the name was not there yet.
    bool insert(std::uint64_t name);
    std::size_t size() const { return names_.size(); }
    bool empty() const { return names_.empty(); }
    auto begin() const { return names_.begin(); }
    auto end() const { return names_.end(); }
    friend bool operator==(const MaterialNames&, const MaterialNames&) = default;

private:
    std::vector<std::uint64_t> names_;
};

struct NewbornLookParts;

inline constexpr std::uint32_t kCharacterLocalGroup = 0xFFFFFFFF;
inline constexpr std::uint32_t kAgeDataType = 0xAC598EAC;
inline constexpr std::uint32_t kReferenceListType = 0xAC506764;
inline constexpr std::uint32_t kFacePartType = 0xEBCF3E27;
inline constexpr std::uint32_t kFaceShapeType = 0xCCCEF852;
inline constexpr std::uint32_t kFaceModelType = 0xE519C933;
inline constexpr std::uint32_t kSkeletonGroup = 0x1C0532FA;
inline constexpr std::string_view kNoCreator = "00000000-0000-0000-0000-000000000000";
inline constexpr std::string_view kElderHairTone = "00000005-0000-0000-0000-000000000000";

inline constexpr dbpf::ResourceKey kAgeDataKey{kAgeDataType, kCharacterLocalGroup, 1, 0};
inline constexpr dbpf::ResourceKey kFaceShapeKey{kFaceShapeType, kCharacterLocalGroup, 1, 0};
inline constexpr dbpf::ResourceKey kBabySkeletonKey{kFaceModelType, kSkeletonGroup, 0xFFF2F1EC, 0x32F5382F};

inline constexpr dbpf::ResourceKey referenceListKey(std::uint32_t n) {
    return {kReferenceListType, kCharacterLocalGroup, n, 0};
}
inline constexpr dbpf::ResourceKey facePartKey(std::uint32_t n) { return {kFacePartType, kCharacterLocalGroup, n, 0}; }

// What a made Sim's look writer takes, filled by the made character package builder.
struct MadeAgeData {
    std::uint32_t age = 0;      // age flag: 1, 2, 4, 8, 16 or 64
    std::uint32_t gender = 1;   // 1 or 2
    std::uint32_t ageIndex = 0; // of the face model names: 0, 1, 2, 3, 4 or 7
    float stretch = 1.0f;
    std::string skinColor;
    std::string hairColor;
    std::string eyeColor;
    dbpf::ResourceKey skeleton;
    std::map<std::uint32_t, std::vector<dbpf::ResourceKey>> lists; // outfit lists by list key
    std::vector<std::uint32_t> overlayCategories;                  // per face mesh overlay, overlay 1 first
};

// Every newborn's twelve outfit lists: list key and the element's index in reference list 1.
inline constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 12> newbornLists{{
    {0x00010002, 3},
    {0x00010008, 4},
    {0x00080002, 3},
    {0x00100002, 3},
    {0x00200002, 3},
    {0x00400002, 3},
    {0x00800001, 5},
    {0x00800002, 7},
    {0x00800008, 6},
    {0x01000002, 3},
    {0x02000002, 3},
    {0x10000002, 3},
}};

// A newborn's seven face parts in instance order: (age index, age flag).
inline constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 7> newbornAges{{
    {5, 0x20},
    {0, 0x01},
    {1, 0x02},
    {2, 0x04},
    {7, 0x40},
    {3, 0x08},
    {4, 0x10},
}};

// The fifteen fixed entries of an age data property set; the outfit lists follow them.
propertyset::PropertySet ageDataEntries(std::uint32_t product, std::uint32_t age, std::uint32_t gender, float stretch,
                                        const std::string& skinColor, const std::string& hairColor,
                                        const std::string& eyeColor, std::uint32_t listCount);

// Appends outfit list i's entries: "ls"i (its element count), "lk"i (its key) and "le"i_j.
void appendOutfitList(propertyset::PropertySet& set, std::uint32_t i, std::uint32_t listKey,
                      std::span<const std::uint32_t> elements);

// The bytes of a face part property set (a face part with no shape of its own).
std::vector<std::byte> facePartPropertySet(std::uint32_t age, std::uint32_t gender, const std::string& skinTone,
                                           const std::string& hairTone, std::uint32_t category);

// The key of face model "age<a>_<n>_cres" in the character file's own group.
dbpf::ResourceKey faceModelKey(int ageIndex, int number);

// A resource reference list of the version whose entries carry instance-high.
std::vector<std::byte> referenceListBytes(const std::vector<dbpf::ResourceKey>& keys);

void putNewbornLook(dbpf::PackageImage& image, const NewbornLookParts& look);
void putMadeLook(dbpf::PackageImage& image, const MadeAgeData& look);
void putFaceShape(dbpf::PackageImage& image, std::span<const std::byte> bytes);

// The resource types of a character file that the face update walks and prunes.
inline constexpr std::array<std::uint32_t, 11> characterResourceTypes{0xEBCF3E27, 0xAC598EAC, 0xE519C933, 0xFC700D40,
                                                                      0x7BA3838C, 0xFC6EB1F7, 0x65245517, 0x49596978,
                                                                      0x1C4A276C, 0xAC506764, 0x856DDBAC};
inline constexpr std::uint32_t kPictureType = 0x856DDBAC;

using ResourceKeySet = std::unordered_set<dbpf::ResourceKey, dbpf::ResourceKeyHash>;

// A character file rewritten for a changed look: its age data and reference list 1 follow the
// look's properties and outfit lists, the pictures of its age go, all else stays.
std::vector<std::byte> updateCharacterResources(std::span<const std::byte> characterFile,
                                                const content::MadeLook& look);

// Takes resources out of an image, keeping its data order and compression directory consistent.
void removeResources(dbpf::PackageImage& image, const std::function<bool(const dbpf::ResourceKey&)>& removes);
// The local pictures of the age (instance a or a << 8); nothing for age 0.
void removeAgePictures(dbpf::PackageImage& image, std::uint32_t age);
// Resources of the character types that the reached set lacks.
void removeUnreachedResources(dbpf::PackageImage& image, const ResourceKeySet& reached);
std::size_t dropUnreachedKeys(std::vector<dbpf::ResourceKey>& keys, const ResourceKeySet& reached);

struct FaceComposition;

inline constexpr std::uint32_t kMaterialType = 0x49596978;
inline constexpr std::uint32_t kTextureType = 0x1C4A276C;

// {type, 0xFFFFFFFF, instance pair of the name}; a "#...!" group prefix is not hashed.
dbpf::ResourceKey localKeyOfName(std::uint32_t type, std::string_view name);

// The property's value read as a decimal unsigned number; 0 when the material lacks it.
std::uint32_t materialPropertyNumber(const scenegraph::MaterialDefinition& material, const std::string& name);

// (instance-high << 32) | instance of every local material of the folder's character files.
// Never throws: files that can't be read are passed over with a warning.
MaterialNames usedFaceMaterials(const std::filesystem::path& folder);

struct CharacterFaceUpdate {
    std::vector<std::byte> bytes;
    // The material name taken, as (instance-high << 32) | instance: the caller adds it to the set
    // of used names, so that later updates and new files of the same save never take it again.
    std::uint64_t takenMaterial = 0;
};

// A character file whose face changed: its face material gets a name no file of the folder uses
// and is recomposed, the face shape names it, and resources its age's face parts no longer reach
// are dropped.
CharacterFaceUpdate updateCharacterFace(std::span<const std::byte> characterFile, const FaceComposition& composition,
                                        int firstNumber, const MaterialNames& usedMaterials);

} // namespace ts2::sim
