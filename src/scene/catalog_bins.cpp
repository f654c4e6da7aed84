/*
 * Gathers catalog bins and the entries that put objects into them, then answers which catalog
 * parts belong to a bin type and in what order. loadCatalogBins fills one CatalogBins from the
 * packages and the downloads, binList merges its bins with built-in ones, and binnedParts joins
 * that list with the entries and the outfit catalog. partChoices and overlayChoices then narrow a
 * list of parts without reordering it. Load order matters, because the first of two duplicates
 * wins.
 */
#include "scene/catalog_bins.hpp"

#include "content/resource_index.hpp"
#include "diagnostics/log.hpp"
#include "formats/property_set.hpp"
#include "formats/reference_list.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <set>
#include <utility>

namespace ts2::scene {

namespace {

using PropertyMap = std::map<std::string, std::string>;

constexpr std::uint32_t kReferenceListType = 0xAC506764;

// Values are masks. "lotcollection" is 1280, which is 1024 | 256, so its bins also match a request
// for either of those bits; the other values are single bits.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 19> kBinTypes{{
    {"gamesim", 1},
    {"gamehead", 2},
    {"toolsim", 4},
    {"genetics", 8},
    {"cosmetics", 16},
    {"archetype", 32},
    {"modifier", 64},
    {"clothing", 128},
    {"collection", 256},
    {"gamenpcsim", 512},
    {"communitylotcollection", 1024},
    {"lotcollection", 1280},
    {"toolmodifier", 4096},
    {"gamepetbreed", 8192},
    {"gamepetcoat", 16384},
    {"gamebodyoptions", 32768},
    {"breedcollection", 65536},
    {"specialoutfit", 131072},
    {"hiddenpetbreed", 262144},
}};

std::uint32_t number(const PropertyMap& properties, const std::string& key) {
    return propertyset::uintValue(properties, key);
}

// A part passes when no tone is asked for, when its own tone is all zeros, or when the tones match
// after guidKey has put the requested one into key form.
bool fitsHairTone(const CatalogPart& part, const std::optional<std::string>& hairTone) {
    return !hairTone || isAllZeros(part.hairTone) || part.hairTone == guidKey(*hairTone);
}

// Products sort the bins' parts: the game's own (0) first, then newer products before older,
// parts without a product last.
int productRank(std::uint32_t product) { return product == 0 ? 0 : product == 0xFFFF ? 2 : 1; }

} // namespace

// The match is exact, including case. An unknown name gives 0, and binnedParts never selects a bin
// without type bits.
std::uint32_t binTypeBits(std::string_view text) {
    for (const auto& [name, bits] : kBinTypes)
        if (name == text) return bits;
    return 0;
}

// Missing or non-numeric text gives 0, as does a decimal too large for 64 bits. Text after the
// leading digits is ignored, so "12abc" gives 12.
std::int32_t signedValue(const PropertyMap& properties, const std::string& key) {
    const auto it = properties.find(key);
    if (it == properties.end()) return 0;
    const std::string& text = it->second;
    if (text.size() > 2 && (text.starts_with("0x") || text.starts_with("0X")))
        return static_cast<std::int32_t>(number(properties, key));
    std::int64_t value = 0;
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    // from_chars takes an optional "-" and the decimal digits that follow.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc()) return 0;
    // Keeping the low 32 bits makes an unsigned spelling work as a negative number: "4294967295"
    // becomes -1, just as "-1" does.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// Accepts two layouts: indices into the reference list, or the key fields written out. The index
// layout is tried first, and a bad object or bin index rejects the entry without trying the other.
std::optional<BinIndexEntry> readBinIndexEntry(const PropertyMap& properties,
                                               const std::vector<dbpf::ResourceKey>& references) {
    BinIndexEntry entry;
    if (properties.contains("objectidx") && properties.contains("binidx")) {
        const std::uint32_t o = number(properties, "objectidx"), b = number(properties, "binidx");
        if (o >= references.size() || b >= references.size()) return std::nullopt;
        entry.object = references[o];
        entry.bin = references[b];
        entry.sortIndex = signedValue(properties, "sortindex");
        // The icon is optional, so an index out of range or a reference of type 0 leaves it unset
        // and keeps the entry.
        if (properties.contains("iconidx")) {
            const std::uint32_t i = number(properties, "iconidx");
            if (i < references.size() && references[i].type != 0) entry.icon = references[i];
        }
        return entry;
    }
    if (properties.contains("objectid") && properties.contains("binid")) {
        entry.object = {number(properties, "objectrestypeid"), number(properties, "objectgroupid"),
                        number(properties, "objectid"), 0};
        entry.bin = {number(properties, "binrestypeid"), number(properties, "bingroupid"), number(properties, "binid"),
                     0};
        entry.sortIndex = signedValue(properties, "sortindex");
        const dbpf::ResourceKey icon{number(properties, "iconrestypeid"), number(properties, "icongroupid"),
                                     number(properties, "iconid"), 0};
        if (icon.type != 0) entry.icon = icon;
        return entry;
    }
    return std::nullopt;
}

// Adds one entry list per call, even if it stays empty, so binIndexLists follows the order in
// which packages were read.
void readBinPackage(content::ResourceIndex& index, CatalogBins& bins) {
    auto& entries = bins.binIndexLists.emplace_back();
    for (const auto* resource : index.allEntries()) {
        const auto& key = resource->key;
        if (key.type != kBinType && key.type != kBinIndexEntryType) continue;
        // The try block covers a single resource, so a failure costs that bin or entry and the
        // loop carries on with the next.
        try {
            if (key.type == kBinType) {
                const auto properties = propertyset::textMap(index.read(*resource));
                bins.bins.push_back({key, binTypeBits(propertyset::propertyString(properties, "type")),
                                     number(properties, "flags"), signedValue(properties, "sortindex")});
                continue;
            }
            // An entry's reference list shares its group and instance. Without one the vector
            // stays empty, which drops entries in the index layout but not those with written-out
            // keys.
            std::vector<dbpf::ResourceKey> references;
            if (const auto* list = index.find({kReferenceListType, key.group, key.instance, key.instanceHigh}))
                references = scenegraph::readReferenceList(index.read(*list));
            if (auto entry = readBinIndexEntry(propertyset::textMap(index.read(*resource)), references))
                entries.push_back(std::move(*entry));
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("catalog bins: a resource that can't be read is left out: {}", e.what()),
                          __FILE__, __LINE__);
        }
    }
}

CatalogBins loadCatalogBins(const std::vector<std::filesystem::path>& packages) {
    CatalogBins bins;
    for (const auto& path : packages) {
        // A fresh index for each package means an entry finds its reference list within its own
        // package.
        content::ResourceIndex index;
        try {
            index.addPackage(path);
        } catch (const std::exception& e) {
            log::warnOnce(fmt::format("catalog bins: a package that can't be read is left out: {}", e.what()), __FILE__,
                          __LINE__);
            continue;
        }
        readBinPackage(index, bins);
    }
    // Downloads are read last, so on a duplicate key binList keeps the bin from the packages.
    content::ResourceIndex downloads;
    if (downloads.attachDownloads() > 0) readBinPackage(downloads, bins);
    return bins;
}

// Bins count as duplicates when group and instance agree; the high instance isn't compared.
std::vector<CatalogBin> binList(const CatalogBins& bins) {
    std::vector<CatalogBin> list;
    std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
    const auto add = [&](const CatalogBin& bin) {
        if (seen.insert({bin.key.group, bin.key.instance}).second) list.push_back(bin);
    };
    // Eight built-in bins, one for each bit from 1 to 128; t = 4 gives instance 0x0FFE0004. They
    // go in first, so a loaded bin with the same group and instance is dropped.
    for (std::uint32_t t = 1; t <= 128; t <<= 1) add({{kBinType, 0x0FFEFEFE, 0x0FFE0000 | t, 0}, t, 0, 0});
    for (const auto& bin : bins.bins) add(bin);
    // Sorting by key first and then stably by sortIndex leaves bins of equal sortIndex in key
    // order, whatever order they were loaded in.
    std::sort(list.begin(), list.end(), [](const CatalogBin& a, const CatalogBin& b) {
        return std::pair(a.key.group, a.key.instance) < std::pair(b.key.group, b.key.instance);
    });
    std::stable_sort(list.begin(), list.end(),
                     [](const CatalogBin& a, const CatalogBin& b) { return a.sortIndex < b.sortIndex; });
    return list;
}

std::vector<BinnedPart> binnedParts(const CatalogBins& bins, const OutfitCatalog& catalog, std::uint32_t binType) {
    const auto list = binList(bins);
    // The first bin whose type equals binType exactly, not just by a shared bit. It points into
    // list and is compared by address below, so list must not change in between.
    const CatalogBin* defaultBin = nullptr;
    for (const auto& bin : list)
        if (bin.type == binType) {
            defaultBin = &bin;
            break;
        }
    struct Kept {
        const CatalogPart* part;
        std::size_t position;
        std::int32_t sortIndex;
        std::optional<dbpf::ResourceKey> icon;
    };
    std::vector<Kept> kept;
    std::set<dbpf::ResourceKey> taken;
    // Type 16 takes the two overlay set types, and any other bin type takes part sets.
    const auto fitsType = [&](std::uint32_t type) {
        return binType == 16 ? type == kTextureOverlaySetType || type == kMeshOverlaySetType : type == kPartSetType;
    };
    for (std::size_t position = 0; position < list.size(); ++position) {
        const auto& bin = list[position];
        // A bin with either of the two low flag bits set is skipped, unless it is the default bin.
        if ((bin.type & binType) == 0 || (&bin != defaultBin && (bin.flags & 3) != 0)) continue;
        for (const auto& entries : bins.binIndexLists)
            for (const auto& entry : entries) {
                // An object listed in several bins is kept for the first one in list order, which
                // fixes its position for the sort below.
                if (entry.bin != bin.key || !fitsType(entry.object.type) || taken.contains(entry.object)) continue;
                taken.insert(entry.object);
                if (const CatalogPart* part = findPart(catalog, entry.object))
                    kept.push_back({part, position, entry.sortIndex, entry.icon});
            }
    }
    // Products 5, 0, 0xFFFF and 9 come out as 0, 9, 5, 0xFFFF. Within a product the bin's position
    // decides, then the entry's sortIndex; full ties keep the order of collection.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        const std::uint32_t pa = a.part->product, pb = b.part->product;
        if (pa != pb) {
            const int ra = productRank(pa), rb = productRank(pb);
            return ra != rb ? ra < rb : pa > pb;
        }
        if (a.position != b.position) return a.position < b.position;
        // The direction depends on the product: entries with sortIndex 1 and 3 come out as 3, 1
        // for product 0 and as 1, 3 for the others.
        return pa == 0 ? a.sortIndex > b.sortIndex : a.sortIndex < b.sortIndex;
    });
    std::vector<BinnedPart> out;
    out.reserve(kept.size());
    for (auto& k : kept) out.push_back({k.part, std::move(k.icon)});
    return out;
}

std::vector<const CatalogPart*> binnedPartPointers(const CatalogBins& bins, const OutfitCatalog& catalog,
                                                   std::uint32_t binType) {
    std::vector<const CatalogPart*> out;
    for (const auto& binned : binnedParts(bins, catalog, binType)) out.push_back(binned.part);
    return out;
}

// Age, gender and species must each share a bit with the filter, so a part with 0 there never
// passes. For parts and category, 0 means no restriction.
std::vector<const CatalogPart*> partChoices(const std::vector<const CatalogPart*>& parts,
                                            const PartChoiceFilter& filter) {
    std::vector<const CatalogPart*> out;
    for (const auto* part : parts)
        if ((part->age & filter.age) && (part->gender & filter.gender) && (part->species & filter.species) &&
            (part->parts == 0 || (part->parts & filter.kinds)) &&
            (part->category == 0 || (part->category & filter.category)) &&
            (filter.allowFlagged || (part->flags & 1) == 0) && fitsHairTone(*part, filter.hairTone))
            out.push_back(part);
    return out;
}

// Unlike partChoices, this checks the overlay type itself, ignores parts and category, and leaves
// out flagged parts with no way to allow them.
std::vector<const CatalogPart*> overlayChoices(const std::vector<const CatalogPart*>& parts,
                                               const OverlayChoiceFilter& filter) {
    std::vector<const CatalogPart*> out;
    for (const auto* part : parts) {
        const std::uint32_t type = part->key.type;
        if ((type == kTextureOverlaySetType || type == kMeshOverlaySetType) && (part->age & filter.age) &&
            (part->gender & filter.gender) && (part->species & filter.species) && (part->flags & 1) == 0 &&
            fitsHairTone(*part, filter.hairTone))
            out.push_back(part);
    }
    return out;
}

} // namespace ts2::scene
