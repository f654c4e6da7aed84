#include "scene/outfit_catalog.hpp"

#include "content/catalog_folders.hpp"

#include "platform/child_named.hpp"
#include "platform/name_key.hpp"
#include "platform/sorted_listing.hpp"

#include <algorithm>
#include <system_error>

namespace ts2::scene {

namespace {

bool isRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error) && !error;
}
} // namespace

std::vector<SkinPackage> skinPackageFiles(const std::vector<content::InstallProduct>& products) {
    std::vector<SkinPackage> out;
    const auto ordered = content::orderedProducts(products);
    for (const char* file : {"Skins.package", "Jewelry.package"}) {
        for (const auto& product : ordered) {
            if (product.objectPackages.empty()) continue;
            const auto skins = content::resFolderChild(product.objectPackages.front(), "Catalog/Skins");
            const auto path = skins.empty() ? skins : platform::childNamed(skins, paths::nameKeyOf(file));
            if (!isRegularFile(path)) continue;
            out.push_back({path, static_cast<std::uint32_t>(content::productOrder(product) + 1)});
        }
    }
    return out;
}

std::vector<std::filesystem::path> findCatalogBinsPackages(const std::vector<content::InstallProduct>& products) {
    std::vector<std::filesystem::path> out;
    for (const auto& product : content::orderedProducts(products)) {
        if (product.objectPackages.empty()) continue;
        const auto bins = content::resFolderChild(product.objectPackages.front(), "Catalog/Bins");
        if (bins.empty()) continue;
        std::vector<std::filesystem::path> found;
        for (const auto& entry : platform::sortedChildren(bins))
            if (entry.extension() == ".package" && isRegularFile(entry)) found.push_back(entry);
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

const CatalogPart* OutfitCatalog::find(const dbpf::ResourceKey& key) const {
    for (const auto& part : parts)
        if (part.key == key) return &part;
    return nullptr;
}

OutfitCatalog loadOutfitCatalog(const std::vector<std::filesystem::path>&, const std::vector<std::uint32_t>&) {
    return {};
}

} // namespace ts2::scene
