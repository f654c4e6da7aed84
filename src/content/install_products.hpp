#pragma once
// The products of an install: the base game and its expansion and stuff packs, each found by
// its object package and catalog bundles below the install, and the orders the loaders use.

#include "content/registered_packs.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts2::content {

struct InstallProduct {
    std::string code;        // table code, "?" when no rule identifies the product
    std::string name;        // table name, or the top folder's name for an unidentified product
    std::int32_t number = 0; // table row 0..17, 18 upwards for unidentified products
    std::vector<std::filesystem::path> objectPackages;
    std::vector<std::filesystem::path> catalogBundles;
};

struct ProductRow {
    std::string_view code;
    std::string_view name;
    std::string_view containedWord; // empty: none
    std::string_view exactFolder;   // empty: none
};

inline constexpr std::array<ProductRow, 18> productTable{{
    {"base", "The Sims 2", "", "the sims 2"},
    {"ep1", "University", "university", ""},
    {"ep2", "Nightlife", "nightlife", ""},
    {"ep3", "Open for Business", "business", ""},
    {"sp1", "Family Fun Stuff", "family fun", ""},
    {"sp2", "Glamour Life Stuff", "glamour", ""},
    {"ep4", "Pets", "pets", ""},
    {"sp3", "Happy Holiday Stuff", "holiday", ""},
    {"ep5", "Seasons", "seasons", ""},
    {"sp4", "Celebration! Stuff", "celebration", ""},
    {"sp5", "H&M Fashion Stuff", "h&m", ""},
    {"ep6", "Bon Voyage", "bon voyage", ""},
    {"sp6", "Teen Style Stuff", "teen style", ""},
    {"ep7", "FreeTime", "free time", "the sims 2 freetime"},
    {"sp7", "Kitchen & Bath Interior Design Stuff", "kitchen", ""},
    {"sp8", "IKEA Home Stuff", "ikea", ""},
    {"ep8", "Apartment Life", "apartment life", ""},
    {"sp9", "Mansion & Garden Stuff", "mansion", "ep9"},
}};

// Position counted from 1 is a product's release number; the base game has 0.
inline constexpr std::array<std::string_view, 17> releaseOrder{"ep1", "ep2", "ep3", "sp1", "sp2", "ep4",
                                                               "ep5", "sp4", "sp5", "ep6", "sp6", "sp3",
                                                               "ep7", "sp7", "sp8", "ep8", "sp9"};

// The name keys of the starts of the sound settings files in a product's TSData/Sys folder
// (TSAudioPackedEP3.ini and the like), which name the product they belong to.
inline constexpr std::array<std::string_view, 3> audioFilePrefixes{"tsaudiolocale", "tsaudiopacked", "tsaudiounpacked"};

// Every product of the install, by number ascending. Throws std::runtime_error for an install of
// more than 500000 entries and std::filesystem::filesystem_error when the walk fails.
std::vector<InstallProduct> installProducts(const std::filesystem::path& install);

// 0 for the base game, the release number 1..17, else -1.
int productOrder(const InstallProduct& product);
// The identified products sorted stably by release order.
std::vector<InstallProduct> orderedProducts(const std::vector<InstallProduct>& products);
// The installed-packs mask: 0x1000, bit 0 for the base game, bit n for release number n.
std::uint32_t productFlags(const std::vector<InstallProduct>& products);
// The load order of the products' object packages (main ones by index size, then product
// number; stuff-pack ones as they come) followed by their catalog bundles. Throws when a package
// header can't be read.
std::vector<std::filesystem::path> objectPackages(const std::vector<InstallProduct>& products);
// The data file at the relative path ("Res/Config/globalProps.xml") of the highest-numbered
// product that has it as a regular file; the steps are matched by name key.
std::optional<std::filesystem::path> findProductFile(const std::vector<InstallProduct>& products,
                                                     std::string_view relative);

bool isCatalogBundle(const std::filesystem::path& file);
bool isObjectPackage(const std::filesystem::path& file);
// The table row of a lower-cased folder name, or -1.
int productOfWord(std::string_view word);
// The table row of a product folder, from its sound settings files or the registry, or -1.
int productOfFolder(const std::filesystem::path& folder, const std::vector<paths::RegisteredPack>& packs);
int productOfAudioFiles(const std::filesystem::path& folder);
// The registered packs, read once per install for the whole process.
std::vector<paths::RegisteredPack> registeredPacksFor(const std::filesystem::path& install);

} // namespace ts2::content
