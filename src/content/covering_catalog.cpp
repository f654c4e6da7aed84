/*
 * Builds the wall and floor patterns, the fences and the half walls from property sets in the
 * packages of the products' "Catalog/Patterns" folders. Each reader walks lists of packages, one
 * list per Res folder, and the order of those lists settles which entry wins: for patterns a later
 * entry replaces an earlier one, while the fence catalog goes through the products in reverse and
 * keeps the first. A package that throws is logged and left, and reading goes on with the next.
 */
#include "content/covering_catalog.hpp"

#include "content/catalog_folders.hpp"
#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "formats/text_list.hpp"
#include "platform/lowercase.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

namespace ts2::content {

namespace fs = std::filesystem;

namespace {

// Held in 64 bits so that -1, the fallback for an absent guid, and numbers past 32 bits can be
// told from real guids before the narrowing casts.
constexpr std::int64_t kMaxGuid = 0xFFFFFFFF;

bool isGuid(std::int64_t value) { return value >= 0 && value <= kMaxGuid; }

// A missing key and an empty value give the same result.
std::string textOf(const CatalogProperties& properties, const char* key) {
    const auto it = properties.find(key);
    return it == properties.end() ? std::string() : it->second;
}

// The C library's base-10 reading of the start of a text.
std::optional<std::int64_t> leadingInteger(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // No digits were consumed, so there is no number: "abc" gives nothing, while "12 abc" gives
    // 12. A number past the 64-bit range comes back saturated and is not treated as a failure.
    if (end == text.c_str()) return std::nullopt;
    return value;
}

// Packages that share a Res folder would lead to the same Patterns folder, so only the first of
// them adds a list. The order of the paths becomes the order of the lists.
std::vector<std::vector<fs::path>> listsOf(const std::vector<fs::path>& paths) {
    std::vector<std::vector<fs::path>> lists;
    std::set<fs::path> folders;
    for (const fs::path& path : paths) {
        const fs::path folder = resFolderOf(path);
        if (folder.empty() || !folders.insert(folder).second) continue;
        lists.push_back(patternPackagesOf(path));
    }
    return lists;
}

// Goes over the index first and reads fences afterwards, because a fence's string set may stand
// behind it in the index. Fences are appended to out one at a time, so those finished before an
// exception stay in the result.
void readFencePackage(const fs::path& path, const CatalogTest& accept, bool onePerGuid, const CatalogTest& shown,
                      std::set<std::uint32_t>& taken, std::vector<CatalogFence>& out) {
    dbpf::Package package(path);
    std::vector<const dbpf::IndexEntry*> fences;
    // Keyed by group and instance; try_emplace keeps the first string set when a key occurs twice.
    // The pointers lead into package.entries, so they hold only while the package lives.
    std::map<std::pair<std::uint32_t, std::uint32_t>, const dbpf::IndexEntry*> stringSets;
    for (const dbpf::IndexEntry& entry : package.entries) {
        if (entry.key.type == kFenceType) fences.push_back(&entry);
        else if (entry.key.type == kStringSetType)
            stringSets.try_emplace({entry.key.group, entry.key.instance}, &entry);
    }
    // Fences are taken in the order their data lies in the file, which decides between equal guids
    // within one package and also the order of the output.
    std::stable_sort(fences.begin(), fences.end(),
                     [](const dbpf::IndexEntry* a, const dbpf::IndexEntry* b) { return a->offset < b->offset; });
    for (const dbpf::IndexEntry* entry : fences) {
        // out is shared by all packages of a call, so the limit covers the whole catalog and not
        // one package.
        if (out.size() >= kFenceLimit) return;
        const auto properties = readCatalogProperties(package, *entry);
        if (!properties) continue;
        const std::int64_t guid = propertyInteger(*properties, "guid", -1);
        if (!accept(*properties) || !isGuid(guid)) continue;
        // Comes after the accept test, so a refused entry doesn't use up its guid. An accepted
        // fence that isn't to be shown does use it, and so keeps out later fences with the same
        // guid.
        if (onePerGuid && !taken.insert(static_cast<std::uint32_t>(guid)).second) continue;
        CatalogFence fence;
        fence.guid = static_cast<std::uint32_t>(guid);
        fence.shown = shown(*properties);
        const std::int64_t group = propertyInteger(*properties, "stringsetgroupid", -1);
        const std::int64_t instance = propertyInteger(*properties, "stringsetid", -1);
        // Without both ids, or without a matching set, the fence is still added, with its name,
        // description and price left at their defaults.
        if (isGuid(group) && isGuid(instance)) {
            const auto set = stringSets.find({static_cast<std::uint32_t>(group), static_cast<std::uint32_t>(instance)});
            if (set != stringSets.end()) {
                const str::TextList list = str::readTextList(package.read(*set->second));
                const auto texts = str::entriesOfLanguage(list, 1);
                // The texts count by position: name, description, then price. A shorter list
                // leaves the remaining fields alone.
                if (texts.size() > 0) fence.name = texts[0]->text;
                if (texts.size() > 1) fence.description = texts[1]->text;
                if (texts.size() > 2) {
                    const auto price = leadingInteger(texts[2]->text);
                    // Clamped before the cast, as the text may hold a number wider than int:
                    // "3000000000" becomes 2147483647. A price text without leading digits gives
                    // 0.
                    fence.price = price ? static_cast<int>(std::clamp<std::int64_t>(*price, INT_MIN, INT_MAX)) : 0;
                }
            }
        }
        out.push_back(std::move(fence));
    }
}

} // namespace

// Padded to eight lower-case digits: 0x1a2b gives "00001a2b".
std::string hexGuid(std::uint32_t guid) { return fmt::format("{:08x}", guid); }

// The fallback stands in for a missing key, an empty value and a value that doesn't start with a
// number. Only base 10 is read, so "0x10" gives 0 and not the fallback.
std::int64_t propertyInteger(const CatalogProperties& properties, std::string_view key, std::int64_t fallback) {
    const auto it = properties.find(std::string(key));
    if (it == properties.end() || it->second.empty()) return fallback;
    return leadingInteger(it->second).value_or(fallback);
}

std::optional<CatalogProperties> readCatalogProperties(dbpf::Package& package, const dbpf::IndexEntry& entry) {
    // The sizes stated in the index are checked first, so that an oversized entry is refused
    // without being read.
    if (entry.size > kCatalogResourceLimit || entry.uncompressedSize > kCatalogResourceLimit) return std::nullopt;
    const std::vector<std::byte> bytes = package.read(entry);
    // The length actually read is checked as well, since it need not agree with the index.
    if (bytes.size() > kCatalogResourceLimit) return std::nullopt;
    return propertyset::textMap(bytes);
}

// A package outside a Res folder, or one whose Res folder has no Patterns catalog, gives an empty
// list and no error.
std::vector<fs::path> patternPackagesOf(const fs::path& path) {
    const fs::path folder = catalogFolderOf(path, "Patterns");
    return folder.empty() ? std::vector<fs::path>() : catalogPackagesIn(folder);
}

// Uses the object packages alone, while buildFenceCatalog also searches from the catalog bundles.
std::vector<std::vector<fs::path>> patternPackageLists(const std::vector<InstallProduct>& products) {
    std::vector<fs::path> paths;
    for (const InstallProduct& product : orderedProducts(products))
        paths.insert(paths.end(), product.objectPackages.begin(), product.objectPackages.end());
    return listsOf(paths);
}

// Collects by guid over all packages, so a pattern in a later list replaces the one before it.
// Walls and floors share the same map, hence one guid can't stand for both.
std::vector<CatalogPattern> readPatterns(const std::vector<InstallProduct>& products) {
    std::map<std::uint32_t, CatalogPattern> patterns;
    for (const auto& list : patternPackageLists(products)) {
        for (const fs::path& path : list) {
            try {
                dbpf::Package package(path);
                for (const dbpf::IndexEntry& entry : package.entries) {
                    if (entry.key.type != kCoveringType) continue;
                    if (patterns.size() >= kPatternLimit) break;
                    const auto properties = readCatalogProperties(package, entry);
                    if (!properties) continue;
                    const std::string type = textOf(*properties, "type");
                    const std::int64_t guid = propertyInteger(*properties, "guid", -1);
                    if ((type != "wall" && type != "floor") || !isGuid(guid)) continue;
                    const auto id = static_cast<std::uint32_t>(guid);
                    // An absent "showincatalog" counts as shown and an absent "deprecated" as not
                    // deprecated. A hidden entry also removes the pattern an earlier package gave
                    // for its guid, so a later product can withdraw it; an entry after that can
                    // bring it back.
                    if (propertyInteger(*properties, "showincatalog", 1) == 0 ||
                        propertyInteger(*properties, "deprecated", 0) != 0) {
                        patterns.erase(id);
                        continue;
                    }
                    CatalogPattern pattern;
                    pattern.isWall = type == "wall";
                    pattern.guid = id;
                    pattern.subsort = textOf(*properties, "subsort");
                    pattern.name = textOf(*properties, "name");
                    pattern.description = textOf(*properties, "description");
                    pattern.filename = textOf(*properties, "filename");
                    pattern.cost = propertyInteger(*properties, "cost", 0);
                    patterns.insert_or_assign(id, std::move(pattern));
                }
            } catch (const std::exception& e) {
                log::warnOnce(
                    fmt::format("build catalog: a pattern package that can't be read is left out: {}", e.what()),
                    __FILE__, __LINE__);
            }
        }
    }
    std::vector<CatalogPattern> out;
    out.reserve(patterns.size());
    for (auto& [guid, pattern] : patterns) out.push_back(std::move(pattern));
    // The map hands the patterns over by rising guid, and the stable sort keeps that order among
    // filenames that differ only in letter case or not at all.
    std::stable_sort(out.begin(), out.end(), [](const CatalogPattern& a, const CatalogPattern& b) {
        return ts2::lowercase(a.filename) < ts2::lowercase(b.filename);
    });
    return out;
}

// One taken set serves all the lists, so with onePerGuid a guid met in an earlier list shuts out
// its later copies. With it off, taken is not consulted and duplicates stay.
std::vector<CatalogFence> readFences(const std::vector<std::vector<fs::path>>& lists, const CatalogTest& accept,
                                     bool onePerGuid, const CatalogTest& shown) {
    std::vector<CatalogFence> out;
    std::set<std::uint32_t> taken;
    for (const auto& list : lists) {
        for (const fs::path& path : list) {
            try {
                readFencePackage(path, accept, onePerGuid, shown, taken, out);
            } catch (const std::exception& e) {
                log::warnOnce(
                    fmt::format("build catalog: a fence package that can't be read is left out: {}", e.what()),
                    __FILE__, __LINE__);
            }
        }
    }
    return out;
}

std::vector<CatalogFence> buildFenceCatalog(const std::vector<InstallProduct>& products,
                                            const std::vector<CatalogFence>& scriptFences) {
    std::vector<InstallProduct> newestFirst = orderedProducts(products);
    // Reversed because readFences keeps the first fence of a guid: if two products both define
    // guid 5, the one later in orderedProducts wins.
    std::reverse(newestFirst.begin(), newestFirst.end());
    std::vector<fs::path> paths;
    for (const InstallProduct& product : newestFirst) {
        paths.insert(paths.end(), product.objectPackages.begin(), product.objectPackages.end());
        paths.insert(paths.end(), product.catalogBundles.begin(), product.catalogBundles.end());
    }
    // The script's fences go in first, so the stable sort puts them ahead of package fences of the
    // same price.
    std::vector<CatalogFence> fences = scriptFences;
    const auto read = readFences(
        listsOf(paths), [](const CatalogProperties& p) { return propertyInteger(p, "ishalfwall", 0) == 0; }, true,
        [](const CatalogProperties& p) { return propertyInteger(p, "isgreenhouse", 0) == 0; });
    fences.insert(fences.end(), read.begin(), read.end());
    std::stable_sort(fences.begin(), fences.end(),
                     [](const CatalogFence& a, const CatalogFence& b) { return a.price < b.price; });
    // Hidden fences are dropped only now, after they have blocked other copies of their guid
    // during reading. Script fences marked as not shown go too.
    std::erase_if(fences, [](const CatalogFence& f) { return !f.shown; });
    return fences;
}

// Takes the entries buildFenceCatalog refuses: "ishalfwall" must be present and non-zero. Equal
// guids are all kept, in reversed product order, and each half wall is marked as shown.
std::vector<CatalogFence> readHalfWallCatalog(const std::vector<InstallProduct>& products) {
    auto lists = patternPackageLists(products);
    std::reverse(lists.begin(), lists.end());
    return readFences(
        lists, [](const CatalogProperties& p) { return propertyInteger(p, "ishalfwall", 0) != 0; }, false,
        [](const CatalogProperties&) { return true; });
}

} // namespace ts2::content
