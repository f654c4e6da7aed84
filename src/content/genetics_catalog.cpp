/*
 * Collects the skin, hair and eye colour families of the installed products into three lists. The
 * constructor goes through the catalog packages and hands each entry of a wanted type to
 * readEntry, which filters it and appends it to its list. The name sets that drop repeats last for
 * the whole build, so package order decides which entry wins. Names are stored lower-cased, and
 * find lowers its argument to match.
 */
#include "content/genetics_catalog.hpp"

#include "content/catalog_folders.hpp"
#include "content/leading_number.hpp"
#include "diagnostics/log.hpp"
#include "formats/package.hpp"
#include "formats/property_set.hpp"
#include "platform/name_key.hpp"

#include <cmath>
#include <exception>
#include <set>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// One name set per list, so the same family name may appear once among skins and once among hair
// colours.
struct Lists {
    GeneticsCatalog& catalog;
    std::set<std::string> skin;
    std::set<std::string> hair;
    std::set<std::string> eye;
};

void readEntry(dbpf::Package& package, const dbpf::IndexEntry& index, Lists& lists) {
    const auto type = index.key.type;
    const auto map = propertyset::textMap(package.read(index));
    if (!map.contains("genetic")) return;
    if (type == kEyeColourType && propertyset::propertyString(map, "subtype") != "3") return;
    std::string family = paths::lowerAscii(propertyset::propertyString(map, "family"));
    const float genetic = leadingFloat(propertyset::propertyString(map, "genetic"));
    // Checked before the name is recorded, so a later entry with a finite value can still supply
    // the family.
    if (!std::isfinite(genetic)) return;
    auto& list = type == kSkinToneType   ? lists.catalog.skinColors
                 : type == kHairToneType ? lists.catalog.hairColors
                                         : lists.catalog.eyeColors;
    auto& families = type == kSkinToneType ? lists.skin : type == kHairToneType ? lists.hair : lists.eye;
    // The set keeps its own copy of the name, which leaves this one free to be moved into the
    // list.
    if (!families.insert(family).second) return;
    list.push_back({std::move(family), genetic});
}

} // namespace

GeneticsCatalog::GeneticsCatalog(const std::vector<InstallProduct>& products) {
    Lists lists{*this, {}, {}, {}};
    for (const fs::path& file : catalogPackagesOf(products, "Skins")) {
        try {
            dbpf::Package package(file);
            for (const dbpf::IndexEntry& index : package.entries) {
                const auto type = index.key.type;
                if (type != kSkinToneType && type != kHairToneType && type != kEyeColourType) continue;
                readEntry(package, index, lists);
            }
        } catch (const std::exception& e) {
            log::warnOnce(std::string("genetics: a skin catalog that can't be read is left out: ") + e.what(), __FILE__,
                          __LINE__);
        }
    }
}

// The result points into the given list and is good only until that list changes.
const GeneticsCatalog::Entry* GeneticsCatalog::find(const std::vector<Entry>& list, std::string_view name) {
    const std::string wanted = paths::lowerAscii(name);
    for (const Entry& e : list) {
        if (e.family == wanted) return &e;
    }
    return nullptr;
}

} // namespace ts2::content
