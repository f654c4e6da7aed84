#include "content/catalog_folders.hpp"

#include "platform/child_named.hpp"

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
    std::sort(packages.begin(), packages.end());
    return packages;
}

fs::path catalogFolderOf(const fs::path& objectPackage, std::string_view kind) {
    const fs::path above = objectPackage.parent_path().parent_path();
    if (above.empty()) return {};
    const fs::path folder = platform::descendantNamed(above, "Catalog/" + std::string(kind));
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return {};
    return folder;
}

std::vector<fs::path> catalogPackagesOf(const std::vector<InstallProduct>& products, std::string_view kind) {
    std::vector<fs::path> packages;
    VisitedFolders visited;
    for (const fs::path& objects : objectPackages(products)) {
        const fs::path folder = catalogFolderOf(objects, kind);
        if (folder.empty() || !visited.insert(folder).second) continue;
        for (auto& file : catalogPackagesIn(folder)) packages.push_back(std::move(file));
    }
    return packages;
}

} // namespace ts2::content
