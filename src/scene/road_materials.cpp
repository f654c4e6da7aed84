/*
 * Builds a map from road key to texture name by scanning material scripts of the installed
 * products. Products are visited in ascending number, their object packages lead to a materials
 * package, and its script entries go through a plain text scan into one table. A later write
 * replaces an earlier one, so the visiting order decides which texture a key ends up with.
 */
#include "scene/road_materials.hpp"

#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "platform/child_named.hpp"
#include "scene/lowercase.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

namespace ts2::scene {

// Searches for the literal prefix, so spacing and letter case must match. With kind
// NHoodRoadMaterial, the text "create NHoodRoadMaterial(a b)" sets key a to b; fewer than two
// words add nothing and further words are ignored.
void readRoadMaterialText(std::string_view text, std::string_view kind, std::map<std::string, std::string>& table) {
    const std::string pattern = "create " + std::string(kind) + "(";
    std::size_t at = text.find(pattern);
    while (at != std::string_view::npos) {
        const std::size_t open = at + pattern.size();
        const std::size_t close = text.find(')', open);
        if (close == std::string_view::npos) return;
        std::istringstream words{std::string(text.substr(open, close - open))};
        std::string key, texture;
        if (words >> key >> texture) table[key] = texture;
        at = text.find(pattern, at + 1);
    }
}

std::map<std::string, std::string> roadMaterials(std::span<const content::InstallProduct> products,
                                                 std::string_view kind) {
    std::vector<content::InstallProduct> ordered(products.begin(), products.end());
    // Stable, so products with equal numbers keep the caller's order.
    std::stable_sort(
        ordered.begin(), ordered.end(),
        [](const content::InstallProduct& a, const content::InstallProduct& b) { return a.number < b.number; });
    std::map<std::string, std::string> table;
    std::set<std::filesystem::path> read;
    for (const auto& product : ordered) {
        for (const auto& package : product.objectPackages) {
            std::filesystem::path folder = package.parent_path();
            // Climbs to the nearest folder named res, or until no name is left, which ends the
            // loop for packages outside such a folder.
            while (!folder.filename().empty() && lowercase(folder.filename().string()) != "res")
                folder = folder.parent_path();
            const auto candidate = platform::descendantNamed(folder, "Materials/Materials.package");
            // Several object packages can lead to the same file, so the set lets it be read once,
            // at the first product that reaches it.
            if (candidate.empty() || !read.insert(candidate).second) continue;
            // One unreadable package costs its own roads only, not every lot entry.
            try {
                std::error_code error;
                if (!std::filesystem::is_regular_file(candidate, error)) continue;
                dbpf::Package materials(candidate);
                for (const auto& entry : materials.entries) {
                    if (entry.key.type != kMaterialScriptType) continue;
                    const auto bytes = materials.read(entry);
                    // Writes straight into the result, so entries read before a later failure in
                    // the same package stay.
                    readRoadMaterialText({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, kind, table);
                }
            } catch (const std::exception& e) {
                log::warnOnce(fmt::format("roads: a materials package that can't be read is left out: {}: {}",
                                          candidate.string(), e.what()),
                              __FILE__, __LINE__);
            }
        }
    }
    return table;
}

std::map<std::string, std::string> lotSkirtRoadMaterials(std::span<const content::InstallProduct> products) {
    return roadMaterials(products, "LotSkirtRoadMaterialInstance");
}

std::map<std::string, std::string> neighborhoodRoadMaterials(std::span<const content::InstallProduct> products) {
    return roadMaterials(products, "NHoodRoadMaterial");
}

} // namespace ts2::scene
