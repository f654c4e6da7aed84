#pragma once
// The one object through which scene building reads the installed game: resource indexes over the
// install's packages with the game's group conventions resolved, the build catalog, lighting
// settings, pagoda tuning, the water curve, the skin and catalog-bin packages, the names of the
// material definitions, and the catalog, object and texture look-ups. Built once on a background
// job, then only read or extended; several jobs may use one at once.

#include "content/build_scripts.hpp"
#include "content/lighting.hpp"
#include "content/resource_index.hpp"
#include "content/user_props.hpp"
#include "formats/object_definition.hpp"
#include "formats/resource_key.hpp"
#include "formats/scenegraph.hpp"
#include "formats/scenegraph_texture.hpp"
#include "scene/image.hpp"
#include "scene/lowercase.hpp"
#include "scene/object_lighting.hpp"
#include "scene/outfit_catalog.hpp"
#include "scene/wall_masks.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ts2::content {
struct LotObject;
} // namespace ts2::content

namespace ts2::scene {

class Assets;

using Bytes = std::vector<std::byte>;

// The resource types the assets resolve.
inline constexpr std::uint32_t kMaterialDefinitionType = 0x49596978; // TXMT
inline constexpr std::uint32_t kNameMapType = 0x4E6D6150;
inline constexpr std::uint32_t kTextureType = 0x1C4A276C;      // TXTR
inline constexpr std::uint32_t kLargeLevelType = 0xED534136;   // LIFO
inline constexpr std::uint32_t kResourceNodeType = 0xE519C933; // CRES
inline constexpr std::uint32_t kShapeType = 0xFC6EB1F7;        // SHPE
inline constexpr std::uint32_t kGeometryNodeType = 0x7BA3838C; // GMND
inline constexpr std::uint32_t kGeometryType = 0xAC4F8687;     // GMDC
inline constexpr std::uint32_t kAnimationType = 0xFB00791E;    // ANIM
inline constexpr std::uint32_t kSharedSceneGroup = 0x1C0532FA;
inline constexpr std::uint32_t kLocalGroup = 0xFFFFFFFF;

// An entry of the build catalog for a build object: its catalog category, its GUID and two GUIDs
// that the entry stands for as well.
struct BuildEntry {
    std::int32_t category = 0;
    std::uint32_t guid = 0;
    std::array<std::uint32_t, 2> alternatives{};
};

struct FenceEntry {
    std::string rail;
    std::string diagonalRail;
    std::string post;
    bool mayWalkOver = false;
    bool isHalfWall = false;
    bool bearsLoad = false;
    bool isGreenhouse = false;
    std::uint32_t postTileSpacing = 0;
};

struct RoofTextures {
    std::string top, under, edges, trim;
};

struct DefinitionEntry {
    std::uint32_t group = 0;
    objd::ObjectDefinition definition;
};

struct RecolourablePart {
    std::string part;
    std::string model; // ends in "_cres", or empty
};

// One texture read for one call: its record and its largest level whose bytes could be had.
struct TextureView {
    Assets* assets = nullptr;
    std::string name;
    scenegraph::ImageData texture;
    std::size_t firstLevel = 0;
    Bytes keptBytes;

    std::size_t levelCount() const { return texture.levels.size(); }
    // Level L counted from the largest: (width >> L, height >> L), each at least 1.
    std::pair<std::uint32_t, std::uint32_t> levelSize(std::size_t level) const;
    Bytes storedLevel(std::size_t level) const;
    Bytes levelBytes(std::size_t level);
    std::optional<Image> decodeLevel(std::size_t level);
    std::vector<std::vector<std::uint8_t>> levelChain() const;
};

// The text parsed like strtoull in the base (leading blanks, a sign, 0x for base 16); none when no
// digit is read or the value does not fit 32 bits.
std::optional<std::uint32_t> parseU32(std::string_view text, int base);
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Index of the level whose size halves down to (width, height), preferring the closest area.
std::optional<std::size_t> chooseLevel(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& sizes,
                                       std::uint32_t width, std::uint32_t height);
Image resizeImage(const Image& picture, std::uint32_t width, std::uint32_t height);
std::vector<float> resamplePixels(std::span<const float> rgba, std::uint32_t sourceWidth, std::uint32_t sourceHeight,
                                  std::uint32_t targetWidth, std::uint32_t targetHeight);
std::vector<std::vector<std::pair<std::uint32_t, float>>> resampleWeights(std::uint32_t sourceCells,
                                                                          std::uint32_t targetCells);

class Assets {
public:
    explicit Assets(const std::filesystem::path& install);
    Assets(const Assets&) = delete;
    Assets& operator=(const Assets&) = delete;

    std::vector<std::string> notes;
    // Set by the owner (from several jobs); tints the known sky cubes when they are read.
    std::atomic<bool> adjustSkyCubes{false};
    content::ResourceIndex mainIndex;
    content::ResourceIndex objectIndex;
    content::ResourceIndex patternIndex;
    content::ResourceIndex skinIndex;
    std::vector<std::filesystem::path> skinFolders;
    std::vector<std::filesystem::path> skinPackagePaths;
    std::vector<std::uint32_t> skinPackageProducts;
    std::once_flag outfitCatalogOnce;
    std::shared_ptr<const OutfitCatalog> outfits;
    std::vector<std::filesystem::path> binPackages;
    bool skinIndexOpened = false;
    std::optional<std::uint32_t> localGroup;
    std::optional<std::uint32_t> characterGroup;
    std::set<std::filesystem::path> addedPackages;
    std::vector<std::string> materialNames;
    // The wall masks read from materialNames, made again when names were added.
    std::mutex wallMaskMutex;
    std::shared_ptr<const WallMasksByModel> wallMaskCache;
    std::size_t wallMaskNameCount = 0;
    content::BuildCatalog buildScripts;
    content::Lighting lighting;
    content::PagodaTuning pagoda;
    std::vector<std::pair<float, float>> waterAlphaCurve;
    std::map<std::uint32_t, std::string> coveringMaterials;
    std::map<std::uint32_t, FenceEntry> fences;
    std::vector<BuildEntry> buildEntries; // the build catalog's entries for build objects
    std::map<std::uint32_t, RoofTextures> roofs;
    std::map<std::uint32_t, DefinitionEntry> objectDefinitions;
    std::map<std::uint32_t, std::vector<std::string>> slotNameCache;
    bool objectDefinitionsLoaded = false;

    // Appends a note under the assets' mutex.
    void note(std::string text);
    // A copy of the notes, taken under the mutex.
    std::vector<std::string> notesSnapshot() const;
    // Empties the notes under the assets' mutex.
    void clearNotes();

    std::optional<Bytes> read(const dbpf::ResourceKey& key);
    std::optional<Bytes> readNamed(std::uint32_t type, std::string_view name);
    std::optional<Bytes> readSkin(const dbpf::ResourceKey& key);
    void useCharacterPackage(const std::filesystem::path& path);
    void setLocalGroup(std::uint32_t group);
    std::vector<std::filesystem::path> skinPackages() const;
    void forEachSkinResourceWithLink(std::uint32_t type,
                                     const std::function<void(const scenegraph::Link&, const Bytes&)>& fn);
    void forEachSkinResource(std::uint32_t type, const std::function<void(const Bytes&)>& fn);
    const OutfitCatalog& outfitCatalog();
    void refreshPackage(const std::filesystem::path& path);
    // Lights the object thumbnails' stage ("Thumbnails_cres") gives, its four brightest lights
    // kept, added to `lighting` after its sky colour is set; false when the stage can't be read.
    bool readThumbnailStage(ObjectLighting& lighting);

    // Catalog and object look-ups.
    const FenceEntry* catalogEntry(std::uint32_t guid) const;
    const RoofTextures* roofTextures(std::uint32_t guid) const;
    std::string coveringMaterial(const std::string& name, bool wall) const;
    std::optional<Image> coveringPicture(const std::string& name, bool wall);
    const objd::ObjectDefinition* objectDefinition(std::uint32_t guid);
    std::optional<std::uint32_t> objectGroup(std::uint32_t guid);
    // The id of the lead of a multi-tile object that this object is a part of but does not lead;
    // none for leads and single objects.
    std::optional<std::uint32_t> multiTileLeadOf(const content::LotObject& object);
    std::optional<std::string> textAt(std::uint32_t group, std::uint32_t instance, std::size_t index);
    std::vector<std::string> textList(std::uint32_t group, std::uint32_t instance);
    const std::vector<std::string>& slotNames(std::uint32_t guid);
    std::string slotName(std::uint32_t guid, std::size_t index);
    std::vector<RecolourablePart> recolourableParts(const std::string& modelName);
    void readBuildCatalogEntries();
    void loadObjectDefinitions();

    // Texture reads.
    std::optional<TextureView> readTexture(const std::string& name);
    std::optional<Image> image(const std::string& name);
    std::optional<std::pair<std::uint32_t, std::uint32_t>> imageSize(const std::string& name);
    std::optional<Image> imageAtSize(const std::string& name, std::uint32_t width, std::uint32_t height);
    std::optional<Image> textureWithLevels(const std::string& name);
    std::optional<Image> bumpMapImage(const std::string& name);
    std::vector<Image> environmentCube(const std::string& name);

private:
    // Reads of one index; the indexes open and close package files as they read.
    Bytes readEntry(content::ResourceIndex& index, const content::ResourceIndex::Entry& entry);
    void readBundleMaterialNames(const std::filesystem::path& bundle);
    void readPackageNameMaps(const std::filesystem::path& package);
    void readDownloadsNameMaps();
    void openSkinIndex();

    mutable std::mutex mutex_;       // notes and the slot-name cache
    std::recursive_mutex readMutex_; // the indexes' package reads
    std::once_flag skinIndexOnce_;
    std::once_flag objectDefinitionsOnce_;
};

// Keeps the assets' local and character groups while a character's data is read, and puts both
// back when it ends, also when an error passes.
class LocalGroupScope {
public:
    explicit LocalGroupScope(Assets& assets)
        : assets_(assets), local_(assets.localGroup), character_(assets.characterGroup) {}
    LocalGroupScope(const LocalGroupScope&) = delete;
    LocalGroupScope& operator=(const LocalGroupScope&) = delete;
    ~LocalGroupScope() {
        assets_.localGroup = local_;
        assets_.characterGroup = character_;
    }

private:
    Assets& assets_;
    std::optional<std::uint32_t> local_;
    std::optional<std::uint32_t> character_;
};

} // namespace ts2::scene
