#pragma once
// The outfit catalog: every Sim part that the install's skin packages and the Downloads folder
// offer (part property sets, skin and hair tones, mesh and texture overlays, face templates), each
// reduced to the keys that looks filter on, sorted for look-ups by key. Built once and shared
// read-only; the pointers its look-ups give stay valid while it lives.

#include "content/install_products.hpp"
#include "content/made_look.hpp"
#include "formats/resource_key.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::scenegraph {
struct Mesh;
}

namespace ts2::scene {

// The resource types of the catalog.
inline constexpr std::uint32_t kPartSetType = 0xEBCF3E27;
inline constexpr std::uint32_t kSkinToneType = 0x4C158081;
inline constexpr std::uint32_t kHairToneType = 0x8C1580B5;
inline constexpr std::uint32_t kMeshOverlaySetType = 0x0C1FE246;
inline constexpr std::uint32_t kTextureOverlaySetType = 0x2C1FD8A1;
inline constexpr std::uint32_t kFaceTemplateType = 0x8C93E35C;

struct SkinPackage {
    std::filesystem::path path;
    std::uint32_t product = 0; // release order plus 1 (the base game is 1)
};

// Every "Skins.package" (oldest product first), then every "Jewelry.package", that exists in a
// product's Catalog/Skins folder.
std::vector<SkinPackage> skinPackageFiles(const std::vector<content::InstallProduct>& products);
inline std::vector<SkinPackage> skinPackageList(const std::vector<content::InstallProduct>& products) {
    return skinPackageFiles(products);
}
std::vector<std::filesystem::path> skinPackagePaths(const std::vector<content::InstallProduct>& products);
std::vector<std::uint32_t> skinPackageProducts(const std::vector<content::InstallProduct>& products);
// The ".package" files of each product's Catalog/Bins folder, in release order, sorted by path.
std::vector<std::filesystem::path> findCatalogBinsPackages(const std::vector<content::InstallProduct>& products);

// The key form of a GUID text: its hexadecimal digits lower-cased, everything else dropped; 32
// zeros when no digit is left.
std::string guidKey(std::string_view text);
// A tone or family key that holds only '0' (or nothing) stands for none.
bool isAllZeros(std::string_view text);

struct PartQuery;

// One catalog entry: a property set's key and the values looks filter on. `properties` keeps the
// whole set for the callers that read other keys.
struct CatalogPart {
    dbpf::ResourceKey key;
    std::uint32_t age = 0;
    std::uint32_t gender = 0;
    std::uint32_t species = 1;
    std::uint32_t parts = 0;
    std::uint32_t flags = 0;
    std::uint32_t category = 0;
    std::uint32_t fitness = 0;
    std::uint32_t subtype = 0;
    std::uint32_t layer = 0;
    std::uint32_t bin = 0;
    std::uint32_t product = 0xFFFF;
    std::string skinTone;
    std::string hairTone;
    std::string family;
    std::map<std::string, std::string> properties;

    // Normalises a copy of the query, then tests it.
    bool matches(const PartQuery& query) const;
};

// The request of findParts and matches.
struct PartQuery {
    std::uint32_t kinds = 0;
    std::optional<std::uint32_t> species, age, gender, category, requiredFlags, excludedFlags;
    std::optional<std::string> family, skinTone, hairTone;
};

// The request of filterParts.
struct PartFilter {
    std::uint32_t age = 0;
    std::uint32_t gender = 0;
    std::uint32_t species = 0; // 0: any
    std::uint32_t kinds = 0;
    std::uint32_t category = 0; // 0: any
    std::optional<std::string> skinTone, hairTone;
};

struct OutfitCatalog {
    std::vector<CatalogPart> parts;
    std::vector<CatalogPart> skinTones;
    std::vector<CatalogPart> hairTones;
    std::vector<CatalogPart> overlays;
    std::vector<CatalogPart> faceTemplates;

    // The part of that key (overlays by their types, every other key among the parts), or null.
    const CatalogPart* find(const dbpf::ResourceKey& key) const;
    bool hasSkinTone(std::string_view guid, std::uint32_t species, std::uint32_t age, std::uint32_t gender) const;
};

// The look of a Sim made or changed on the lot.
using content::MadeLook;

OutfitCatalog loadOutfitCatalog(const std::vector<std::filesystem::path>& paths,
                                const std::vector<std::uint32_t>& products);

CatalogPart readCatalogPart(const dbpf::ResourceKey& key, std::map<std::string, std::string> properties);
std::uint32_t partCategory(const std::map<std::string, std::string>& properties);
// The catalog order: type, group, high instance, instance.
bool catalogOrder(const dbpf::ResourceKey& a, const dbpf::ResourceKey& b);

const CatalogPart* findPart(const OutfitCatalog& catalog, const dbpf::ResourceKey& key);
inline const CatalogPart* catalogPart(const OutfitCatalog& catalog, const dbpf::ResourceKey& key) {
    return findPart(catalog, key);
}
// The parts of each kind bit of the query in turn (bit 0 to 13), in vector order, that match it;
// at most `limit` of them.
std::vector<const CatalogPart*> findParts(std::span<const CatalogPart> parts, const PartQuery& query,
                                          std::size_t limit = SIZE_MAX);
std::vector<const CatalogPart*> filterParts(std::span<const CatalogPart> parts, const PartFilter& filter);
inline std::vector<const CatalogPart*> queryParts(const OutfitCatalog& catalog, const PartFilter& filter) {
    return filterParts(catalog.parts, filter);
}

// An edit applied to every geometry read for one model; its name goes into mesh cache keys.
struct MeshEdit {
    std::string name;
    std::function<void(scenegraph::Mesh&)> apply;
};

} // namespace ts2::scene
