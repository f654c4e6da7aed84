#pragma once
// The catalog folders of an install's products ("Catalog/Materials", "Catalog/Skins", ...)
// and the package files in them, shared by the catalogs that read those folders.

#include "content/install_products.hpp"

#include <filesystem>
#include <set>
#include <string_view>
#include <vector>

namespace ts2::content {

// The catalog folders a call has read already; paths compare element by element.
using VisitedFolders = std::set<std::filesystem::path>;

// The folder's entries whose extension is exactly ".package" (letter case counts), sorted by
// path. A folder that is missing or can't be listed gives none.
std::vector<std::filesystem::path> catalogPackagesIn(const std::filesystem::path& folder);

// The "Res" folder that holds a product's package: the nearest folder above it whose name key
// is "res". Res/Objects/objects.package, a stuff pack's Res/StuffPack/Objects/spobjects.package
// and Res/Catalog/Bins/*.bundle.package all give that one Res folder; empty when none is above.
std::filesystem::path resFolderOf(const std::filesystem::path& package);

// A folder of the Res folder that holds an object package: the game keeps every product's models
// ("3D", "Sims3D") and catalogs ("Catalog/Patterns", "Catalog/Skins", "Catalog/Bins") there, also
// for a stuff pack whose objects lie in Res/StuffPack/Objects. Each step is found by name key;
// empty when the folder does not exist. Every look-up of such a folder from a package goes here.
std::filesystem::path resFolderChild(const std::filesystem::path& objectPackage, std::string_view relative);

// The catalog folder "Catalog/<kind>" of the Res folder that holds an object package (each step
// found by name key); empty when it does not exist.
std::filesystem::path catalogFolderOf(const std::filesystem::path& objectPackage, std::string_view kind);

// The packages of every product's "Catalog/<kind>" folder: the folders in the order of the
// products' object packages, each once, and each folder's packages sorted by path. Throws when
// the object packages can't be listed.
std::vector<std::filesystem::path> catalogPackagesOf(const std::vector<InstallProduct>& products,
                                                     std::string_view kind);

} // namespace ts2::content
