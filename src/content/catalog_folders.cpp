/*
 * Finds the catalog folders that belong to a product's packages and lists the package files in
 * them. The look-ups build on each other: resFolderOf climbs from a package to its Res folder,
 * resFolderChild descends from there, and catalogFolderOf does so for one catalog kind. An empty
 * path means "not found" at each step, and the next step passes it on.
 */
#include "content/catalog_folders.hpp"

#include "platform/child_named.hpp"
#include "platform/name_key.hpp"

#include <algorithm>
#include <string>
#include <system_error>

namespace ts2::content {

namespace fs = std::filesystem;

std::vector<fs::path> catalogPackagesIn(const fs::path& folder) {
    std::vector<fs::path> packages;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return packages;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->path().extension() == ".package") packages.push_back(it->path());
    }
    // Directory order is unspecified, and callers let the order of packages decide between
    // entries, so it is fixed here.
    std::sort(packages.begin(), packages.end());
    return packages;
}

fs::path resFolderOf(const fs::path& package) {
    // The loop ends at a root or an emptied path, where no relative part is left. It starts at the
    // parent, so the package's own name is not considered.
    for (fs::path folder = package.parent_path(); folder.has_relative_path(); folder = folder.parent_path())
        if (paths::nameKey(folder.filename()) == "res") return folder;
    return {};
}

fs::path resFolderChild(const fs::path& objectPackage, std::string_view relative) {
    const fs::path res = resFolderOf(objectPackage);
    if (res.empty()) return {};
    const fs::path folder = platform::descendantNamed(res, relative);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return {};
    return folder;
}

fs::path catalogFolderOf(const fs::path& objectPackage, std::string_view kind) {
    return resFolderChild(objectPackage, "Catalog/" + std::string(kind));
}

std::vector<fs::path> catalogPackagesOf(const std::vector<InstallProduct>& products, std::string_view kind) {
    std::vector<fs::path> packages;
    VisitedFolders visited;
    for (const fs::path& objects : objectPackages(products)) {
        const fs::path folder = catalogFolderOf(objects, kind);
        // Several object packages can share one Res folder; the failed insert keeps its catalog
        // from being listed twice.
        if (folder.empty() || !visited.insert(folder).second) continue;
        for (auto& file : catalogPackagesIn(folder)) packages.push_back(std::move(file));
    }
    return packages;
}

} // namespace ts2::content
