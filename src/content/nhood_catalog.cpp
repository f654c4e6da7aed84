/*
 * Builds one map from GUID to model name and sort text out of the object catalogs of all given
 * products. readNeighborhoodObjects orders the products, finds the catalog folder that belongs to
 * each object package, and passes every package in it to readCatalogPackage, which writes into the
 * shared result map. A later write replaces an earlier one, so product order first and file name
 * order second decide which entry a GUID ends up with. Exceptions are caught per entry and again
 * per package, so a failure costs only the smallest part it touches.
 */
#include "content/nhood_catalog.hpp"

#include "content/catalog_folders.hpp"
#include "content/leading_number.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "platform/name_key.hpp"

#include <algorithm>
#include <exception>
#include <set>
#include <stdexcept>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// The folder's ".package" files in name-key order, so that which entry wins for a GUID does not
// depend on the file system's listing order.
std::vector<fs::path> packagesByNameKey(const fs::path& folder) {
    std::vector<fs::path> files = catalogPackagesIn(folder);
    std::stable_sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return paths::nameKey(a.filename()) < paths::nameKey(b.filename());
    });
    return files;
}

void readCatalogPackage(const fs::path& file, NeighborhoodObjects& result) {
    dbpf::Package package(file);
    for (const dbpf::IndexEntry& entry : package.entries) {
        if (entry.key.type != kNeighborhoodObjectType) continue;
        try {
            const auto map = propertyset::textMap(package.read(entry));
            const auto guid = map.find("guid");
            // An entry without a GUID is passed over silently; one whose GUID text is malformed
            // throws in guidOfText and is logged.
            if (guid == map.end() || guid->second.empty()) continue;
            NeighborhoodObject object{propertyset::propertyString(map, "modelname"),
                                      propertyset::propertyString(map, "sort")};
            // guidOfText runs before the map is touched, so a bad GUID can't leave an empty
            // element behind.
            result[guidOfText(guid->second)] = std::move(object);
        } catch (const std::exception& e) {
            log::warnOnce(std::string("neighborhood objects: a broken catalog entry is left out: ") + e.what(),
                          __FILE__, __LINE__);
        }
    }
}

} // namespace

std::uint32_t guidOfText(std::string_view text) {
    const LeadingInteger n = leadingInteger(text, 10);
    if (!n.hasDigits) throw std::runtime_error("invalid stoul argument");
    // The limit applies to the magnitude, before the sign: "-4294967295" is accepted and becomes
    // 1, and "-1" becomes 0xFFFFFFFF.
    if (n.tooLarge || n.magnitude > 0xFFFFFFFFull) throw std::runtime_error("stoul argument out of range");
    const auto value = static_cast<std::uint32_t>(n.magnitude);
    return n.negative ? static_cast<std::uint32_t>(0u - value) : value;
}

NeighborhoodObjects readNeighborhoodObjects(std::vector<InstallProduct> products) {
    // Products with equal numbers keep the caller's order, and the by-value parameter leaves the
    // caller's list unsorted.
    std::stable_sort(products.begin(), products.end(),
                     [](const InstallProduct& a, const InstallProduct& b) { return a.number < b.number; });
    NeighborhoodObjects result;
    VisitedFolders visited;
    for (const InstallProduct& product : products) {
        for (const fs::path& objects : product.objectPackages) {
            const fs::path folder = catalogFolderOf(objects, "CANHObjects");
            // Several object packages can lead to the same folder. Only the first visit counts, so
            // a folder keeps the rank of the lowest product that names it.
            if (folder.empty() || !visited.insert(folder).second) continue;
            for (const fs::path& file : packagesByNameKey(folder)) {
                // One catalog that can't be opened must not cost the others.
                try {
                    readCatalogPackage(file, result);
                } catch (const std::exception& e) {
                    log::warnOnce(std::string("neighborhood objects: a catalog that can't be read is left out: ") +
                                      e.what(),
                                  __FILE__, __LINE__);
                }
            }
        }
    }
    return result;
}

} // namespace ts2::content
