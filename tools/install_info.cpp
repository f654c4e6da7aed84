// Shows what the program finds of an install and a save folder: the install's products
// in load order, the save folder's neighborhoods with their lots read into lot models, and
// its Downloads set.

#include "content/downloads.hpp"
#include "content/install_products.hpp"
#include "content/lot_reader.hpp"
#include "content/neighborhood.hpp"
#include "content/resource_index.hpp"
#include "platform/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>

// The report runs in three stages, and the first two print as they go. Problems found in
// neighborhoods and lots are printed and counted without stopping the run, while an exception
// abandons the remaining stages. Both cases exit with 1, so a caller tells them apart by the line
// on stderr.
int main(int argc, char** argv) {
    ts2::platform::CommandLine command(
        "orvane-install-info", "orvane-install-info INSTALL SAVE",
        "Shows the install's products in load order and the save folder's neighborhoods, lots and Downloads.");
    std::string installText, saveText;
    // INSTALL has a folder check attached; SAVE only has to be given.
    command.requireFolder(command.app().add_option("INSTALL", installText, "The game's install folder")->required(),
                          "install");
    command.app().add_option("SAVE", saveText, "The save folder")->required();
    if (const auto end = command.parse(argc, argv)) return *end;
    try {
        const std::filesystem::path install = installText, save = saveText;
        const auto products = ts2::content::orderedProducts(ts2::content::installProducts(install));
        fmt::print("{} products in {}\n", products.size(), install.string());
        for (const auto& p : products)
            fmt::print("  {:<4} {:<32} {} object packages, {} catalog bundles\n", p.code, p.name,
                       p.objectPackages.size(), p.catalogBundles.size());

        int failures = 0;
        const auto neighborhoods = ts2::content::listNeighborhoods(save / "Neighborhoods");
        fmt::print("{} neighborhoods in {}\n", neighborhoods.size(), save.string());
        for (const auto& hood : neighborhoods) {
            const auto loaded = ts2::content::loadNeighborhood(ts2::content::neighborhoodPackagePath(hood.folder));
            fmt::print("  {} \"{}\": {} families, {} Sims, {} lots, {} problems\n", hood.folder.filename().string(),
                       hood.name, loaded.families.size(), loaded.sims.size(), loaded.lotNumbers.size(),
                       loaded.problems.size());
            for (const auto& problem : loaded.problems) fmt::print("    {}\n", problem);
            // The count runs across the neighborhoods and their lots: 2 problems here and 3 in one
            // lot make 5, and anything above 0 turns the exit code to 1.
            failures += static_cast<int>(loaded.problems.size());
            std::vector<std::filesystem::path> lots;
            // With an error code, opening a Lots folder that doesn't exist yields an empty loop
            // instead of an exception, so such a neighborhood lists no lots and the report goes
            // on.
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator(hood.folder / "Lots", ec))
                if (e.path().extension() == ".package") lots.push_back(e.path());
            // Directory order is unspecified, so sorting keeps two runs over the same save
            // comparable.
            std::sort(lots.begin(), lots.end());
            for (const auto& lotPath : lots) {
                const auto lot = ts2::content::readLot(lotPath);
                fmt::print("    {}: {} walls, {} objects, {} problems\n", lotPath.filename().string(),
                           lot.wallGraph ? lot.wallGraph->walls.size() : 0, lot.objects.size(), lot.problems.size());
                for (const auto& problem : lot.problems) fmt::print("      {}\n", problem.text);
                failures += static_cast<int>(lot.problems.size());
            }
        }

        // The scan has to come before attachDownloads, which is given no folder of its own. The
        // index starts empty, so the resource count printed below covers what attachDownloads
        // added.
        ts2::content::scanDownloads(save, {});
        ts2::content::ResourceIndex index;
        const auto downloads = index.attachDownloads();
        fmt::print("{} Downloads packages with {} resources in {}\n", downloads, index.allEntries().size(),
                   save.string());
        return failures ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvane-install-info: %s\n", e.what());
        return 1;
    }
}
