#pragma once
// Build mode's wall and floor coverings, fences and half walls, read from the property sets of
// the pattern packages in each product's Catalog/Patterns folder.

#include "content/build_catalog.hpp"
#include "content/install_products.hpp"
#include "formats/package.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

inline constexpr std::uint32_t kCoveringType = 0xCCA8E925;
inline constexpr std::uint32_t kFenceType = 0x2CB230B8;
inline constexpr std::uint32_t kStringSetType = 0x53545223;
inline constexpr std::uint32_t kCatalogResourceLimit = 65536;
inline constexpr std::size_t kPatternLimit = 100000;
inline constexpr std::size_t kFenceLimit = 10000;

struct CatalogPattern {
    bool isWall = false; // "wall", else "floor"
    std::uint32_t guid = 0;
    std::string subsort;
    std::string name;
    std::string description;
    std::string filename;
    std::int64_t cost = 0;
};

using CatalogProperties = std::map<std::string, std::string>;
using CatalogTest = std::function<bool(const CatalogProperties&)>;

// 8 lower-case hexadecimal digits.
std::string hexGuid(std::uint32_t guid);
// The C library's base-10 reading of the key's text; the fallback when it is missing or holds no
// number at its start.
std::int64_t propertyInteger(const CatalogProperties& properties, std::string_view key, std::int64_t fallback);
// None for a resource over 64 KB, stored or unpacked; throws for a malformed property set.
std::optional<CatalogProperties> readCatalogProperties(dbpf::Package& package, const dbpf::IndexEntry& entry);
// The ".package" files of Catalog/Patterns in the Res folder that holds the path, by path.
std::vector<std::filesystem::path> patternPackagesOf(const std::filesystem::path& path);
// One list per distinct Catalog/Patterns folder, for the products' object packages, base first.
std::vector<std::vector<std::filesystem::path>> patternPackageLists(const std::vector<InstallProduct>& products);
// The coverings by lower-cased file name; a later package's definition of a guid wins.
std::vector<CatalogPattern> readPatterns(const std::vector<InstallProduct>& products);
std::vector<CatalogFence> readFences(const std::vector<std::vector<std::filesystem::path>>& lists,
                                     const CatalogTest& accept, bool onePerGuid, const CatalogTest& shown);
// The scripts' fences and the packages' fences (newest product's definition first), by price,
// without the hidden ones.
std::vector<CatalogFence> buildFenceCatalog(const std::vector<InstallProduct>& products,
                                            const std::vector<CatalogFence>& scriptFences);
std::vector<CatalogFence> readHalfWallCatalog(const std::vector<InstallProduct>& products);

} // namespace ts2::content
