// Shows what the program finds of an install and a save folder: the install's products
// in load order, and the save folder's Downloads set.

#include "content/downloads.hpp"
#include "content/install_products.hpp"
#include "content/resource_index.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <exception>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: orvane-install-info <install folder> <save folder>\n");
        return 2;
    }
    try {
        const std::filesystem::path install = argv[1], save = argv[2];
        const auto products = ts2::content::orderedProducts(ts2::content::installProducts(install));
        fmt::print("{} products in {}\n", products.size(), install.string());
        for (const auto& p : products)
            fmt::print("  {:<4} {:<32} {} object packages, {} catalog bundles\n", p.code, p.name,
                       p.objectPackages.size(), p.catalogBundles.size());

        ts2::content::scanDownloads(save, {});
        ts2::content::ResourceIndex index;
        const auto downloads = index.attachDownloads();
        fmt::print("{} Downloads packages with {} resources in {}\n", downloads, index.allEntries().size(),
                   save.string());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-install-info: %s\n", e.what());
        return 1;
    }
}
