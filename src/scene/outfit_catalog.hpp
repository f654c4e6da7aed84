#pragma once
// The outfit catalog of the install's skin packages and the packages it is read from. Sim bodies
// fill the catalog; the scene assets only keep the package lists and build the catalog once.

#include "content/install_products.hpp"
#include "content/made_look.hpp"
#include "formats/resource_key.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ts2::scenegraph {
struct Mesh;
}

namespace ts2::scene {

struct SkinPackage {
    std::filesystem::path path;
    std::uint32_t product = 0; // release order plus 1 (the base game is 1)
};

// Every "Skins.package" (oldest product first), then every "Jewelry.package", that exists in a
// product's Catalog/Skins folder.
std::vector<SkinPackage> skinPackageFiles(const std::vector<content::InstallProduct>& products);
// The ".package" files of each product's Catalog/Bins folder, in release order, sorted by path.
std::vector<std::filesystem::path> findCatalogBinsPackages(const std::vector<content::InstallProduct>& products);

// A body part of the catalog: its property set's key and values.
struct CatalogPart {
    dbpf::ResourceKey key;
    std::map<std::string, std::string> properties;
};

struct OutfitCatalog {
    std::vector<CatalogPart> parts;
    // The part whose property set has this full key, or null.
    const CatalogPart* find(const dbpf::ResourceKey& key) const;
};

// The look of a Sim made or changed on the lot.
using content::MadeLook;

OutfitCatalog loadOutfitCatalog(const std::vector<std::filesystem::path>& paths,
                                const std::vector<std::uint32_t>& products);

// An edit applied to every geometry read for one model; its name goes into mesh cache keys.
struct MeshEdit {
    std::string name;
    std::function<void(scenegraph::Mesh&)> apply;
};

} // namespace ts2::scene
