#pragma once
// The look of a Sim made or born on the lot, as the builders of its new character file take it.

#include "content/made_look.hpp"
#include "formats/faceshape.hpp"
#include "formats/package_writer.hpp"
#include "formats/resource_key.hpp"
#include "formats/scenegraph_mesh.hpp"
#include "formats/scenegraph_record.hpp"
#include "sim/save/character_assets.hpp"
#include "sim/save/character_look.hpp"
#include "sim/save/newborn_save_genetics.hpp"
#include "sim/save/saved_neighborhood.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace ts2::sim {

inline constexpr std::uint32_t kObjectDefinitionType = 0x4F424A44;
inline constexpr std::uint32_t kNameReferenceType = 0x4E524546;
inline constexpr std::uint32_t kCatalogTextType = 0x43545353;
inline constexpr std::uint32_t kInstalledPacksType = 0xEBFEE342;
inline constexpr std::size_t kGameLanguages = 44;

// One resource of the template character object, uncompressed.
struct TemplateResource {
    dbpf::ResourceKey key;
    std::vector<std::byte> bytes;
};

// What a new character file is made for.
struct NewCharacter {
    std::string fileStem; // the file name without ".package"
    std::string firstName;
    std::string description;
    std::uint32_t guid = 0;
    std::uint32_t templateGuid = 0; // named by words 70-71 of the Sim's object definition
    // One (first name, description) pair per game language, in language order; empty for a newborn.
    std::vector<std::pair<std::string, std::string>> namesByLanguage;
};

// The start of a new character package: the template resources in the file's own group (the
// object definition rewritten for the Sim, the name reference left out), then its catalog text
// list and the installed packs record. Throws "character file: ..." errors.
dbpf::PackageImage characterPackageFromTemplates(std::span<const TemplateResource> templates,
                                                 const NewCharacter& character,
                                                 std::span<const std::byte> installedPacks);

// The template object definition with the Sim's name, GUID and template GUID.
std::vector<std::byte> characterObjectDefinition(std::span<const std::byte> templateBytes,
                                                 const NewCharacter& character);

// prefix + "_User" + five digits, the first whose file is not among the names (compared without
// case); empty once all 32,000 are taken.
std::string freeCharacterFileStem(const std::string& prefix, std::span<const std::string> existingNames);

// One text per game language from the column of a name table with a row per language; languages
// without a row or text take the first row's.
std::vector<std::string> textsInEveryLanguage(const std::vector<std::vector<std::string>>& table, std::size_t column);

struct MadeLookParts {
    struct MeshOverlay {
        dbpf::ResourceKey partKey;
        std::string family;
        std::uint32_t category = 0; // the overlay's outfit category
    };

    // Keys read: "age", "gender", "stretch", "skincolor", "haircolor", "eyecolor".
    std::map<std::string, std::string> properties;
    std::map<std::uint32_t, std::vector<dbpf::ResourceKey>> lists; // outfit lists by list key
    std::string faceTemplate;
    std::string browFamily;
    std::vector<std::string> textureOverlayFamilies;
    std::vector<MeshOverlay> meshOverlays; // facial hair or glasses, in look order
    std::uint32_t group = 0;               // of every "#0x%08x!" resource name prefix
    std::uint32_t materialCounter = 0;
    // (instance-high << 32) | instance of the material names the folder's files already use.
    MaterialNames usedMaterialNames;
};

struct NewbornLookParts {
    std::uint32_t gender = 1; // 1 female, 2 male
    std::string skinColor;
    std::string hairColor;
    std::string eyeColor;
    // The baby outfit's own key, then its parts' keys for the part flags 1, 8 and 2.
    std::array<dbpf::ResourceKey, 4> outfitPartKeys{};
    faceshape::FaceShape parentA;
    faceshape::FaceShape parentB;
    RegionChoices regionSources; // per face region, whether it comes from the first parent
    std::string browFamily;
    std::uint32_t group = 0;
    std::uint32_t materialCounter = 0;
    MaterialNames usedMaterialNames;
};

// One face grip, written into the face model as a bone-adjust data list.
struct GripAdjust {
    std::string boneTag;
    std::array<float, 3> translation{};
    std::array<float, 4> rotation{0, 0, 0, 1}; // quaternion x, y, z, w
};

// The child and extension reference lists of a block; null for a kind that has none.
struct BlockReferenceLists {
    std::vector<scenegraph::NodeRef>* children = nullptr;
    std::vector<scenegraph::NodeRef>* extensions = nullptr;
};
BlockReferenceLists blockReferenceLists(scenegraph::RecordBlock& block);

// "#0x%08x!" with the group in lower-case hexadecimal, then the name: every resource name inside
// a scenegraph resource written for a character file.
std::string groupedName(std::uint32_t group, std::string_view name);

scenegraph::DataListBlock boneAdjustBlock(const GripAdjust& grip);
// The node that links a face model to its shape; the face (not an overlay) carries 16 zero bytes.
scenegraph::ShapeRefBlock shapeRefNodeBlock(std::span<const std::string> morphNames, bool face);
// "first::second" per name pair of the mesh, pairs with both names empty left out.
std::vector<std::string> meshMorphNames(const scenegraph::Mesh& mesh);

// A face (part 0) or mesh overlay (part n) model made from the age's skeleton model: the grips
// become bone adjustments and a shape reference links shape "age<a>_<part>0_shpe". Throws on a
// skeleton of a shape it can't use.
std::vector<std::byte> newFaceModel(std::span<const std::byte> skeleton, int ageIndex, std::uint32_t group,
                                    std::span<const GripAdjust> grips, std::span<const std::string> morphNames,
                                    int part);

inline constexpr std::uint32_t kPositionsElement = 0x5B830781;
inline constexpr std::uint32_t kNormalsElement = 0x3B83078B;

// "age" + a + "_0" + lod + suffix, lod being "" or "LOD15".
std::string faceResourceName(int ageIndex, std::string_view lod, std::string_view suffix);

// The face's geometry node, mesh and shape, and those of a mesh overlay, made from the catalog's
// resources with the new Sim's vertices and the file's names. Throw on resources of another shape.
std::vector<std::byte> newFaceGeometryNode(std::span<const std::byte> baseNode, int ageIndex, bool lod15,
                                           std::uint32_t group);
std::vector<std::byte> newFaceGeometry(std::span<const std::byte> baseMesh, int ageIndex, bool lod15,
                                       std::uint32_t group, std::span<const float> positions,
                                       std::span<const float> normals);
void replaceVertexElement(scenegraph::GeometryDataBlock& mesh, const scenegraph::RecordLinkage& linkage,
                          std::uint32_t identity, std::span<const float> values);
std::vector<std::byte> newFaceShapeResource(int ageIndex, std::uint32_t group, const std::string& faceMaterial);
std::vector<std::byte> newOverlayGeometryNode(std::span<const std::byte> overlayNode, int ageIndex, int overlay,
                                              std::uint32_t group);
std::vector<std::byte> newOverlayGeometry(std::span<const std::byte> overlayMesh, int ageIndex, int overlay,
                                          std::uint32_t group, std::span<const float> fittedPositions);
// One shape part per (subset name, lower-cased material name).
std::vector<std::byte> newOverlayShapeResource(int ageIndex, int overlay, std::uint32_t group,
                                               std::span<const std::pair<std::string, std::string>> subsets);

// One overlay of a face material; layers are listed in ascending order.
struct FaceOverlayLayer {
    std::string textureName;
    int layer = 0;
    std::string materialName;
};

// What one age's face material is made from.
struct NewFaceMaterialRequest {
    std::string name;
    FaceOverlayLayer firstOverlay;
    FaceOverlayLayer secondOverlay;
    std::string eyeColor;
    std::string browFamily;
    std::string hairColor;
    std::string skinColor;
    std::vector<std::string> textureOverlayFamilies;
    std::vector<FaceOverlayLayer> facialHair;
    std::vector<std::string> meshOverlayFamilies;
    int ageIndex = 0;
    int female = 0;
    bool made = false;
};

// A changed set of face overlays for an existing face material.
struct FaceComposition {
    std::string baseName;
    std::vector<std::pair<std::string, std::string>> overlays; // texture name, material name
    std::vector<std::string> overlayFamilies;
};

std::vector<std::byte> newFaceMaterial(std::span<const std::byte> catalogMaterial, std::uint32_t group,
                                       const NewFaceMaterialRequest& request);
std::vector<std::byte> newOverlayMaterial(std::span<const std::byte> catalogMaterial, std::uint32_t group,
                                          const std::string& name, int species);
std::vector<std::byte> recomposedFaceMaterial(std::span<const std::byte> faceMaterial, const std::string& name,
                                              const FaceComposition& composition);

// What one age's face set is built from, for a made Sim or a newborn.
struct NewFaceRequest {
    std::uint32_t gender = 1;
    std::string skinColor;
    std::string hairColor;
    std::string eyeColor;
    std::string browFamily;
    std::vector<std::string> textureOverlayFamilies;
    std::vector<MadeLookParts::MeshOverlay> meshOverlays;
    bool made = false;
    std::uint32_t group = 0;
    const MaterialNames* usedMaterialNames = nullptr;
    std::function<std::optional<FaceVertices>(std::uint8_t ageIndex, std::uint8_t female, bool lod15)> faceVertices;
    std::function<std::vector<FaceGrip>(int ageIndex, const std::string& skeleton)> faceGrips;
};

// The age flag and skeleton model name of a face age index (0-5, 7); throws for any other.
std::uint32_t faceAgeFlag(int ageIndex);
std::string_view faceSkeletonName(int ageIndex);

// "ss_customPart_0x<counter>_<age>_<female>_cmpm"
std::string faceMaterialName(std::uint32_t counter, int ageIndex, int female);
// The first free material name from the counter on, the counter left at it. Throws "no free face
// material name" once 1,048,576 names are taken.
std::string freeFaceMaterialName(std::uint32_t& counter, int ageIndex, int female, const MaterialNames& used);

// Puts bytes under {type, 0xFFFFFFFF, instance pair of the name} at the end of the data order.
void putNamedResource(dbpf::PackageImage& image, std::uint32_t type, std::string_view name,
                      std::vector<std::byte> bytes);
// 32 hexadecimal digits become the lower-case 8-4-4-4-12 GUID form; other texts stay as they are.
std::string guidText(const std::string& text);
// The text read as an unsigned number ("0x" hexadecimal, a leading "0" octal, else decimal); 0
// when it does not begin with a number.
std::uint32_t propertyNumber(const std::map<std::string, std::string>& properties, const std::string& key);

// One age's face set: geometry of both levels of detail, shape, model, material and mesh overlays.
void addFaceForAge(dbpf::PackageImage& image, CharacterAssets& assets, const NewFaceRequest& request, int ageIndex,
                   std::uint32_t& materialCounter);

dbpf::PackageImage madeCharacterPackage(CharacterAssets& assets, std::span<const TemplateResource> templates,
                                        const NewCharacter& character, std::span<const std::byte> installedPacks,
                                        const MadeLookParts& look);
dbpf::PackageImage newbornCharacterPackage(CharacterAssets& assets, std::span<const TemplateResource> templates,
                                           const NewCharacter& character, std::span<const std::byte> installedPacks,
                                           const NewbornLookParts& look);

class LotSimulation;

struct NewCharacterFile {
    std::int16_t neighborId = 0;
    std::filesystem::path path;
    std::vector<std::byte> bytes;
};

struct NewCharacterFiles {
    std::vector<NewCharacterFile> files; // in ascending neighbor id
    std::set<std::int16_t> withFile;     // added Sims with a file, from an earlier save or this one
    std::string leftOutReason;           // empty when every added Sim was handled
};

// What a Characters folder holds for new files: its names, an installed packs record and the
// material names its character files use; the files made in this save extend it.
struct CharacterFolder {
    std::vector<std::string> existingNames;
    std::vector<std::byte> installedPacks;
    MaterialNames usedMaterialNames;
};

using MadeLooks = std::function<std::shared_ptr<const content::MadeLook>(std::int16_t neighbor)>;

CharacterFolder readCharacterFolder(const std::filesystem::path& folder);

// The files of the Sims added on the lot, all or none; writes nothing.
NewCharacterFiles writeNewCharacterFiles(LotSimulation& simulation, CharacterAssets& assets,
                                         const std::filesystem::path& neighborhood, const MadeLooks& madeLooks);

std::pair<NewCharacter, std::vector<TemplateResource>> newCharacter(LotSimulation& simulation,
                                                                    const std::filesystem::path& neighborhood,
                                                                    const CharacterFolder& folder,
                                                                    std::int16_t neighborId, std::uint32_t guid);
NewCharacterFile newbornCharacterFile(LotSimulation& simulation, CharacterAssets& assets,
                                      const std::filesystem::path& neighborhood, CharacterFolder& folder,
                                      std::int16_t neighborId, std::uint32_t counter);
NewCharacterFile madeCharacterFile(LotSimulation& simulation, CharacterAssets& assets,
                                   const std::filesystem::path& neighborhood, CharacterFolder& folder,
                                   std::int16_t neighborId, std::uint32_t counter, const content::MadeLook& look);
// The "family" text of part `part` of a made look; throws when its property set has none.
std::string overlayFamily(const content::MadeLook& look, CharacterAssets& assets, std::size_t part);
// The outfit a Sim made on the lot was made in; nothing for a Sim that was born (or came with the
// neighborhood). Make New Character's single form marks its record with flag 1 and keeps its extra
// value, the outfit, as the record's fourth value.
std::optional<std::uint32_t> madeInOutfit(const SavedNeighborhood::Neighbor& entry);
NewCharacterFile characterFileEntry(CharacterFolder& folder, const std::filesystem::path& neighborhood,
                                    std::int16_t neighborId, const NewCharacter& character,
                                    const dbpf::PackageImage& package);
std::optional<faceshape::FaceShape> parentFaceShapeOf(LotSimulation& simulation, CharacterAssets& assets,
                                                      std::int16_t parent);
// The first text of a DNA key ("key" or "key,..."); empty when the key is missing.
std::string dnaText(const std::map<std::string, std::string>& dna, const std::string& key);

} // namespace ts2::sim
