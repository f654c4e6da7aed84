#pragma once
// Build mode's own content as the catalog scripts of every product describe it (patterns, wall
// styles, roof patterns, fences and arches, decks, fireplaces, modular stairs, user tool
// proxies, sculpt brushes), the build catalog gathered from all products in load order, and the
// fence flags (greenhouse, walk-over) that only the fence resources of the "Patterns" folders
// carry.

#include "content/install_products.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

// Which delete tool removes a wall ("deleteTool" of "walls.txt"), a bit each.
enum DeleteToolMask : std::uint8_t {
    kDeletePartition = 1,
    kDeleteRoof = 2,
    kDeleteLevelRoom = 4,
    kDeleteModularStairs = 8,
};

enum VerticalSpan : std::uint32_t {
    kFixedHeight = 0,
    kFloorToFloor = 1,
    kFloorToRoof = 2,
    kFloorToStairs = 3,
    kFloorToFloorBasedCeiling = 4,
};

// Walls that the wall editor never builds itself.
enum WallSpecialKind : std::uint32_t {
    kOrdinaryWall = 0,
    kInvisibleLightBlockingWall = 1,
    kStageWall = 2,
};

enum DeckKind : std::int32_t {
    kFoundation = 0,
    kDeck = 1,
    kPool = 2,
    kStage = 3,
};

// Bits of a deck's "supportLayout".
enum SupportLayout : std::uint8_t {
    kSupportFloodFill = 1,
    kSupportEdgeFill = 2,
    kSupportCorners = 4,
};

enum SculptOperation : std::uint32_t {
    kSculptOther = 0,
    kSculptLower = 1,
    kSculptSmooth = 2,
};

// The string list that holds a file kind's catalog texts: its name and instance as written.
struct TextResource {
    std::string name;
    std::uint32_t instance = 0;
    bool operator==(const TextResource&) const = default;
};

struct WallCatalogEntry {
    std::array<std::uint32_t, 2> thumbnail{};
    std::int32_t catalogTextIndex = -1;
    std::int32_t buildTipIndex = 0;
};

inline constexpr std::size_t kMaxWallCatalogEntries = 16;

struct WallStyle {
    bool wallThickness = true;
    bool rendered = true;
    bool spanFloorToFloorBasedCeiling = false;
    bool spanFloorToRoof = false;
    bool spanFloorToFloor = true;
    bool mayCutAway = true;
    bool mayChangeSurface = true;
    bool blocksLight = true;
    bool bearsLoad = true;
    bool blocksPlacement = true;
    bool requiresFlatBottom = true;
    bool requiresFlatTop = true;
    bool mayPlaceDiagonally = true;
    bool submersible = true;
    bool requiresSupportUnderneath = true;
    bool blocksLocomotion = true;
    std::uint8_t deleteTool = 15; // DeleteToolMask bits
    std::uint32_t verticalSpan = kFloorToFloor;
    std::uint32_t specialKind = kOrdinaryWall;
    std::string defaultPattern;                   // lower-cased
    std::vector<WallCatalogEntry> catalogEntries; // at most 16
};

struct RoofPattern {
    std::string rooftop;
    std::string roofunder;
    std::string roofedges;
    std::string rooftrim;
};

struct FenceArch {
    std::uint32_t id = 0;
    std::string archCenterModel;
    std::string archEastModel;
    std::string archWestModel;
    std::string archPostModel;
    std::int32_t catalogTextIndex = -1;
    bool inCatalog = true;
};

struct FenceEntry {
    std::uint32_t id = 0;
    std::int32_t catalogTextIndex = -1;
    bool inCatalog = true;
};

struct DeckFoundation {
    std::int32_t kind = kFoundation;
    std::uint32_t wallStyle = 0;
    std::int32_t catalogTextIndex = -1;
    std::uint8_t supportLayout = 0; // SupportLayout bits
    std::uint32_t supportObject = 0;
    std::uint32_t supportObjectUpperLevel = 0;
};

struct DeckCatalogEntry {
    std::uint32_t position = 0; // its own index in deckCatalogEntries
    std::uint32_t id = 0;
    std::uint32_t kind = 0; // DeckKind
    std::uint32_t variant = 0;
    std::int32_t catalogTextIndex = -1;
    std::int32_t buildTipIndex = 0;
};

inline constexpr std::size_t kMaxDeckCatalogEntries = 512;

struct Fireplace {
    std::string mantle;
    std::string chimneyhearth;
    std::string chimneytop;
    std::string chimneytopfp;
    std::string chimneyfoundation;
    TextResource text;
    std::int32_t catalogTextIndex = -1;
    std::int32_t buildTipIndex = 0;
};

struct ModularStair {
    std::uint32_t landing = 0;
    std::uint32_t placeholder = 0;
    std::uint32_t step = 0;
    std::uint32_t topstep = 0;
    std::uint32_t bottomstep = 0;
    TextResource text;
    std::int32_t catalogTextIndex = -1;
    std::int32_t buildTipIndex = 0;
    bool inCatalog = true;
};

struct UserToolProxy {
    std::array<std::uint32_t, 2> thumbnail{};
    TextResource text;
    std::int32_t catalogTextIndex = -1;
    std::int32_t buildTipIndex = 0;
};

struct SculptBrush {
    std::string name;
    std::uint32_t operation = kSculptOther;
    std::uint32_t profileTextureId = 0;
    float strength = 0;
    std::array<std::uint32_t, 2> thumbnail{};
    TextResource text;
    std::int32_t catalogTextIndex = -1;
    std::int32_t buildTipIndex = 0;
    bool inCatalog = true;
};

// The build catalog of an install: a plain value, filled once and then only read. A later
// product's definition of an id replaces an earlier one's, except for modular stairs and deck
// catalog entries, where the first definition stays.
struct BuildCatalog {
    std::map<std::string, std::string> floorPatternMaterials; // lower-cased pattern name -> material
    std::map<std::string, std::string> wallPatternMaterials;
    std::map<std::uint32_t, WallStyle> wallStyles;
    TextResource wallText;
    std::map<std::uint32_t, RoofPattern> roofPatterns;
    std::set<std::uint32_t> fenceArchIds;
    std::vector<FenceArch> fenceArches; // order of first appearance
    TextResource fenceArchText;
    std::vector<FenceEntry> fences; // order of first appearance
    TextResource fenceText;
    std::map<std::int32_t, std::string> deckFloorPatterns; // lower-cased
    std::map<std::int32_t, DeckFoundation> deckFoundations;
    TextResource deckText;
    std::map<std::int32_t, Fireplace> fireplaces;
    std::map<std::int32_t, ModularStair> modularStairs;
    std::vector<DeckCatalogEntry> deckCatalogEntries; // at most 512
    std::map<std::uint32_t, UserToolProxy> userToolProxies;
    std::vector<SculptBrush> sculptBrushes; // order of first appearance

    BuildCatalog() = default;

    // The first fence arch with the id, or null.
    const FenceArch* findById(int id) const;

    // Fence ids whose fence resources in the products' "Patterns" folders have the flag set;
    // read once per (folders, flag) and run, then served from a cache.
    static std::set<std::uint32_t> flaggedFenceIds(const std::vector<InstallProduct>& products,
                                                   const std::string& flag);
    static std::set<std::uint32_t> greenhouseIds(const std::vector<InstallProduct>& products);
    static std::set<std::uint32_t> walkOverIds(const std::vector<InstallProduct>& products);
};

// Calls the handler with (key, value) for every line of a catalog script that has a key: "#"
// starts a comment anywhere, double quotes vanish from the value, which is trimmed of spaces,
// tabs and carriage returns.
void forEachScriptLine(std::string_view text,
                       const std::function<void(const std::string& key, const std::string& value)>& handler);

// At most two numbers, the value's words read like strtol in base 10.
std::vector<std::int32_t> firstTwoNumbers(std::string_view value);
// At most sixteen numbers, the value's words read like strtoll in base 0.
std::vector<std::int64_t> numberList(std::string_view value);

// One reader per file kind; each starts its per-file state afresh and adds to the catalog.
void readPatternScript(BuildCatalog& catalog, std::string_view text, bool wallPatterns);
void readWallsScript(BuildCatalog& catalog, std::string_view text);
void readRoofPatternsScript(BuildCatalog& catalog, std::string_view text);
void readFenceArchesScript(BuildCatalog& catalog, std::string_view text);
void readFencesScript(BuildCatalog& catalog, std::string_view text);
void readDeckFoundationsScript(BuildCatalog& catalog, std::string_view text);
void readFireplacesScript(BuildCatalog& catalog, std::string_view text);
void readModularStairsScript(BuildCatalog& catalog, std::string_view text);
void readDeckCatalogScript(BuildCatalog& catalog, std::string_view text);
void readUserToolProxiesScript(BuildCatalog& catalog, std::string_view text);
void readSculptBrushesScript(BuildCatalog& catalog, std::string_view text);

// The whole file as it lies on disk; empty when it can't be opened.
std::string readScriptFile(const std::filesystem::path& path);
// The build catalog of the products, read anew from their "Scripts" folders.
BuildCatalog readBuildCatalog(const std::vector<InstallProduct>& products);

} // namespace ts2::content
